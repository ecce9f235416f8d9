# The entry functions run in contexts of the linked driver made through the
# loader harness; GL calls go through the system's GL dispatch library.
target_link_libraries(${test_target} PRIVATE tovi_gl_objs tovi_gl_dispatch_objs vanta_gl_harness)
add_dependencies(${test_target} tovi_dri)
set(test_env "LD_LIBRARY_PATH=${CMAKE_BINARY_DIR}/lib")
add_dependencies(${test_target} vanta_glsl_frontend vanta_glsl_frontend_partial toviarb_compiler)
