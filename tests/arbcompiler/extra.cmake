target_link_libraries(${test_target} PRIVATE toviarb_compiler_core ${CMAKE_DL_LIBS})
add_dependencies(${test_target} toviarb_compiler)
