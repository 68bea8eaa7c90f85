/*
 * Loads a library with dlopen (symbols bound at once, kept private) and looks functions up through
 * dlsym.
 */
#include "base/SharedLibrary.h"

#include <dlfcn.h>

namespace meterly {

SharedLibrary::SharedLibrary(const char* soname)
    : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {}

void* SharedLibrary::symbol(const char* name) const {
  return handle_ ? dlsym(handle_, name) : nullptr;
}

}  // namespace meterly
