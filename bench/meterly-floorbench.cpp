// What the machine itself charges for many small logs, without the scanner: a walk that stats
// every entry (a folder per thread at a time), then reading every file found on N threads in the
// scanner's way (a small file whole, a big one in 4 MiB pieces; a file opened by its name in its
// folder, checked with fstat, read with pread and closed); and what a fresh page of memory costs,
// touched one at a time or populated in one call.
//
//   meterly-floorbench FOLDER [THREADS] [ROUNDS]
//
// Prints one JSON object per round: walkMs, readMs (open, fstat, pread, close per piece),
// openCloseMs (the same opens and closes without reading), faultUsPerPage and populateUsPerPage.

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;
#endif

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Folder {
  std::string path;
  std::vector<std::pair<std::string, off_t>> files;  // name, size
};

// Every folder under `root` (itself included), found without threads.
void listFolders(const std::string& root, std::vector<Folder>& out) {
  DIR* dir = opendir(root.c_str());
  if (!dir) return;
  out.push_back({root, {}});
  std::vector<std::string> subs;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    if (e->d_type == DT_DIR) subs.push_back(root + "/" + e->d_name);
  }
  closedir(dir);
  for (const auto& sub : subs) listFolders(sub, out);
}

// Runs `work(i, thread)` for i in [0, count) on `threads` threads, each taking the next one.
template <typename Work>
void onThreads(std::size_t count, int threads, Work work) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> team;
  for (int t = 0; t < threads; ++t) {
    team.emplace_back([&, t] {
      for (std::size_t i; (i = next++) < count;) work(i, t);
    });
  }
  for (auto& t : team) t.join();
}

// A part of a file read by one thread: a whole small file, or 4 MiB of a big one.
struct Piece {
  const Folder* folder;
  const std::string* name;
  off_t begin, end;
};
constexpr off_t kPiece = 4 << 20;

// Microseconds per 4 KiB page: touched one by one, and populated by one madvise call.
std::pair<double, double> pageCosts() {
  constexpr std::size_t pages = 8192, page = 4096;
  double touch = 0, populate = 0;
  for (int way = 0; way < 2; ++way) {
    void* mapped = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return {0, 0};
    auto* bytes = static_cast<char*>(mapped);
    madvise(bytes, pages * page, MADV_NOHUGEPAGE);
    const auto start = Clock::now();
    if (way == 0) {
      for (std::size_t i = 0; i < pages; ++i) bytes[i * page] = 1;
      touch = msSince(start) * 1000 / pages;
    } else {
      const bool done = madvise(bytes, pages * page, MADV_POPULATE_WRITE) == 0;
      populate = done ? msSince(start) * 1000 / pages : -1;
    }
    munmap(bytes, pages * page);
  }
  return {touch, populate};
}

// Lists the regular files of every folder, a folder per thread at a time, statting each entry.
void walk(std::vector<Folder>& folders, int threads) {
  onThreads(folders.size(), threads, [&](std::size_t i, int) {
    Folder& folder = folders[i];
    const int fd = open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir) return;
    while (dirent* e = readdir(dir)) {
      struct stat st {};
      if (e->d_name[0] == '.' || fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISREG(st.st_mode)) folder.files.emplace_back(e->d_name, st.st_size);
    }
    closedir(dir);
  });
}

// The pieces of every file found; `files` receives their number.
std::vector<Piece> piecesOf(const std::vector<Folder>& folders, long& files) {
  std::vector<Piece> pieces;
  files = 0;
  for (const auto& folder : folders) {
    for (const auto& [name, size] : folder.files) {
      ++files;
      for (off_t at = 0; at == 0 || at < size; at += kPiece) {
        pieces.push_back({&folder, &name, at, std::min(size, at + kPiece)});
      }
    }
  }
  return pieces;
}

// Opens (and with `read`, fstats and reads) every piece on `threads` threads, each into its own
// buffer; each thread keeps the folder of its last piece open to open a file by its name there.
// Adds the bytes read to `bytes`.
void readPieces(const std::vector<Piece>& pieces, int threads, bool read,
                std::vector<std::vector<char>>& buffers, std::atomic<long long>& bytes) {
  struct Open {
    const Folder* folder = nullptr;
    int fd = -1;
  };
  std::vector<Open> open(static_cast<std::size_t>(threads));
  onThreads(pieces.size(), threads, [&](std::size_t i, int t) {
    Open& current = open[static_cast<std::size_t>(t)];
    const Piece& p = pieces[i];
    if (current.folder != p.folder) {
      if (current.fd >= 0) close(current.fd);
      current = {p.folder, ::open(p.folder->path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    }
    const int fd = openat(current.fd, p.name->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    if (read) {
      std::vector<char>& buffer = buffers[static_cast<std::size_t>(t)];
      struct stat st {};
      fstat(fd, &st);
      for (off_t offset = p.begin; offset < p.end;) {
        const ssize_t n = pread(fd, buffer.data(), static_cast<std::size_t>(p.end - offset), offset);
        if (n <= 0) break;
        offset += n;
        bytes += n;
      }
    }
    close(fd);
  });
  for (const Open& o : open) {
    if (o.fd >= 0) close(o.fd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [THREADS] [ROUNDS]\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  const int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 8;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

  for (int round = 0; round < rounds; ++round) {
    std::vector<Folder> folders;
    listFolders(root, folders);

    auto start = Clock::now();
    walk(folders, threads);
    const double walkMs = msSince(start);

    long files = 0;
    const std::vector<Piece> pieces = piecesOf(folders, files);
    std::atomic<long long> bytes{0};
    // Each thread reads into its own buffer, touched before the clock starts.
    std::vector<std::vector<char>> buffers(static_cast<std::size_t>(threads), std::vector<char>(kPiece, 1));
    start = Clock::now();
    readPieces(pieces, threads, true, buffers, bytes);
    const double readMs = msSince(start);
    start = Clock::now();
    readPieces(pieces, threads, false, buffers, bytes);
    const double openCloseMs = msSince(start);

    const auto [touch, populate] = pageCosts();
    std::printf("{\"folder\": \"%s\", \"threads\": %d, \"files\": %ld, \"bytes\": %lld, \"walkMs\": %.1f, "
                "\"readMs\": %.1f, \"openCloseMs\": %.1f, \"faultUsPerPage\": %.2f, \"populateUsPerPage\": %.2f}\n",
                root.c_str(), threads, files, bytes.load(), walkMs, readMs, openCloseMs, touch, populate);
  }
  return 0;
}
