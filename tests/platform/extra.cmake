# The preload form of the path shim is run by the shim's own test.
if(TARGET vanta_pathshim)
  add_dependencies(${test_target} vanta_pathshim)
endif()
