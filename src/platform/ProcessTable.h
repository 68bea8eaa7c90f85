#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace meterly {

// One running process as the kernel shows it.
struct ProcessInfo {
  std::int64_t pid = 0;
  std::uint32_t uid = 0;           // real user id
  std::uint32_t effectiveUid = 0;  // effective user id
  std::string executable;          // the resolved executable path; empty when unreadable
  std::vector<std::string> arguments;  // argv as the process set it
  std::string commandLine;         // argv joined with single spaces

  // Both the real and the effective user are `uid` (a process of that user, not a set-user-id
  // program started by someone else).
  bool belongsTo(std::uint32_t user) const { return uid == user && effectiveUid == user; }
};

// The local process list and the TCP ports a process listens on. Stateless and thread-safe;
// tests supply a fake.
class ProcessTable {
 public:
  virtual ~ProcessTable() = default;

  // Every process that could be read, in ascending pid order; absent when the list itself
  // cannot be read.
  virtual std::optional<std::vector<ProcessInfo>> processes() const = 0;

  // The TCP ports on which `pid` itself holds a listening socket that a connection to
  // 127.0.0.1 reaches (bound to 127.0.0.1 or to any address, IPv4 or dual-stack IPv6), each
  // once, in the order of the process's file descriptors. Empty when the process's descriptors
  // cannot be read.
  virtual std::vector<int> listeningPorts(std::int64_t pid) const = 0;

  // The table of this machine (/proc).
  static const ProcessTable& system();
};

// The /proc implementation. `procRoot` is the mount point of the process file system.
class ProcFsProcessTable : public ProcessTable {
 public:
  explicit ProcFsProcessTable(std::string procRoot = "/proc");

  std::optional<std::vector<ProcessInfo>> processes() const override;
  std::vector<int> listeningPorts(std::int64_t pid) const override;

  // Listening sockets in a /proc/net/tcp or /proc/net/tcp6 text that 127.0.0.1 reaches, as
  // (socket inode, port) pairs in table order.
  struct ListeningSocket {
    std::uint64_t inode = 0;
    int port = 0;
    bool operator==(const ListeningSocket&) const = default;
  };
  static std::vector<ListeningSocket> parseNetTcp(const std::string& text, bool ipv6);

  // When the process `pid` started, in clock ticks after the system started (the 22nd field of
  // /proc/<pid>/stat). With the id it names one process: a later one given the same id started
  // later. Absent when there is no such process or its start cannot be read.
  std::optional<std::uint64_t> startTime(std::int64_t pid) const;
  // The start time in a /proc/<pid>/stat text; absent when the text holds none.
  static std::optional<std::uint64_t> parseStartTime(std::string_view stat);

 private:
  std::string root_;
};

}  // namespace meterly
