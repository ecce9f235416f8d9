# The OpenCL driver's objects for its unit tests; the loader tests open the
# ICD loader and the built driver as a program would.
# Calls of calloc from the driver's objects pass through a wrapper that a
# test can make fail.
target_link_libraries(${test_target} PRIVATE tovi_opencl_objs vanta_callocfault ${CMAKE_DL_LIBS})
add_dependencies(${test_target} tovi_davevi tovioclasm tovikinterface_v2 vanta_pathshim vanta_drmshim)
# clinfo through the ICD loader on the simulated platform, as a user runs it.
add_test(NAME clinfo_simulated
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/clinfo_check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})

# The trace tests read the performance events the simulated kernel recorded;
# recording is off unless asked for.
list(APPEND test_env "VANTA_SIM_RECORD=1")
target_sources(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/platform/testsupport/sim_record_environment.cpp)

# A front end that records what the driver asks and answers what a test
# planted; the tests' loader hook hands it out for the front end's name. It
# stays mapped once loaded, since it may complete on a thread of its own.
add_library(vanta_recording_frontend SHARED ${CMAKE_CURRENT_LIST_DIR}/frontend/recording_frontend.cpp)
set_target_properties(vanta_recording_frontend PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testlib)
target_link_options(vanta_recording_frontend PRIVATE -Wl,-z,nodelete)
target_link_libraries(vanta_recording_frontend PRIVATE Threads::Threads)
add_dependencies(${test_target} vanta_recording_frontend)
target_compile_definitions(${test_target} PRIVATE
  VANTA_RECORDING_FRONTEND="$<TARGET_FILE:vanta_recording_frontend>")

# Programs and kernels as an application makes them, through the ICD loader
# and the front end of the simulated platform; once with the front end
# completing inside its calls, once on threads of its own.
add_executable(cl_program_host ${CMAKE_CURRENT_LIST_DIR}/host/cl_program_host.cpp)
target_link_libraries(cl_program_host PRIVATE OpenCL)
add_dependencies(cl_program_host tovi_davevi vanta_ocl_frontend tovioclasm vanta_pathshim vanta_drmshim)
add_dependencies(${test_target} cl_program_host)
foreach(mode sync async)
  add_test(NAME cl_program_host_${mode}
    COMMAND ${CMAKE_COMMAND} -E env BUILD_DIR=${CMAKE_BINARY_DIR} VANTA_OCLC_ASYNC=$<IF:$<STREQUAL:${mode},async>,1,0>
            bash ${CMAKE_SOURCE_DIR}/tools/run_cl_simulated.sh $<TARGET_FILE:cl_program_host>)
endforeach()

# Python's pyopencl array code on the driver, its results checked against
# numpy (a few cases: each builds its kernels; tools/run_nightly.sh runs them
# all beside pocl). The interpreter keeps its own objects at exit: no leak
# check. Its binary cache is off, so that every kernel is built here.
add_test(NAME pyopencl_arrays
  COMMAND ${CMAKE_COMMAND} -E env BUILD_DIR=${CMAKE_BINARY_DIR} PYOPENCL_NO_CACHE=1 ASAN_OPTIONS=detect_leaks=0
          bash ${CMAKE_SOURCE_DIR}/tools/run_cl_simulated.sh /usr/bin/python3
          ${CMAKE_CURRENT_LIST_DIR}/pyopencl_arrays_check.py --quick)

