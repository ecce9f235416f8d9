# The driver's own objects for its unit tests; the loader tests open the
# built driver, libgbm and EGL as a program would.
pkg_check_modules(GBM REQUIRED IMPORTED_TARGET gbm)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
target_link_libraries(${test_target} PRIVATE tovi_gl_objs tovi_gl_dispatch_objs vanta_gl_harness vanta_heapfault PkgConfig::GBM PkgConfig::EGL)
add_dependencies(${test_target} tovi_dri)
# The driver opens the compiler libraries by bare name, as it does on a
# system where they are installed: the search path finds the build's own.
set(test_env "LD_LIBRARY_PATH=${CMAKE_BINARY_DIR}/lib")
add_dependencies(${test_target} vanta_glsl_frontend vanta_glsl_frontend_partial toviarb_compiler)

# These tests read what the simulated kernel recorded (submissions, calls,
# allocation events); recording is off unless asked for.
list(APPEND test_env "VANTA_SIM_RECORD=1")
