#include "platform/ProcessTable.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace meterly {
namespace {

namespace fs = std::filesystem;

// The address column of /proc/net/tcp{,6} for these bytes: each 32-bit word in host order.
std::string kernelHex(const std::vector<unsigned char>& bytes, int port) {
  std::string text;
  for (std::size_t word = 0; word < bytes.size() / 4; ++word) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + word * 4, 4);
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", value);
    text += hex;
  }
  char portHex[6];
  std::snprintf(portHex, sizeof portHex, ":%04X", port);
  return text + portHex;
}

std::string tcpLine(int slot, const std::string& local, const char* state, std::uint64_t inode) {
  return "  " + std::to_string(slot) + ": " + local + " 00000000:0000 " + state +
         " 00000000:00000000 00:00000000 00000000  1000        0 " + std::to_string(inode) +
         " 1 0000000000000000 100 0 0 10 0\n";
}

const std::string kTcpHeader =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
    "inode\n";

std::vector<unsigned char> v4(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
  return {a, b, c, d};
}

std::vector<unsigned char> v6(std::initializer_list<std::pair<int, unsigned char>> set) {
  std::vector<unsigned char> bytes(16, 0);
  for (auto [at, value] : set) bytes[static_cast<std::size_t>(at)] = value;
  return bytes;
}

TEST(ProcessTableNetTcp, KeepsListeningSocketsThatLoopbackReaches) {
  const std::string ipv4 = kTcpHeader +
                           tcpLine(0, kernelHex(v4(127, 0, 0, 1), 42100), "0A", 501) +
                           tcpLine(1, kernelHex(v4(0, 0, 0, 0), 42101), "0A", 502) +
                           tcpLine(2, kernelHex(v4(192, 168, 1, 5), 42102), "0A", 503) +
                           tcpLine(3, kernelHex(v4(127, 0, 0, 2), 42103), "0A", 504) +
                           tcpLine(4, kernelHex(v4(127, 0, 0, 1), 42104), "01", 505) +
                           "  5: garbage line\n" +
                           tcpLine(6, kernelHex(v4(127, 0, 0, 1), 0), "0A", 507);
  EXPECT_EQ(ProcFsProcessTable::parseNetTcp(ipv4, false),
            (std::vector<ProcFsProcessTable::ListeningSocket>{{501, 42100}, {502, 42101}}));

  const std::string ipv6 =
      kTcpHeader + tcpLine(0, kernelHex(v6({}), 5000), "0A", 601) +                // ::
      tcpLine(1, kernelHex(v6({{15, 1}}), 5001), "0A", 602) +                      // ::1
      tcpLine(2, kernelHex(v6({{10, 0xff}, {11, 0xff}, {12, 127}, {15, 1}}), 5002), "0A", 603) +
      tcpLine(3, kernelHex(v6({{10, 0xff}, {11, 0xff}, {12, 10}, {15, 1}}), 5003), "0A", 604) +
      // An IPv4 address in the IPv6 table has the wrong width and is ignored.
      tcpLine(4, kernelHex(v4(127, 0, 0, 1), 5004), "0A", 605);
  EXPECT_EQ(ProcFsProcessTable::parseNetTcp(ipv6, true),
            (std::vector<ProcFsProcessTable::ListeningSocket>{{601, 5000}, {603, 5002}}));
}

// A small process file system laid out in a temporary folder.
class FakeProcRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("meterly-proc-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "net");
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const fs::path& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << text;
  }
  void addProcess(int pid, int uid, int euid, const std::string& cmdline, const std::string& exe) {
    const fs::path base = std::to_string(pid);
    write(base / "status", "Name:\tx\nUid:\t" + std::to_string(uid) + "\t" +
                               std::to_string(euid) + "\t0\t0\nGid:\t0\t0\t0\t0\n");
    write(base / "cmdline", cmdline);
    if (!exe.empty()) fs::create_symlink(exe, root_ / base / "exe");
  }
  void addFd(int pid, int fd, const std::string& target) {
    fs::create_directories(root_ / std::to_string(pid) / "fd");
    fs::create_symlink(target, root_ / std::to_string(pid) / "fd" / std::to_string(fd));
  }

  fs::path root_;
};

