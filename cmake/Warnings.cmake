add_library(meterly_warnings INTERFACE)
# Designated initialisers that leave members at their defaults are the normal way to build the
# model values (ProviderSnapshot{.kind = ..., .windows = ...}), so GCC's missing-initialiser
# warning is off.
target_compile_options(meterly_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor
                       -Wno-missing-field-initializers)
if(METERLY_WERROR)
  target_compile_options(meterly_warnings INTERFACE -Werror)
endif()
