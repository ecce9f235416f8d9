# Debian's piglit judges the GL driver: each line of piglit.list is one
# piglit test (its program and arguments) and becomes the ctest test
# piglit_<line>, which runs it on our driver (piglit_check.sh). Lines enter
# the list when the check, run by hand, passes on llvmpipe and on our driver;
# ctest leaves the llvmpipe run out. The list is read when CMake configures;
# a changed list configures again.
set(piglit_list ${CMAKE_CURRENT_LIST_DIR}/piglit.list)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${piglit_list})
file(STRINGS ${piglit_list} piglit_lines)
foreach(line IN LISTS piglit_lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  separate_arguments(piglit_args UNIX_COMMAND "${line}")
  string(REGEX REPLACE "[^A-Za-z0-9_.-]+" "_" piglit_name "${line}")
  add_test(NAME piglit_${piglit_name}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/piglit_check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${piglit_args})
  set_tests_properties(piglit_${piglit_name} PROPERTIES LABELS piglit ENVIRONMENT VANTA_PIGLIT_PEER=0
    FAIL_REGULAR_EXPRESSION "Sanitizer|runtime error")
endforeach()
