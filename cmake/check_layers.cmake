# Fails when a layer includes a header of a layer above it:
#   core services < chip layer < server record < GL additions < drivers.
# The chip layer's operations take the server record, so the chip layer may
# read its one header, core/server/server_v7q.h, and nothing else of the
# server folder. The video drivers do not carry the GL additions, and their
# devices (Server/) sit below their front ends (Linux/). Product code
# reaches the simulated platform only through the interfaces the system itself
# has (the kernel-interface header in the core services), never platform/.
# Inside the GL driver the same holds between its rooms, checked by
# tools/gl_rooms.py.
#
#   cmake -DVANTA_SOURCE_DIR=<tree> -P check_layers.cmake

if(NOT VANTA_SOURCE_DIR)
  message(FATAL_ERROR "VANTA_SOURCE_DIR is not set")
endif()

# folder -> the core folders its files may include
set(allowed_core_services services)
set(allowed_core_chip services chip)
set(allowed_core_server services chip server)
set(allowed_core_gl services chip server gl)
set(server_record "core/server/server_v7q.h")

set(product_dirs core gl Linux Server opencl bec oclasm arbcompiler)
set(violations "")

foreach(top IN LISTS product_dirs)
  file(GLOB_RECURSE files ${VANTA_SOURCE_DIR}/${top}/*.h ${VANTA_SOURCE_DIR}/${top}/*.cpp
       ${VANTA_SOURCE_DIR}/${top}/*.c)
  foreach(f IN LISTS files)
    file(RELATIVE_PATH rel ${VANTA_SOURCE_DIR} ${f})
    file(STRINGS ${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    set(layer "")
    if(rel MATCHES "^core/([a-z]+)/")
      set(layer ${CMAKE_MATCH_1})
    endif()
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" inc "${line}")
      if(inc MATCHES "^platform/")
        list(APPEND violations "${rel}: ${inc} (the simulated platform)")
      endif()
      if(layer AND inc MATCHES "^core/([a-z]+)/")
        set(target ${CMAKE_MATCH_1})
        list(FIND allowed_core_${layer} ${target} found)
        if(found EQUAL -1 AND NOT (layer STREQUAL "chip" AND inc STREQUAL server_record))
          list(APPEND violations "${rel}: ${inc} (core ${layer} includes core ${target})")
        endif()
      endif()
      if(rel MATCHES "^Server/" AND inc MATCHES "^Linux/")
        list(APPEND violations "${rel}: ${inc} (the video devices include their front ends)")
      endif()
      if(rel MATCHES "^(Linux|Server)/" AND inc MATCHES "^core/gl/")
        list(APPEND violations "${rel}: ${inc} (the video drivers do not carry the GL additions)")
      endif()
    endforeach()
  endforeach()
endforeach()

# Inside gl/ the rooms stand in one order (tools/gl_rooms.py, gl/README.md):
# a room includes no room above it, declares no function whose body lives
# above it and calls none, no two files of a room include each other
# through a loop, and the GLSL stand-in sees only the compiler interface
# the driver publishes for it.
find_program(vanta_python3 NAMES python3)
if(NOT vanta_python3)
  message(FATAL_ERROR "python3 is missing: the GL rooms cannot be checked")
endif()
get_filename_component(vanta_tools_dir ${CMAKE_CURRENT_LIST_DIR}/../tools ABSOLUTE)
execute_process(COMMAND ${vanta_python3} ${vanta_tools_dir}/gl_rooms.py check ${VANTA_SOURCE_DIR}
                RESULT_VARIABLE rooms_result ERROR_VARIABLE rooms_faults OUTPUT_QUIET)
if(NOT rooms_result EQUAL 0)
  # One fault a line after the script's heading line.
  string(REGEX REPLACE "^[^\n]*:\n" "" rooms_faults "${rooms_faults}")
  string(REGEX REPLACE "(^|\n) +" "\\1" rooms_faults "${rooms_faults}")
  string(STRIP "${rooms_faults}" rooms_faults)
  if(NOT rooms_faults)
    set(rooms_faults "tools/gl_rooms.py check failed (${rooms_result})")
  endif()
  string(REPLACE "\n" ";" rooms_lines "${rooms_faults}")
  list(APPEND violations ${rooms_lines})
endif()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "A lower layer includes a higher one:\n  ${text}")
endif()
message(STATUS "Layers point down")
