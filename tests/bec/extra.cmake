# The back end's tests link its objects directly.
target_link_libraries(${test_target} PRIVATE tovibec_objs)
