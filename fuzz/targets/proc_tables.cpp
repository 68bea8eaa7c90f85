// What the process table reads from /proc: a process's status, command line and stat line (its
// start time) in a folder laid out like /proc, and the kernel's tables of TCP sockets.
#include <filesystem>

#include "FuzzSupport.h"
#include "platform/ProcessTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace meterly;
  const std::string_view input = fuzz::text(data, size);
  for (const bool ipv6 : {false, true}) {
    for (const auto& socket : ProcFsProcessTable::parseNetTcp(std::string(input), ipv6)) {
      FUZZ_CHECK(socket.port > 0 && socket.port <= 65535 && socket.inode != 0);
    }
  }

  const auto parts = fuzz::parts(input, 2);
  const std::string root = fuzz::scratchFolder() + "/proc";
  fuzz::writeScratchFile("proc/42/status", parts[0]);
  fuzz::writeScratchFile("proc/42/cmdline", parts.size() > 1 ? parts[1] : parts[0]);
  fuzz::writeScratchFile("proc/net/tcp", input);
  fuzz::writeScratchFile("proc/42/stat", input);
  const ProcFsProcessTable table(root);
  table.processes();
  table.listeningPorts(42);
  FUZZ_CHECK(table.startTime(42) == ProcFsProcessTable::parseStartTime(input.substr(0, 4096)));
  return 0;
}
