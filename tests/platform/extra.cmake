# Tests of the simulated platform talk to the stand-in kernel-interface library directly.
target_link_libraries(${test_target} PRIVATE tovikinterface_v2)
# The interpreter's tables are checked on words the kernel assembler encodes.
target_link_libraries(${test_target} PRIVATE vanta_sim_eu tovioclasm_impl vanta_ocl_frontend_parts)

# The decode engine's test builds the JPEG trees with the decode device's
# own builder and makes its pictures with libjpeg-turbo.
target_sources(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/Server/vpm/Video/vpm_jpeg_huffman.cpp)
target_link_libraries(${test_target} PRIVATE PkgConfig::SIM_LIBJPEG)

# The 2D engine's clears are checked against their samples written one by one.
target_sources(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/platform/kinterface/sim_2d_engine.cpp)

# The encoder's HEVC slices are coded by the engine's own coder and judged
# by libavcodec's HEVC decoder.
target_sources(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/platform/kinterface/sim_video_hevc_encode.cpp)
pkg_check_modules(TEST_LIBAV REQUIRED IMPORTED_TARGET libavcodec libavutil)
target_link_libraries(${test_target} PRIVATE PkgConfig::TEST_LIBAV)

# The decode engine's pictures through ffmpeg, libva and the video driver,
# compared with libjpeg-turbo's planes of the same stream and with ffmpeg's
# software decode.
add_executable(jpeg_planes ${CMAKE_CURRENT_LIST_DIR}/host/jpeg_planes.cpp)
target_link_libraries(jpeg_planes PRIVATE PkgConfig::SIM_LIBJPEG)
add_dependencies(${test_target} jpeg_planes)
add_test(NAME video_decode_pictures
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/video_decode_pictures_check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
    $<TARGET_FILE:jpeg_planes> other)
add_test(NAME video_decode_h264
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/video_decode_pictures_check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
    $<TARGET_FILE:jpeg_planes> h264)
add_test(NAME video_decode_hevc
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/video_decode_pictures_check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
    $<TARGET_FILE:jpeg_planes> hevc)
add_test(NAME video_decode_mpeg4
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/video_decode_pictures_check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
    $<TARGET_FILE:jpeg_planes> mpeg4)
# The same pictures through gstreamer's vaapi decoders.
add_test(NAME video_decode_gstreamer
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/video_decode_gstreamer_check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})

# These tests read what the simulated kernel recorded (submissions, calls,
# allocation events); recording is off unless asked for.
list(APPEND test_env "VANTA_SIM_RECORD=1")
target_sources(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/platform/testsupport/sim_record_environment.cpp)

# The OpenCL C front end is driven through dlopen, with the assembler beside it.
add_dependencies(${test_target} vanta_ocl_frontend tovioclasm)

# The README's commands as a newcomer runs them, one road per driver: clean
# standard error, the client's own standard output.
add_dependencies(${test_target} tovi_dri tovibec toviarb_compiler vanta_glsl_frontend tovi_drv_video vdpau_tovi
  vanta_x11shim tovi_davevi vanta_pathshim vanta_drmshim)
if(TARGET gl_harness)
  add_dependencies(${test_target} gl_harness)
endif()
foreach(road gl va vdpau cl)
  add_test(NAME readme_${road}_road
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/readme_roads_check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${road})
endforeach()

# Small kernels of the OpenCL C stand-in through the ICD loader on the
# simulated GPU, their outputs compared with pocl's in the same run.
add_executable(oclc_kernels_host ${CMAKE_CURRENT_LIST_DIR}/host/oclc_kernels_host.cpp)
target_link_libraries(oclc_kernels_host PRIVATE OpenCL)
add_dependencies(oclc_kernels_host tovi_davevi vanta_ocl_frontend tovioclasm vanta_pathshim vanta_drmshim)
add_dependencies(${test_target} oclc_kernels_host)
add_test(NAME oclc_kernels_host
  COMMAND ${CMAKE_COMMAND} -E env BUILD_DIR=${CMAKE_BINARY_DIR} VANTA_CL_PEER_ICD=/etc/OpenCL/vendors/pocl.icd
          LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/opencl/host/peer_leaks.supp:use_tls=0
          bash ${CMAKE_SOURCE_DIR}/tools/run_cl_simulated.sh $<TARGET_FILE:oclc_kernels_host>)

# Every built-in function of OpenCL C 1.2 on the same inputs beside pocl's
# answers (pyopencl; its cache off, the interpreter's own objects kept at
# exit: no leak check).
add_test(NAME oclc_builtins
  COMMAND ${CMAKE_COMMAND} -E env BUILD_DIR=${CMAKE_BINARY_DIR} VANTA_CL_PEER_ICD=/etc/OpenCL/vendors/pocl.icd
          PYOPENCL_NO_CACHE=1 ASAN_OPTIONS=detect_leaks=0
          bash ${CMAKE_SOURCE_DIR}/tools/run_cl_simulated.sh /usr/bin/python3
          ${CMAKE_CURRENT_LIST_DIR}/oclc_builtins_check.py)

# piglit's OpenCL programs (oclc_piglit.list).
include(${CMAKE_CURRENT_LIST_DIR}/oclc_piglit.cmake)
add_test(NAME oclc_printf
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/oclc_printf_check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
          $<TARGET_FILE:oclc_kernels_host>)

# The main job's results (tools/run_results.sh): the GL scene and the OpenCL
# Mandelbrot checked and written as PNG files, and the closing table.
if(TARGET gl_scene AND TARGET cl_mandelbrot)
  add_dependencies(${test_target} gl_scene cl_mandelbrot)
  add_test(NAME main_job_results
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/main_job_results_check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
endif()
