# The OpenCL driver's objects for its unit tests; the loader tests open the
# ICD loader and the built driver as a program would.
target_link_libraries(${test_target} PRIVATE tovi_opencl_objs ${CMAKE_DL_LIBS})
add_dependencies(${test_target} tovi_davevi tovioclasm tovikinterface_v2 vanta_pathshim vanta_drmshim)
# clinfo through the ICD loader on the simulated platform, as a user runs it.
add_test(NAME clinfo_simulated
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/clinfo_check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})

# The trace tests read the performance events the simulated kernel recorded;
# recording is off unless asked for.
list(APPEND test_env "VANTA_SIM_RECORD=1")
