target_link_libraries(${test_target} PRIVATE tovioclasm_impl ${CMAKE_DL_LIBS})
add_dependencies(${test_target} tovioclasm)
