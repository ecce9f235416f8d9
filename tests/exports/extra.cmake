# The test reads the built libraries, so they must exist first.
add_dependencies(${test_target} tovi_dri tovibec tovi_drv_video vdpau_tovi tovi_davevi tovioclasm toviarb_compiler)