TEST_F(FakeProcRoot, ListsProcessesWithUsersExecutableAndArguments) {
  using namespace std::string_literals;
  addProcess(42, 1000, 1000, "/opt/x/language_server\0--csrf_token\0abc\0"s, "/opt/x/language_server");
  addProcess(7, 0, 0, ""s, "");  // a kernel thread: no command line, no executable
  addProcess(9, 1000, 0, "/usr/bin/sudo\0ls\0"s, "/usr/bin/sudo");
  write("self", "not a process");
  fs::create_directories(root_ / "100");  // vanished: no status any more

  ProcFsProcessTable table(root_.string());
  auto list = table.processes();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].pid, 7);
  EXPECT_TRUE((*list)[0].arguments.empty());
  EXPECT_EQ((*list)[1].pid, 9);
  EXPECT_FALSE((*list)[1].belongsTo(1000));  // set-user-id: the effective user differs
  const ProcessInfo& server = (*list)[2];
  EXPECT_EQ(server.pid, 42);
  EXPECT_TRUE(server.belongsTo(1000));
  EXPECT_EQ(server.executable, "/opt/x/language_server");
  EXPECT_EQ(server.arguments,
            (std::vector<std::string>{"/opt/x/language_server", "--csrf_token", "abc"}));
  EXPECT_EQ(server.commandLine, "/opt/x/language_server --csrf_token abc");

  EXPECT_FALSE(ProcFsProcessTable((root_ / "missing").string()).processes());
}

TEST_F(FakeProcRoot, ListeningPortsFollowTheProcessDescriptorsOnly) {
  addProcess(42, 1000, 1000, "server", "");
  addFd(42, 10, "socket:[900]");   // listens on 127.0.0.1:6001
  addFd(42, 3, "socket:[902]");    // listens on [::]:6003
  addFd(42, 4, "/dev/null");
  addFd(42, 5, "socket:[903]");    // a connection, not listening
  addFd(42, 6, "pipe:[900]");
  addFd(42, 11, "socket:[904]");   // the same port again, over IPv4 any
  write("net/tcp", kTcpHeader + tcpLine(0, kernelHex(v4(127, 0, 0, 1), 6001), "0A", 900) +
                       tcpLine(1, kernelHex(v4(127, 0, 0, 1), 6002), "0A", 901) +
                       tcpLine(2, kernelHex(v4(127, 0, 0, 1), 6004), "01", 903) +
                       tcpLine(3, kernelHex(v4(0, 0, 0, 0), 6001), "0A", 904));
  write("net/tcp6", kTcpHeader + tcpLine(0, kernelHex(v6({}), 6003), "0A", 902));

  ProcFsProcessTable table(root_.string());
  // 6002 listens too, but on a socket another process holds.
  EXPECT_EQ(table.listeningPorts(42), (std::vector<int>{6003, 6001}));
  EXPECT_TRUE(table.listeningPorts(43).empty());
  EXPECT_TRUE(table.listeningPorts(-1).empty());
}

class Socket {
 public:
  Socket(const char* address, bool listen) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &in.sin_addr);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&in), sizeof in), 0);
    if (listen) {
      EXPECT_EQ(::listen(fd_, 1), 0);
    }
    socklen_t size = sizeof in;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&in), &size);
    port_ = ntohs(in.sin_port);
  }
  ~Socket() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

TEST(ProcessTableStartTime, IsTheTwentySecondFieldOfTheStatLine) {
  const std::string tail = " S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 987654321 19 20\n";
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases{
      {"42 (meterly)" + tail, 987654321},
      {"42 (a) b (c) d)" + tail, 987654321},  // the name may hold spaces and parentheses
      {"42 (x" + tail, std::nullopt},         // no end to the name
      {"42 (x) S 1 2 3", std::nullopt},       // too few fields
      {"42 (x) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 -5 19", std::nullopt},
      {"42 (x) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 99999999999999999999999 19",
       std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [stat, start] : cases) {
    EXPECT_EQ(ProcFsProcessTable::parseStartTime(stat), start) << stat;
  }
  // This process has one; the same each time, and a process that is not there has none.
  const ProcFsProcessTable table;
  const auto ours = table.startTime(::getpid());
  ASSERT_TRUE(ours);
  EXPECT_EQ(table.startTime(::getpid()), ours);
  EXPECT_EQ(table.startTime(0), std::nullopt);
  EXPECT_EQ(table.startTime(-1), std::nullopt);
}

TEST(ProcessTableSystem, SeesThisProcessAndItsListeningSockets) {
  const auto& table = ProcessTable::system();
  auto list = table.processes();
  ASSERT_TRUE(list);
  auto self = std::find_if(list->begin(), list->end(),
                           [](const ProcessInfo& p) { return p.pid == ::getpid(); });
  ASSERT_NE(self, list->end());
  EXPECT_TRUE(self->belongsTo(::getuid()));
  EXPECT_EQ(self->executable, fs::canonical("/proc/self/exe").string());
  EXPECT_FALSE(self->arguments.empty());

  Socket loopback("127.0.0.1", true);
  Socket otherLoopback("127.0.0.2", true);  // 127.0.0.1 does not reach it
  Socket bound("127.0.0.1", false);         // bound, not listening
  const auto ports = table.listeningPorts(::getpid());
  EXPECT_NE(std::find(ports.begin(), ports.end(), loopback.port()), ports.end());
  EXPECT_EQ(std::find(ports.begin(), ports.end(), otherLoopback.port()), ports.end());
  EXPECT_EQ(std::find(ports.begin(), ports.end(), bound.port()), ports.end());
}

}  // namespace
}  // namespace meterly
