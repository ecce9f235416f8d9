target_link_libraries(${test_target} PRIVATE tovi_video_common)
