# The dispatch code: the hand-written files of this folder and the code that
# tools/gen_gl_dispatch.py generates from gl_commands.table, the one source of
# the slot order. One object library serves the driver and the tests.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(GL_DISPATCH_GEN_DIR ${CMAKE_BINARY_DIR}/generated/gl/dispatch)
set(GL_DISPATCH_GEN_SOURCES
  ${GL_DISPATCH_GEN_DIR}/gl_entry_points.cpp
  ${GL_DISPATCH_GEN_DIR}/unsupported_entries.cpp
  ${GL_DISPATCH_GEN_DIR}/dispatch_header_check_gl.cpp
  ${GL_DISPATCH_GEN_DIR}/dispatch_header_check_gles2.cpp
  ${GL_DISPATCH_GEN_DIR}/dispatch_header_check_gles1.cpp)
# The templates reach the entry functions of the whole driver and the
# performance-event entry points the device record, so both are built with
# the driver's objects (gl/CMakeLists.txt), not into this library.
set(GL_DISPATCH_TEMPLATE_SOURCES ${GL_DISPATCH_GEN_DIR}/dispatch_templates.cpp
    ${GL_DISPATCH_GEN_DIR}/perf_entry_points.cpp)
add_custom_command(
  OUTPUT ${GL_DISPATCH_GEN_SOURCES} ${GL_DISPATCH_TEMPLATE_SOURCES}
         ${GL_DISPATCH_GEN_DIR}/dispatch_slots.h
         ${GL_DISPATCH_GEN_DIR}/dispatch_signatures.h
         ${GL_DISPATCH_GEN_DIR}/unsupported_entries.h
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/gen_gl_dispatch.py
          ${CMAKE_CURRENT_SOURCE_DIR}/dispatch/gl_commands.table
          ${CMAKE_CURRENT_SOURCE_DIR}/dispatch/entry_functions.table ${GL_DISPATCH_GEN_DIR}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/dispatch/gl_commands.table
          ${CMAKE_CURRENT_SOURCE_DIR}/dispatch/entry_functions.table ${CMAKE_SOURCE_DIR}/tools/gen_gl_dispatch.py
  COMMENT "Generating the GL dispatch code")

vanta_sources(GL_DISPATCH_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/dispatch)
add_library(tovi_gl_dispatch_objs OBJECT ${GL_DISPATCH_SOURCES} ${GL_DISPATCH_GEN_SOURCES})
target_include_directories(tovi_gl_dispatch_objs PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
