# Application detection is judged by the command line, so its tests run a
# helper program under the names they choose; two small libraries stand for
# application libraries that carry the marker symbols. Fixture files are
# made with the per-application file writer.
if(NOT TARGET apm_apphelper)
  add_executable(apm_apphelper ${CMAKE_CURRENT_LIST_DIR}/apphelper/apphelper.cpp)
  target_link_libraries(apm_apphelper PRIVATE tovi_core vanta_test_support ${CMAKE_DL_LIBS})
  add_library(apm_probe_first SHARED ${CMAKE_CURRENT_LIST_DIR}/apphelper/probe_first.c)
  add_library(apm_probe_second SHARED ${CMAKE_CURRENT_LIST_DIR}/apphelper/probe_second.c)
endif()
add_dependencies(${test_target} apm_apphelper apm_probe_first apm_probe_second)
target_link_libraries(${test_target} PRIVATE appcfg_writer ${CMAKE_DL_LIBS})
target_compile_definitions(${test_target} PRIVATE
  APM_HELPER="$<TARGET_FILE:apm_apphelper>"
  APM_PROBE_FIRST="$<TARGET_FILE:apm_probe_first>"
  APM_PROBE_SECOND="$<TARGET_FILE:apm_probe_second>")
# The server's creation is checked with every heap allocation failing in turn.
target_link_libraries(${test_target} PRIVATE vanta_heapfault)
# The shader-interface tests load the back end this build made.
add_dependencies(${test_target} tovibec)
# The checksum is compared with zlib's.
find_package(ZLIB REQUIRED)
target_link_libraries(${test_target} PRIVATE ZLIB::ZLIB)

# These tests read what the simulated kernel recorded (submissions, calls,
# allocation events); recording is off unless asked for.
list(APPEND test_env "VANTA_SIM_RECORD=1")
