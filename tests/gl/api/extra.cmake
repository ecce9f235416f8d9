# The entry functions run in contexts of the linked driver made through the
# loader harness; GL calls go through the system's GL dispatch library.
target_link_libraries(${test_target} PRIVATE tovi_gl_objs tovi_gl_dispatch_objs vanta_gl_harness)
add_dependencies(${test_target} tovi_dri)
set(test_env "LD_LIBRARY_PATH=${CMAKE_BINARY_DIR}/lib")
add_dependencies(${test_target} vanta_glsl_frontend vanta_glsl_frontend_partial toviarb_compiler)
# The draw entries' tests see which draw-path operation a call reached, with
# which arguments: every call from the entries to these operations goes
# through the test's recording function first (then on to the operation).
set(draw_path_operations
  _Z15drawPrepareModeP9GLContextj
  _Z16drawArraysCommonP9GLContextjPKiS2_iij
  _Z18drawElementsCommonP9GLContextjPKijPKPKviiS2_j
  _Z18drawArraysIndirectP9GLContextjPKviib
  _Z20drawElementsIndirectP9GLContextjjPKviib
  _Z23multiDrawArraysIndirectP9GLContextjPKvii
  _Z25multiDrawElementsIndirectP9GLContextjjPKvii
  _Z28multiDrawArraysIndirectCountP9GLContextjPKvlii
  _Z30multiDrawElementsIndirectCountP9GLContextjjPKvlii
  _Z15dispatchComputeP9GLContextjjj
  _Z23dispatchComputeIndirectP9GLContextlP12BufferObjectl
  _Z21primitiveRestartIndexP9GLContextj
  _Z19implProvokingVertexP9GLContextj)
foreach(op IN LISTS draw_path_operations)
  target_link_options(${test_target} PRIVATE -Wl,--wrap=${op})
endforeach()
# The shader tests make one allocation of the driver fail by its size: every
# calloc of the program passes through the recording compiler's wrapper,
# which hands all others on.
target_link_options(${test_target} PRIVATE -Wl,--wrap=calloc)
