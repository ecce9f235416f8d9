# Tests of the simulated platform talk to the stand-in kernel-interface library directly.
target_link_libraries(${test_target} PRIVATE tovikinterface_v2)
# The interpreter's tables are checked on words the kernel assembler encodes.
target_link_libraries(${test_target} PRIVATE vanta_sim_eu tovioclasm_impl vanta_ocl_frontend_parts)

# These tests read what the simulated kernel recorded (submissions, calls,
# allocation events); recording is off unless asked for.
list(APPEND test_env "VANTA_SIM_RECORD=1")

# The OpenCL C front end is driven through dlopen, with the assembler beside it.
add_dependencies(${test_target} vanta_ocl_frontend tovioclasm)
