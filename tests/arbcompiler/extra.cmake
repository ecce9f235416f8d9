target_link_libraries(${test_target} PRIVATE toviarb_compiler_core)
