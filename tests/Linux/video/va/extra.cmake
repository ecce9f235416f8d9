target_sources(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/Linux/video/va/va_object_heap.cpp
  ${CMAKE_SOURCE_DIR}/Linux/video/va/va_hevc_records.cpp ${CMAKE_SOURCE_DIR}/Linux/video/va/va_mpeg2_records.cpp
  ${CMAKE_SOURCE_DIR}/Linux/video/va/va_jpeg_records.cpp ${CMAKE_SOURCE_DIR}/Linux/video/va/va_vc1_records.cpp
  ${CMAKE_SOURCE_DIR}/Linux/video/va/va_bit_writer.cpp ${CMAKE_SOURCE_DIR}/Linux/video/va/va_rate_control.cpp
  ${CMAKE_SOURCE_DIR}/Linux/video/va/va_hevc_enc_records.cpp ${CMAKE_SOURCE_DIR}/Server/vpm/Video/vpm_jpeg_huffman.cpp
  ${CMAKE_SOURCE_DIR}/Linux/video/va/va_jpeg_enc_records.cpp
  ${CMAKE_SOURCE_DIR}/Server/vpm/common/qv_log.cpp)
# libjpeg decodes the images whose headers the JPEG encoder writes.
find_package(JPEG REQUIRED)
target_link_libraries(${test_target} PRIVATE va va-drm JPEG::JPEG ${CMAKE_DL_LIBS})
add_dependencies(${test_target} tovi_drv_video vanta_pathshim vanta_drmshim)
# vainfo over the driver on the simulated platform, as a user runs it.
add_test(NAME vainfo_simulated
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/vainfo_check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
# ffmpeg decodes H.264 streams through libva on the simulated platform; the
# simulated GPU's record of each run is checked against the stream.
add_test(NAME ffmpeg_h264_simulated
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/ffmpeg_h264_check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
# The same for HEVC Main and Main 10 streams.
add_test(NAME ffmpeg_hevc_simulated
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/ffmpeg_hevc_check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
# The same for MPEG-2 streams.
add_test(NAME ffmpeg_mpeg2_simulated
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/ffmpeg_mpeg2_check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
# JPEG images and a motion-JPEG stream (cjpeg writes the samplings ffmpeg's
# encoder does not).
add_test(NAME ffmpeg_jpeg_simulated
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/ffmpeg_jpeg_check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
# ffmpeg encodes H.264 through libva on the simulated platform; ffprobe reads
# the stream headers back and the simulated GPU's record has the encode jobs.
add_test(NAME ffmpeg_encode_simulated
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/ffmpeg_encode_check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
# The same for MPEG-4 part 2 Simple and Advanced Simple streams.
add_test(NAME ffmpeg_mpeg4_simulated
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/ffmpeg_mpeg4_check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
# VP9, VP8 and H.263 streams, which VA gives no profile for: ffmpeg falls back
# to its software decoders through the loaded driver, every frame as without it.
add_test(NAME ffmpeg_fallback_simulated
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/ffmpeg_fallback_check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
# ffmpeg's scale_vaapi and transpose_vaapi and gstreamer's vaapipostproc over
# the video-processing road on the simulated platform.
add_test(NAME vpp_peers_simulated
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/vpp_peers_check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
# vaPutSurface into an X window (frames and either field at several sizes),
# through libva's X11 display on Xvfb with the DRI2 stand-in.
add_executable(va_x11_present_check ${CMAKE_CURRENT_LIST_DIR}/x11_present/va_x11_present_check.cpp)
target_link_libraries(va_x11_present_check PRIVATE va va-x11 X11)
add_dependencies(va_x11_present_check tovi_drv_video vdpau_tovi vanta_pathshim vanta_drmshim vanta_x11shim)
add_test(NAME va_x11_present_simulated
  COMMAND env BUILD_DIR=${CMAKE_BINARY_DIR} LIBVA_DRIVER_NAME=tovi
          bash ${CMAKE_SOURCE_DIR}/tools/run_vdpau_simulated.sh $<TARGET_FILE:va_x11_present_check>)
