target_link_libraries(${test_target} PRIVATE tovi_video_common)

# These tests read what the simulated kernel recorded (submissions, calls,
# allocation events); recording is off unless asked for.
list(APPEND test_env "VANTA_SIM_RECORD=1")
