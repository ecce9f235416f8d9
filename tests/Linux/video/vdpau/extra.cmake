# The driver's units are compiled into the program (all but the library's
# load and unload, which the tests run themselves); the whole driver is also
# loaded through the real libvdpau. The program runs on Xvfb with the
# simulated platform's stand-ins preloaded (tools/run_vdpau_simulated.sh).
file(GLOB vdpau_units CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Linux/video/vdpau/*.cpp)
list(FILTER vdpau_units EXCLUDE REGEX "vdpau_library\\.cpp$")
target_sources(${test_target} PRIVATE ${vdpau_units})
target_link_libraries(${test_target} PRIVATE tovi_video_common vdpau PkgConfig::VDPAU_GL ${CMAKE_DL_LIBS})
add_dependencies(${test_target} vdpau_tovi vanta_pathshim vanta_drmshim vanta_x11shim)
set(test_launcher env BUILD_DIR=${CMAKE_BINARY_DIR} bash ${CMAKE_SOURCE_DIR}/tools/run_vdpau_simulated.sh)
# vdpauinfo over the driver on Xvfb, as a user runs it.
add_test(NAME vdpauinfo_simulated
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/vdpauinfo_check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
# ffmpeg decodes H.264 and HEVC streams through libvdpau on the simulated
# platform; the simulated GPU's record of each run is checked against the
# stream.
add_test(NAME ffmpeg_vdpau_simulated
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/ffmpeg_vdpau_check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
# The NV_vdpau_interop tests make a GL context of the GL driver through libgbm
# and EGL beside the VDPAU device.
pkg_check_modules(GBM REQUIRED IMPORTED_TARGET gbm)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
target_link_libraries(${test_target} PRIVATE PkgConfig::GBM PkgConfig::EGL)
add_dependencies(${test_target} tovi_dri tovibec toviarb_compiler vanta_glsl_frontend)
