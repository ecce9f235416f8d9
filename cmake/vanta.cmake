# Helpers shared by every folder of the build.

# The core's layers, lowest first (core/CMakeLists.txt).
set(VANTA_CORE_LAYERS tovi_core_services_objs tovi_core_chip_objs tovi_core_server_objs)

# vanta_sources(<out-var> <dir>...): every .cpp/.c directly in the given folders.
function(vanta_sources out)
  set(all)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND all ${found})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# vanta_deliverable(<target> OUTPUT <file name> MAP <version script> SOURCES_FROM <dir>... [LIBS ...])
# A shared library whose dynamic symbol table is exactly what its version
# script lets through.
function(vanta_deliverable target)
  cmake_parse_arguments(D "" "OUTPUT;MAP" "SOURCES_FROM;LIBS" ${ARGN})
  vanta_sources(srcs ${D_SOURCES_FROM})
  # tovi_core_objs stands for the objects of every core layer.
  list(TRANSFORM D_LIBS REPLACE "^tovi_core_objs$" "${VANTA_CORE_LAYERS}")
  add_library(${target} SHARED ${srcs} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${D_OUTPUT} PREFIX "" SUFFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib
    LINK_DEPENDS ${CMAKE_SOURCE_DIR}/exports/${D_MAP})
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${CMAKE_SOURCE_DIR}/exports/${D_MAP}
    -Wl,--no-undefined -Wl,-z,defs)
  if(VANTA_LTO)
    target_link_options(${target} PRIVATE -flto=${VANTA_LTO_JOBS})
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${D_LIBS} Threads::Threads ${CMAKE_DL_LIBS})
endfunction()
