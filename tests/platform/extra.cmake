# Tests of the simulated platform talk to the stand-in kernel-interface library directly.
target_link_libraries(${test_target} PRIVATE tovikinterface_v2)
