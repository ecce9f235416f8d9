# The dispatch code itself; the test supplies what its forwarding entries reach.
target_link_libraries(${test_target} PRIVATE tovi_gl_dispatch_objs)
