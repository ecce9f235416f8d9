target_link_libraries(${test_target} PRIVATE tovi_video_common)

# These tests read what the simulated kernel recorded (submissions, calls,
# allocation events); recording is off unless asked for.
list(APPEND test_env "VANTA_SIM_RECORD=1")
target_sources(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/platform/testsupport/sim_record_environment.cpp)

# The VP8 and VP9 default tables of vpm_vpx_tables.h are what the data files
# give: the generator is run again and its output compared (skipped with a
# message where the shared data folder is not beside the tree).
set(VANTA_VPX_DATA_DIR "" CACHE PATH "the folder of the VP8 and VP9 table files")
set(vpx_data "${VANTA_VPX_DATA_DIR}")
if(NOT vpx_data)
  foreach(candidate ${CMAKE_SOURCE_DIR}/../shared/data/vpx ${CMAKE_SOURCE_DIR}/../../shared/data/vpx)
    if(NOT vpx_data AND IS_DIRECTORY ${candidate})
      get_filename_component(vpx_data ${candidate} ABSOLUTE)
    endif()
  endforeach()
endif()
if(NOT vpx_data)
  set(vpx_data ${CMAKE_SOURCE_DIR}/../shared/data/vpx)
endif()
add_test(NAME vpx_tables_current
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/gen_vpx_tables.py --check ${vpx_data}
          ${CMAKE_SOURCE_DIR}/Server/vpm/Video/vpm_vpx_tables.h)
set_tests_properties(vpx_tables_current PROPERTIES SKIP_RETURN_CODE 77)

# The VPP transfer tables are what their generator writes.
add_test(NAME vpp_transfer_tables_current
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/gen_vpp_transfer_tables.py --check
          ${CMAKE_SOURCE_DIR}/Server/vpm/vpp/vpp_transfer_tables.cpp)

# The decode devices' real streams (streams/make_streams.sh made them).
target_compile_definitions(${test_target} PRIVATE VPM_TEST_STREAM_DIR="${CMAKE_CURRENT_LIST_DIR}/streams")
