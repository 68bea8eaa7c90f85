#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace meterly::test {

// Points remote origins at test servers: writes a JSON object of name -> origin into a private
// temporary file and names it in $METERLY_ENDPOINTS for the lifetime of this object; the
// variable's earlier value (or its absence) comes back afterwards. Not for use from two threads.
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
  std::optional<std::string> previous_;
};

}  // namespace meterly::test
