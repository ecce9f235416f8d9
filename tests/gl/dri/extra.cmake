# The driver's own objects for its unit tests; the loader tests open the
# built driver, libgbm and EGL as a program would.
pkg_check_modules(GBM REQUIRED IMPORTED_TARGET gbm)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
target_link_libraries(${test_target} PRIVATE tovi_gl_objs tovi_gl_dispatch_objs vanta_gl_harness vanta_heapfault vanta_callocfault
  PkgConfig::GBM PkgConfig::EGL)
add_dependencies(${test_target} tovi_dri)
# The driver opens the compiler libraries by bare name, as it does on a
# system where they are installed: the search path finds the build's own.
set(test_env "LD_LIBRARY_PATH=${CMAKE_BINARY_DIR}/lib")
add_dependencies(${test_target} vanta_glsl_frontend vanta_glsl_frontend_partial toviarb_compiler tovibec)

# These tests read what the simulated kernel recorded (submissions, calls,
# allocation events); recording is off unless asked for.
list(APPEND test_env "VANTA_SIM_RECORD=1")
target_sources(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/platform/testsupport/sim_record_environment.cpp)

# The README's GL road: a client through libgbm and EGL under
# tools/run_gl_simulated.sh, which makes the render node itself.
if(NOT TEST gl_road_simulated)
  add_test(NAME gl_road_simulated
    COMMAND ${CMAKE_COMMAND} -E env BUILD_DIR=${CMAKE_BINARY_DIR}
      bash ${CMAKE_SOURCE_DIR}/tools/run_gl_simulated.sh ${CMAKE_BINARY_DIR}/tools/gl_harness/gl_harness --gbm-egl)
  set_tests_properties(gl_road_simulated PROPERTIES PASS_REGULAR_EXPRESSION "eglSwapBuffers: ok"
    FAIL_REGULAR_EXPRESSION "Sanitizer|runtime error")
endif()

# es2gears through libEGL's X11 platform on Xvfb and the DRI2 stand-in: a
# frame drawn and shown in the window.
if(NOT TEST es2gears_x11_simulated)
  add_dependencies(${test_target} vanta_x11shim)
  add_test(NAME es2gears_x11_simulated
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/gl/es2gears_x11_check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
endif()

# The suite script started with relative source and build folders.
if(NOT TEST piglit_suite_relative_paths)
  add_test(NAME piglit_suite_relative_paths
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/gl/piglit_suite_check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  set_tests_properties(piglit_suite_relative_paths PROPERTIES FAIL_REGULAR_EXPRESSION "Sanitizer|runtime error")
endif()
