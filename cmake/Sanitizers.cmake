# Instrumented builds, each in a folder of its own (scripts/test --sanitize, scripts/fuzz).
#
# METERLY_SANITIZE: AddressSanitizer (with its leak checker) and UndefinedBehaviorSanitizer on
# everything; any finding of the latter ends the program like the former's do.
# METERLY_LIBFUZZER (clang only): coverage for libFuzzer on everything, and the fuzz targets
# built as libFuzzer programs besides their replay programs.
option(METERLY_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(METERLY_LIBFUZZER "Build the fuzz targets as libFuzzer programs (clang)" OFF)

if(METERLY_SANITIZE OR METERLY_LIBFUZZER)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(METERLY_LIBFUZZER)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "libFuzzer needs clang: configure with CXX=clang++-14")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
