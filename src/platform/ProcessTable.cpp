/*
 * Reads a /proc tree under a chosen root to list processes with their user ids, executable and
 * arguments, to find the TCP ports a process listens on that a loopback connection can reach, and
 * to read its start time. Files are read through Files::read, cut at a limit and refused when the
 * path itself is a link, so a vanished entry just yields nothing. listeningPorts matches the
 * socket inodes behind a process's descriptors against the LISTEN rows of net/tcp and net/tcp6.
 */
#include "platform/ProcessTable.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <charconv>
#include <cstring>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "platform/Files.h"
#include "platform/Paths.h"

namespace meterly {

namespace {

// A longer command line is cut here, so its last argument may be partial.
constexpr std::size_t maxCommandLineBytes = 1 << 20;

// Reads a (pseudo) file whole, cut at `limit` bytes; absent when it cannot be opened or is not
// a regular file.
std::optional<std::string> readFile(const std::string& path, std::size_t limit) {
  Files::ReadResult read =
      Files::read(path, {.maxBytes = limit, .followLinks = false, .cutAtLimit = true});
  if (read.status != Files::ReadResult::Status::ok) return std::nullopt;
  return std::move(read.text);
}

std::optional<std::string> readLink(const std::string& path) {
  std::array<char, 4096> buffer{};
  // readlink adds no terminating NUL; a result that fills the whole buffer may have been cut, so
  // it is refused.
  const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
  if (n < 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::nullopt;
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

template <typename T>
std::optional<T> parseInteger(std::string_view text, int base = 10) {
  T value{};
  const auto* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
  // The whole text must be the number: "", "12a", "+5" and an out-of-range value all give nothing.
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

// The names of a folder's entries that are decimal numbers, in ascending order.
std::vector<std::int64_t> numericEntries(const std::string& folder, bool* opened = nullptr) {
  std::vector<std::int64_t> numbers;
  DIR* dir = ::opendir(folder.c_str());
  if (opened) *opened = dir != nullptr;
  if (!dir) return numbers;
  while (const dirent* entry = ::readdir(dir)) {
    // Entries such as ".", ".." and "self" are not numbers and are skipped.
    if (auto number = parseInteger<std::int64_t>(entry->d_name)) numbers.push_back(*number);
  }
  ::closedir(dir);
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// The real and effective user ids from a /proc/<pid>/status text.
std::optional<std::pair<std::uint32_t, std::uint32_t>> userIds(const std::string& status) {
  std::istringstream lines(status);
  std::string line;
  while (std::getline(lines, line)) {
    // Only the first "Uid:" line counts, and only its first two fields; a malformed one drops the
    // process rather than searching on.
    if (line.rfind("Uid:", 0) != 0) continue;
    std::istringstream fields(line.substr(4));
    std::string real, effective;
    fields >> real >> effective;
    auto r = parseInteger<std::uint32_t>(real);
    auto e = parseInteger<std::uint32_t>(effective);
    if (!r || !e) return std::nullopt;
    return std::pair{*r, *e};
  }
  return std::nullopt;
}

// Whether a connection to 127.0.0.1 reaches a socket bound to these address bytes.
bool reachableFromLoopback(const unsigned char* bytes, std::size_t size) {
  static constexpr unsigned char any4[4] = {0, 0, 0, 0};
  static constexpr unsigned char loop4[4] = {127, 0, 0, 1};
  if (size == 4) {
    return std::memcmp(bytes, any4, 4) == 0 || std::memcmp(bytes, loop4, 4) == 0;
  }
  static constexpr unsigned char any6[16] = {};
  static constexpr unsigned char mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(bytes, any6, 16) == 0) return true;
  return std::memcmp(bytes, mappedPrefix, 12) == 0 && reachableFromLoopback(bytes + 12, 4);
}

}  // namespace

ProcFsProcessTable::ProcFsProcessTable(std::string procRoot) : root_(std::move(procRoot)) {}

const ProcessTable& ProcessTable::system() {
  static const ProcFsProcessTable table;
  return table;
}

std::optional<std::vector<ProcessInfo>> ProcFsProcessTable::processes() const {
  bool opened = false;
  const auto pids = numericEntries(root_, &opened);
  // Only a root that cannot be opened gives nothing; an opened one with no readable process gives
  // an empty list.
  if (!opened) return std::nullopt;
  std::vector<ProcessInfo> list;
  for (std::int64_t pid : pids) {
    const std::string base = Paths::joinPath(root_, std::to_string(pid));
    // A process that ends while we look is simply left out.
    auto status = readFile(Paths::joinPath(base, "status"), 64 * 1024);
    if (!status) continue;
    auto ids = userIds(*status);
    if (!ids) continue;
    ProcessInfo info;
    info.pid = pid;
    info.uid = ids->first;
    info.effectiveUid = ids->second;
    // An unreadable link leaves the executable empty; the process is still listed.
    info.executable = readLink(Paths::joinPath(base, "exe")).value_or("");
    if (auto cmdline = readFile(Paths::joinPath(base, "cmdline"), maxCommandLineBytes)) {
      std::string_view rest(*cmdline);
      // Arguments end in NUL: "a\0b\0" gives "a" and "b" with no empty one after, and an empty
      // cmdline gives none.
      while (!rest.empty()) {
        const auto nul = rest.find('\0');
        info.arguments.emplace_back(rest.substr(0, nul));
        if (nul == std::string_view::npos) break;
        rest.remove_prefix(nul + 1);
      }
    }
    // Arguments are joined with single spaces, so ones holding spaces cannot be told apart here.
    for (std::size_t i = 0; i < info.arguments.size(); ++i) {
      if (i > 0) info.commandLine += ' ';
      info.commandLine += info.arguments[i];
    }
    list.push_back(std::move(info));
  }
  return list;
}

std::vector<ProcFsProcessTable::ListeningSocket> ProcFsProcessTable::parseNetTcp(
    const std::string& text, bool ipv6) {
  std::vector<ListeningSocket> sockets;
  std::istringstream lines(text);
  std::string line;
  const std::size_t addressBytes = ipv6 ? 16 : 4;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    // Columns 1, 3 and 9 are the local address, state and inode; the header's fourth column is
    // "st", so it fails the LISTEN check.
    std::vector<std::string> columns;
    std::string column;
    while (columns.size() < 10 && fields >> column) columns.push_back(column);
    if (columns.size() < 10 || columns[3] != "0A") continue;  // 0A: LISTEN

    const std::string& local = columns[1];
    const auto colon = local.find(':');
    // Before the colon come 8 hex digits for IPv4 or 32 for IPv6; the port after it is hex, so
    // "0100007F:1F90" is port 8080.
    if (colon != addressBytes * 2) continue;
    auto port = parseInteger<int>(std::string_view(local).substr(colon + 1), 16);
    auto inode = parseInteger<std::uint64_t>(columns[9]);
    if (!port || *port <= 0 || *port > 65535 || !inode || *inode == 0) continue;

    // The kernel prints each 32-bit word of the address in host order, so the word's bytes in
    // memory are the address bytes in network order.
    unsigned char bytes[16];
    // On a little-endian host "0100007F" parses to 0x7F000001, whose bytes in memory are 127, 0,
    // 0, 1.
    bool ok = true;
    for (std::size_t word = 0; word < addressBytes / 4; ++word) {
      auto value = parseInteger<std::uint32_t>(std::string_view(local).substr(word * 8, 8), 16);
      if (!value) {
        ok = false;
        break;
      }
      std::memcpy(bytes + word * 4, &*value, 4);
    }
    if (!ok || !reachableFromLoopback(bytes, addressBytes)) continue;
    sockets.push_back({*inode, *port});
  }
  return sockets;
}

std::vector<int> ProcFsProcessTable::listeningPorts(std::int64_t pid) const {
  std::vector<int> ports;
  if (pid <= 0) return ports;
  const std::string fdFolder = Paths::joinPath(root_, std::to_string(pid) + "/fd");
  std::vector<std::uint64_t> inodes;
  for (std::int64_t fd : numericEntries(fdFolder)) {
    auto target = readLink(Paths::joinPath(fdFolder, std::to_string(fd)));
    // Only links of the form "socket:[N]" count; the substring between "[" and "]" is the socket's
    // inode N.
    if (!target || target->rfind("socket:[", 0) != 0 || target->back() != ']') continue;
    if (auto inode = parseInteger<std::uint64_t>(
            std::string_view(*target).substr(8, target->size() - 9))) {
      inodes.push_back(*inode);
    }
  }
  // A process without sockets never reads the network tables.
  if (inodes.empty()) return ports;

  std::unordered_map<std::uint64_t, int> portByInode;
  for (bool ipv6 : {false, true}) {
    // Each table may hold up to 64 MiB, and a missing one is skipped; emplace keeps the first port
    // seen for an inode.
    auto text = readFile(root_ + (ipv6 ? "/net/tcp6" : "/net/tcp"), 64u << 20);
    if (!text) continue;
    for (const auto& socket : parseNetTcp(*text, ipv6)) portByInode.emplace(socket.inode, socket.port);
  }
  for (std::uint64_t inode : inodes) {
    auto found = portByInode.find(inode);
    if (found == portByInode.end()) continue;
    // Each port appears once, ordered by the lowest descriptor that reaches it.
    if (std::find(ports.begin(), ports.end(), found->second) == ports.end()) {
      ports.push_back(found->second);
    }
  }
  return ports;
}

std::optional<std::uint64_t> ProcFsProcessTable::parseStartTime(std::string_view stat) {
  // "pid (name) state ppid ...": the name may hold spaces and parentheses, so the fields are
  // counted from the last ")"; the start time is the 20th after it.
  const auto close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = stat.substr(close + 1);
  // Counting starts at 3, the state field just after ")"; a text that ends before field 22 gives
  // nothing.
  for (int field = 3;; ++field) {
    const auto begin = rest.find_first_not_of(' ');
    if (begin == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(begin);
    // A last field with no space or newline after it runs to the end of the text.
    const auto end = std::min(rest.find_first_of(" \n"), rest.size());
    if (field == 22) return parseInteger<std::uint64_t>(rest.substr(0, end));
    rest.remove_prefix(end);
  }
}

std::optional<std::uint64_t> ProcFsProcessTable::startTime(std::int64_t pid) const {
  // A pid of zero or less gives nothing without reading /proc.
  if (pid <= 0) return std::nullopt;
  const auto stat = readFile(Paths::joinPath(root_, std::to_string(pid) + "/stat"), 4096);
  if (!stat) return std::nullopt;
  return parseStartTime(*stat);
}

}  // namespace meterly
