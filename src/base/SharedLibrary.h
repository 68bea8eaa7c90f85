#pragma once

// A shared library loaded while the program runs, on first use. The command line starts with
// none of the keyring's or HTTP's libraries (and the dozens they pull in) and loads them only
// when a mode actually asks the keyring or sends a request.

namespace meterly {

class SharedLibrary {
 public:
  // Opens the library by its file name (its soname); it stays loaded for the life of the
  // process. Nothing is thrown: a library that cannot be loaded leaves the object empty.
  explicit SharedLibrary(const char* soname);
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }

  // Looks up a function of the library or of a library it depends on, typed as the pointer it is
  // stored in; false (and a null pointer) when the library is not loaded or has no such symbol.
  template <typename Function>
  bool bind(Function*& into, const char* name) const {
    into = reinterpret_cast<Function*>(symbol(name));
    return into != nullptr;
  }

 private:
  void* symbol(const char* name) const;
  void* handle_ = nullptr;
};

}  // namespace meterly
