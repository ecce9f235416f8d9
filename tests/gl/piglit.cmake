# Debian's piglit judges the GL driver: each line of piglit.list is one
# piglit test (its program and arguments) and becomes the ctest test
# piglit_<line>, which runs it on our driver (piglit_check.sh), or joins a
# batch (below). Lines enter the list when the check, run by hand, passes on
# llvmpipe and on our driver; ctest leaves the llvmpipe run out. The list is
# read when CMake configures; a changed list configures again.
set(piglit_list ${CMAKE_CURRENT_LIST_DIR}/piglit.list)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${piglit_list})
file(STRINGS ${piglit_list} piglit_lines)
# A line that is shader_runner and one shader test joins the next ones of its
# kind in a batch of up to 12, one ctest test run in one process (the
# driver's start-up under the sanitizers was most of a short test's time);
# the check names each shader test that fails.
# shader_runner makes its context for the first test it runs, so a batch
# holds tests of one requirement (the GL and GLSL versions and profile of
# their [require] sections).
# A test that expects its link to fail, or any of the linker's tests, stays
# alone: shader_runner keeps a failed link's log past the test, which the
# leak checker reports once the next test replaces it.
set(piglit_batch_size 12)
file(GLOB piglit_roots LIST_DIRECTORIES true /usr/lib/*/piglit)
set(piglit_batch)
set(piglit_batch_requires "")
function(piglit_add name)
  add_test(NAME ${name}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/piglit_check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${ARGN})
  set(labels piglit)
  if(piglit_nightly)
    list(APPEND labels nightly)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" ENVIRONMENT VANTA_PIGLIT_PEER=0
    FAIL_REGULAR_EXPRESSION "Sanitizer|runtime error")
endfunction()
macro(piglit_flush_batch)
  list(LENGTH piglit_batch n)
  if(n GREATER 0)
    list(GET piglit_batch 0 first)
    string(REGEX REPLACE "[^A-Za-z0-9_.-]+" "_" piglit_name "${first}")
    math(EXPR more "${n} - 1")
    if(more GREATER 0)
      set(piglit_name "${piglit_name}_and_${more}_more")
    endif()
    # A batch never holds a nightly line (those stay alone).
    set(piglit_line_nightly ${piglit_nightly})
    set(piglit_nightly FALSE)
    piglit_add(piglit_shader_runner_${piglit_name} shader_runner ${piglit_batch})
    set(piglit_nightly ${piglit_line_nightly})
    set(piglit_batch)
  endif()
endmacro()
foreach(line IN LISTS piglit_lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  # "# alone" after a line keeps it out of the batches: a test that fails
  # after another in one process (the comment says what it shows).
  set(alone FALSE)
  if(line MATCHES "[ \t]#[ \t]*alone")
    set(alone TRUE)
  endif()
  # "# nightly" after a line labels its test nightly: CI, which must stay
  # within its time on two cores, leaves it to tools/run_nightly.sh (a test
  # that takes more than about twenty seconds under the sanitizers).
  set(piglit_nightly FALSE)
  if(line MATCHES "[ \t]#[ \t]*nightly")
    set(piglit_nightly TRUE)
    set(alone TRUE)
  endif()
  string(REGEX REPLACE "[ \t]+#.*$" "" line "${line}")
  separate_arguments(piglit_args UNIX_COMMAND "${line}")
  list(LENGTH piglit_args argc)
  list(GET piglit_args 0 program)
  set(batchable FALSE)
  if(program STREQUAL "shader_runner" AND argc EQUAL 2 AND NOT alone)
    list(GET piglit_args 1 shader_test)
    set(batchable TRUE)
    if(shader_test MATCHES "/linker/")
      set(batchable FALSE)
    endif()
    set(requires "")
    foreach(root IN LISTS piglit_roots)
      if(EXISTS ${root}/${shader_test})
        file(STRINGS ${root}/${shader_test} expects_link_error REGEX "link error" LIMIT_COUNT 1)
        if(expects_link_error)
          set(batchable FALSE)
        endif()
        file(STRINGS ${root}/${shader_test} requires REGEX "^[ \t]*(GL|GLSL|GL ES|GLSL ES)[ \t]*[<>=]|CORE|COMPAT")
      endif()
    endforeach()
  endif()
  if(batchable AND NOT requires STREQUAL piglit_batch_requires)
    piglit_flush_batch()
    set(piglit_batch_requires "${requires}")
  endif()
  if(batchable)
    list(APPEND piglit_batch ${shader_test})
    list(LENGTH piglit_batch n)
    if(n EQUAL piglit_batch_size)
      piglit_flush_batch()
    endif()
    continue()
  endif()
  string(REGEX REPLACE "[^A-Za-z0-9_.-]+" "_" piglit_name "${line}")
  piglit_add(piglit_${piglit_name} ${piglit_args})
endforeach()
piglit_flush_batch()
