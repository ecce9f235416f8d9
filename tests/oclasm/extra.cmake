target_link_libraries(${test_target} PRIVATE tovioclasm_impl)