# Queues, markers and finishes through the ICD loader: each finish reaches the
# simulated GPU as one fenced submission (the kernel's records are read in the
# program, so recording is on).
add_executable(cl_queue_host ${CMAKE_CURRENT_LIST_DIR}/host/cl_queue_host.cpp)
target_include_directories(cl_queue_host PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(cl_queue_host PRIVATE OpenCL ${CMAKE_DL_LIBS})
# Its pthread_create stands in for the system's for the driver it loads.
set_target_properties(cl_queue_host PROPERTIES ENABLE_EXPORTS ON)
add_dependencies(cl_queue_host tovi_davevi tovikinterface_v2 vanta_pathshim vanta_drmshim)
add_dependencies(${test_target} cl_queue_host)
add_test(NAME cl_queue_host
  COMMAND ${CMAKE_COMMAND} -E env BUILD_DIR=${CMAKE_BINARY_DIR} VANTA_SIM_RECORD=1
          bash ${CMAKE_SOURCE_DIR}/tools/run_cl_simulated.sh $<TARGET_FILE:cl_queue_host>)

# The leak check of the programs that load pocl beside the driver. pocl's
# compiler libraries hold thread-local blocks that glibc allocates at their
# first use; the leak checker of GCC 12's runtime takes a block that starts 16
# bytes into a page for one of glibc's, reads the header it expects before it
# and scans whatever that header names, and crashes (the sanitizer's own heap
# puts such a block there or not depending on the allocations before it). The
# threads' local storage is therefore not scanned for pointers: memory held
# only from there would be reported, none is passed over.
set(cl_peer_lsan_options suppressions=${CMAKE_CURRENT_LIST_DIR}/host/peer_leaks.supp:use_tls=0)

# A kernel launch through the ICD loader: a vector add built from source by
# the front end reaches the simulated GPU as a dispatch submission; the
# simulated GPU's results are compared with pocl's where it is installed.
add_executable(cl_launch_host ${CMAKE_CURRENT_LIST_DIR}/host/cl_launch_host.cpp)
target_include_directories(cl_launch_host PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(cl_launch_host PRIVATE OpenCL ${CMAKE_DL_LIBS})
add_dependencies(cl_launch_host tovi_davevi vanta_ocl_frontend tovioclasm tovikinterface_v2 vanta_pathshim
  vanta_drmshim)
add_dependencies(${test_target} cl_launch_host)
add_test(NAME cl_launch_host
  COMMAND ${CMAKE_COMMAND} -E env BUILD_DIR=${CMAKE_BINARY_DIR} VANTA_SIM_RECORD=1
          VANTA_CL_PEER_ICD=/etc/OpenCL/vendors/pocl.icd
          LSAN_OPTIONS=${cl_peer_lsan_options}
          bash ${CMAKE_SOURCE_DIR}/tools/run_cl_simulated.sh $<TARGET_FILE:cl_launch_host>)

# Memory commands through the ICD loader on every platform it lists: this
# driver and, where it is installed, pocl as a peer whose fills and error
# codes are compared with the driver's.
add_executable(cl_memory_host ${CMAKE_CURRENT_LIST_DIR}/host/cl_memory_host.cpp)
target_link_libraries(cl_memory_host PRIVATE OpenCL)
add_dependencies(cl_memory_host tovi_davevi vanta_pathshim vanta_drmshim)
add_dependencies(${test_target} cl_memory_host)
add_test(NAME cl_memory_host
  COMMAND ${CMAKE_COMMAND} -E env BUILD_DIR=${CMAKE_BINARY_DIR} VANTA_CL_PEER_ICD=/etc/OpenCL/vendors/pocl.icd
          LSAN_OPTIONS=${cl_peer_lsan_options}
          bash ${CMAKE_SOURCE_DIR}/tools/run_cl_simulated.sh $<TARGET_FILE:cl_memory_host>)

# The launches and the memory commands again with the settings file the
# project ships as a sample, whose hang-debugging mode makes allocations
# local and maps pool blocks only on demand.
add_test(NAME cl_launch_host_sample_settings
  COMMAND ${CMAKE_COMMAND} -E env BUILD_DIR=${CMAKE_BINARY_DIR} VANTA_SIM_RECORD=1
          VANTA_SIM_SETTINGS=${CMAKE_SOURCE_DIR}/tools/vanta_sim_info/reg_option.conf.sample
          bash ${CMAKE_SOURCE_DIR}/tools/run_cl_simulated.sh $<TARGET_FILE:cl_launch_host>)
add_test(NAME cl_memory_host_sample_settings
  COMMAND ${CMAKE_COMMAND} -E env BUILD_DIR=${CMAKE_BINARY_DIR}
          VANTA_SIM_SETTINGS=${CMAKE_SOURCE_DIR}/tools/vanta_sim_info/reg_option.conf.sample
          bash ${CMAKE_SOURCE_DIR}/tools/run_cl_simulated.sh $<TARGET_FILE:cl_memory_host>)

# CL/GL sharing in one process: a GL context of the GL driver through libgbm
# and Mesa's EGL, an OpenCL context of this driver sharing with it through
# the ICD loader; the EGL library's interface for OpenCL is the simulated
# platform's (lib/eglcl).
pkg_check_modules(CLGL_GBM REQUIRED IMPORTED_TARGET gbm)
pkg_check_modules(CLGL_EGL REQUIRED IMPORTED_TARGET egl)
add_executable(cl_gl_host ${CMAKE_CURRENT_LIST_DIR}/host/cl_gl_host.cpp)
target_link_libraries(cl_gl_host PRIVATE OpenCL PkgConfig::CLGL_GBM PkgConfig::CLGL_EGL)
add_dependencies(cl_gl_host tovi_davevi tovi_dri vanta_eglcl tovibec toviarb_compiler vanta_glsl_frontend
  vanta_pathshim vanta_drmshim)
add_dependencies(${test_target} cl_gl_host)
# The GL driver is loaded for the whole run: unloaded by eglTerminate, its
# thread-local block stays in the sanitizer runtime's list of dynamic TLS,
# whose leak check then crashes on it (GCC 12's runtime with glibc 2.36,
# depending on where the libraries land); loaded from the start its TLS is
# static.
add_test(NAME cl_gl_host
  COMMAND ${CMAKE_COMMAND} -E env BUILD_DIR=${CMAKE_BINARY_DIR} MESA_LOADER_DRIVER_OVERRIDE=tovi
          VANTA_SIM_PRELOAD_MORE=${CMAKE_BINARY_DIR}/lib/tovi_dri.so
          GBM_DRIVERS_PATH=${CMAKE_BINARY_DIR}/lib LIBGL_DRIVERS_PATH=${CMAKE_BINARY_DIR}/lib
          MESA_SHADER_CACHE_DISABLE=true LD_LIBRARY_PATH=${CMAKE_BINARY_DIR}/lib/eglcl
          bash ${CMAKE_SOURCE_DIR}/tools/run_cl_simulated.sh $<TARGET_FILE:cl_gl_host>)
