add_library(meterly_warnings INTERFACE)
# Designated initialisers that leave members at their defaults are the normal way to build the
# model values (ProviderSnapshot{.kind = ..., .windows = ...}), so the missing-initialiser
# warning is off. The tree builds with g++ and clang; only g++ knows -Wshadow=local.
target_compile_options(meterly_warnings INTERFACE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
                       -Wno-missing-field-initializers
                       $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>)
if(METERLY_WERROR)
  target_compile_options(meterly_warnings INTERFACE -Werror)
endif()
