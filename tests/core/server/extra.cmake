# Creation writes per-application files with the writer tool and is checked
# with every heap allocation failing in turn; it loads the back end this build made.
target_link_libraries(${test_target} PRIVATE appcfg_writer vanta_heapfault ${CMAKE_DL_LIBS})
add_dependencies(${test_target} tovibec)

# These tests read what the simulated kernel recorded (submissions, calls,
# allocation events); recording is off unless asked for.
list(APPEND test_env "VANTA_SIM_RECORD=1")
