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
