# Compiler flags of the fuzzing build (-DVANTA_FUZZ=ON), read before any
# folder is added so that every object of the core carries libFuzzer's
# coverage and the sanitizers.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "VANTA_FUZZ needs clang and libFuzzer: configure with "
    "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ (tools/run_fuzz.sh does)")
endif()
if(VANTA_SANITIZE)
  message(FATAL_ERROR "VANTA_FUZZ brings its own sanitizers: leave VANTA_SANITIZE off")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
  -fno-omit-frame-pointer)
# Line tables only: a crash's stack trace keeps its files and lines, and the
# build compiles about a seventh faster than with full debug information.
add_compile_options(-gline-tables-only)
# No inlining beyond what the code asks for: inlining the simulated GPU's and
# the GLSL stand-in's large functions is most of their compile time, and a
# run of seconds per target gains little from it.
add_compile_options(-fno-inline-functions)
