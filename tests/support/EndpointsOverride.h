#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "support/TempHome.h"

namespace meterly::test {

// Points remote origins at test servers: writes a JSON object of name -> origin into a private
// temporary file and names it in $METERLY_ENDPOINTS for the lifetime of this object; the
// variable's earlier value (or its absence) comes back afterwards. Not for use from two threads.
// Made before anything that starts a thread, as every change of the environment
// (TestEnvironment.h); it throws otherwise. The loopback server's threads do not count, and
// `set` changes only the file, so an override may be made first and filled in later.
//
//   LoopbackServer server;
//   EndpointsOverride endpoints{{"chatgptBackend", server.origin()}};
class EndpointsOverride {
 public:
  EndpointsOverride(std::initializer_list<std::pair<const std::string, std::string>> origins);
  EndpointsOverride() : EndpointsOverride({}) {}
  ~EndpointsOverride();
  EndpointsOverride(const EndpointsOverride&) = delete;
  EndpointsOverride& operator=(const EndpointsOverride&) = delete;

  // Adds or changes one entry and rewrites the file.
  void set(const std::string& name, const std::string& origin);
  // Replaces the file's contents with any text (for broken-file tests).
  void writeRaw(const std::string& contents);

  const std::string& path() const { return path_; }

 private:
  void write();

  std::string folder_;
  std::string path_;
  std::map<std::string, std::string> origins_;
  ScopedEnv env_;
};

}  // namespace meterly::test
