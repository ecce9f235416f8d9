# The back end's tests link its objects directly.
target_link_libraries(${test_target} PRIVATE tovibec_objs)
# ARB programs reach the back end through the ARB compiler library.
add_dependencies(${test_target} toviarb_compiler)
target_link_libraries(${test_target} PRIVATE ${CMAKE_DL_LIBS})
# GLSL reaches the back end through the simulated platform's front end.
add_dependencies(${test_target} vanta_glsl_frontend)
# The language tests read the driver's extension table as the front end does.
target_link_libraries(${test_target} PRIVATE vanta_glsl_extension_table)
# The list of immediates in constant slots is allocated with malloc; the
# tests fail chosen requests through a wrapper (bec_test_support.cpp).
target_link_options(${test_target} PRIVATE -Wl,--wrap=malloc)
# The code the back end encodes runs in the simulated GPU's interpreter, next
# to the same instructions from the kernel assembler.
target_link_libraries(${test_target} PRIVATE vanta_sim_eu tovioclasm_impl)
# The nightly build runs the pass-equivalence test's pairs of passes as well
# (the DISABLED_ suites, left out of CI for its time).
if(VANTA_UBSAN_FULL)
  add_test(NAME ${test_target}_pass_pairs
    COMMAND ${test_target} --gtest_brief=1 --gtest_also_run_disabled_tests "--gtest_filter=*DISABLED_PassPairEquivalence*"
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/testwork)
  set_tests_properties(${test_target}_pass_pairs PROPERTIES ENVIRONMENT "VANTA_BUILD_DIR=${CMAKE_BINARY_DIR}")
endif()
