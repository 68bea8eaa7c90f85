add_library(meterly_warnings INTERFACE)
# Designated initialisers that leave members at their defaults are the normal way to build the
# model values (ProviderSnapshot{.kind = ..., .windows = ...}), so the missing-initialiser
# warning is off. The tree builds with g++ and clang; only g++ knows -Wshadow=local.
target_compile_options(meterly_warnings INTERFACE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
                       -Wno-missing-field-initializers
                       $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>)
# g++ 12 at -O3 reports overlapping memcpy calls that cannot happen inside libstdc++'s own
# basic_string::_M_replace (GCC bugs 105329 and 105651, g++ 12 regressions): "$" + text,
# s = "0" and s.replace(at, n, " ") in a release build warn from the library's headers. Only
# those builds drop -Wrestrict; the other configurations and compilers keep it.
target_compile_options(meterly_warnings INTERFACE
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_GREATER_EQUAL:$<CXX_COMPILER_VERSION>,12>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>,$<CONFIG:Release>>:-Wno-restrict>)
if(METERLY_WERROR)
  target_compile_options(meterly_warnings INTERFACE -Werror)
endif()
