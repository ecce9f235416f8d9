# Debian's piglit judges the OpenCL driver and its OpenCL C stand-in: each
# line of oclc_piglit.list is one piglit OpenCL program and its arguments
# (cl-program-tester and a test of its tests/cl/program folder, or a cl-api-*
# or cl-custom-* program) and becomes the ctest test oclc_piglit_<line>,
# which runs it through the ICD loader on the simulated platform
# (oclc_piglit_check.sh). Lines enter the list when the check, run by hand,
# passes on pocl and on our driver; ctest leaves the pocl run out.
set(oclc_piglit_list ${CMAKE_CURRENT_LIST_DIR}/oclc_piglit.list)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${oclc_piglit_list})
file(STRINGS ${oclc_piglit_list} oclc_piglit_lines)
foreach(oclc_piglit_line IN LISTS oclc_piglit_lines)
  if(oclc_piglit_line MATCHES "^#" OR oclc_piglit_line STREQUAL "")
    continue()
  endif()
  separate_arguments(oclc_piglit_words UNIX_COMMAND "${oclc_piglit_line}")
  string(REGEX REPLACE "^tests/cl/program/" "" oclc_piglit_short "${oclc_piglit_line}")
  string(REGEX REPLACE "[^A-Za-z0-9_.-]+" "_" oclc_piglit_name "${oclc_piglit_short}")
  add_test(NAME oclc_piglit_${oclc_piglit_name}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/oclc_piglit_check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${oclc_piglit_words})
  set_tests_properties(oclc_piglit_${oclc_piglit_name} PROPERTIES LABELS piglit ENVIRONMENT VANTA_PIGLIT_PEER=0
    FAIL_REGULAR_EXPRESSION "Sanitizer|runtime error")
endforeach()
