#include "core/logs/LogBatchRead.h"

#include <fcntl.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>

#include "base/UniqueFd.h"
#include "core/logs/LogChunkReader.h"
#include "core/logs/LogSegmentJoin.h"

namespace meterly::LogScan {

namespace {

// A run of whole small files holds up to this many bytes, so that opening, reading and joining
// many small logs costs one work item, not one each.
constexpr std::int64_t kRunBytes = 1 << 20;

// A work item: a piece of a large file, or a run of whole small files.
struct Item {
  std::size_t first;
  std::size_t count;  // 0: the piece `first`
};

// The files of a batch, the pieces of the large ones, and the work items.
struct BatchPlan {
  explicit BatchPlan(std::size_t files) : jobs(files) {}
  std::vector<Job> jobs;
  std::vector<Piece> pieces;
  std::vector<Item> items;
  std::int64_t bytes = 0;  // to be read
};

// Resumes the job after its previous parse when the file only grew since; a file that can no
// longer be opened fails the job.
void resumeWhereGrown(LocalTool tool, Job& job, const std::shared_ptr<CachedFile>& previous) {
  if (!previous || previous->tool != tool || !mayOnlyHaveGrown(*previous, *job.file)) return;
  const UniqueFd fd = openLog(job.file->info.path, job.file->device, job.file->inode);
  if (!fd) {
    job.failed = true;
    return;
  }
  if (onlyGrew(fd.get(), *previous, *job.file)) {
    job.previous = previous;
    job.start = std::max(previous->committed, previous->longTailTo);
  }
}

// Splits the files that need more than one piece, and makes the work items: each piece of a
// large file, then runs of whole small files.
BatchPlan planBatch(LocalTool tool, const std::vector<ParseInput>& input, std::int64_t chunk) {
  BatchPlan plan(input.size());
  std::size_t pieceCount = 0;
  for (std::size_t j = 0; j < input.size(); ++j) {
    Job& job = plan.jobs[j];
    job.file = input[j].file;
    resumeWhereGrown(tool, job, input[j].cached);
    if (job.failed) continue;
    const std::int64_t size = job.file->info.size;
    if (job.start < size) job.pieceCount = static_cast<std::size_t>((size - job.start + chunk - 1) / chunk);
    if (job.pieceCount > 1) {
      job.firstPiece = pieceCount;
      job.remaining = job.pieceCount;
      pieceCount += job.pieceCount;
    }
    plan.bytes += std::max<std::int64_t>(size - job.start, 0);
  }
  plan.pieces.resize(pieceCount);
  plan.items.reserve(pieceCount + 1);
  for (std::size_t i = 0; i < pieceCount; ++i) plan.items.push_back({i, 0});
  std::int64_t runBytes = 0;
  for (std::size_t j = 0; j < plan.jobs.size(); ++j) {
    Job& job = plan.jobs[j];
    if (job.failed) continue;
    if (job.pieceCount > 1) {
      for (std::size_t k = 0; k < job.pieceCount; ++k) {
        Piece& p = plan.pieces[job.firstPiece + k];
        p.job = j;
        p.begin = job.start + static_cast<std::int64_t>(k) * chunk;
        p.end = std::min(job.file->info.size, p.begin + chunk);
      }
      continue;
    }
    const std::int64_t size = job.file->info.size - job.start;
    auto& items = plan.items;
    if (items.empty() || items.back().count == 0 || runBytes + size > kRunBytes) {
      items.push_back({j, 0});
      runBytes = 0;
    }
    // A run covers the jobs from `first` on; it skips the ones read in pieces.
    items.back().count = j - items.back().first + 1;
    runBytes += size;
  }
  return plan;
}

// The folder of the files of a run, open while the run's files in it are read: a file is then
// opened by its name in the folder, without looking up its whole path again.
struct Folder {
  std::string_view path;
  UniqueFd fd;
  int at(const std::string& file) {
    const auto slash = file.find_last_of('/');
    const std::string_view folder = std::string_view(file).substr(0, slash == std::string::npos ? 0 : slash);
    if (!fd || folder != path) {
      path = folder;
      fd.reset(open(std::string(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    return fd.get();
  }
};

// Runs the work items of a plan. A file is opened by the thread that reads it (the first of its
// pieces to start opens it for all), and closed once joined: a scan of many files holds few
// descriptors at a time.
class BatchRun {
 public:
  BatchRun(LocalTool tool, BatchPlan& plan, std::size_t maxLine, ScanThreads& threads)
      : tool_(tool), plan_(plan), maxLine_(maxLine), threads_(threads), opened_(plan.jobs.size()) {}

  // Reads and parses on all threads; a single item (an append) stays on the calling thread,
  // whose scratch is kept.
  void run() {
    const std::size_t count = plan_.items.size();
    if (count == 1) {
      runItem(0, 0);
    } else if (count > 0) {
      threads_.team().run(count, [this](std::size_t i, unsigned slot) { runItem(i, slot); });
    }
    threads_.releaseLongParsers();
  }

 private:
  void runItem(std::size_t i, unsigned slot) {
    const Item& item = plan_.items[i];
    if (item.count == 0) {
      runPiece(plan_.pieces[item.first], slot);
      return;
    }
    Folder folder;
    for (std::size_t j = item.first; j < item.first + item.count; ++j) {
      Job& job = plan_.jobs[j];
      if (!job.failed && job.pieceCount <= 1) readWhole(job, slot, folder);
    }
  }

  // Reads one piece of a large file; the last of its pieces to be read joins them.
  void runPiece(Piece& p, unsigned slot) {
    Job& job = plan_.jobs[p.job];
    std::call_once(opened_[p.job], [&job] {
      job.fd = openLog(job.file->info.path, job.file->device, job.file->inode);
      if (!job.fd) job.failed = true;
    });
    if (!job.fd) {
      p.failed = true;
    } else {
      readPiece(tool_, job.fd.get(), job.file->info.size, maxLine_, p, threads_.state(slot));
    }
    if (job.remaining.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      if (job.fd) join(tool_, job, &plan_.pieces[job.firstPiece], job.pieceCount);
      job.fd.reset();
    }
  }

  // Reads, parses and joins one small file on a thread, with the thread's scratch.
  void readWhole(Job& job, unsigned slot, Folder& folder) {
    const std::string& path = job.file->info.path;
    const auto slash = path.find_last_of('/');
    const int at = slash == std::string::npos || slash == 0 ? -1 : folder.at(path);
    job.fd = at >= 0 ? openLogAt(at, path.c_str() + slash + 1, job.file->device, job.file->inode)
                     : openLog(path, job.file->device, job.file->inode);
    if (!job.fd) {
      job.failed = true;
      return;
    }
    ThreadState& ts = threads_.state(slot);
    Piece& p = ts.small;
    p.reset();
    if (job.pieceCount == 0) {
      join(tool_, job, nullptr, 0, true);
    } else {
      p.begin = job.start;
      p.end = job.file->info.size;
      readPiece(tool_, job.fd.get(), job.file->info.size, maxLine_, p, ts);
      HeldBytes held;
      if (p.heldFrom == 0) held = {ts.buffer.data, p.heldTo};
      join(tool_, job, &p, 1, true, held);
    }
    job.fd.reset();
  }

  LocalTool tool_;
  BatchPlan& plan_;
  std::size_t maxLine_;
  ScanThreads& threads_;
  std::vector<std::once_flag> opened_;
};

// Hands each file's new parse to its input; a file that failed has none.
void collectBatch(BatchPlan& plan, std::vector<ParseInput>& input) {
  for (std::size_t j = 0; j < plan.jobs.size(); ++j) {
    Job& job = plan.jobs[j];
    input[j].cached = job.failed ? nullptr : job.result;
    // A file that shrank while we read it is used this time but not kept: it is read again.
    if (job.shortRead && input[j].cached) input[j].cached->size = -1;
  }
}

}  // namespace

std::int64_t readBatch(LocalTool tool, std::vector<ParseInput>& input, const ReadLimits& limits,
                       ScanThreads& threads) {
  const auto chunk = static_cast<std::int64_t>(std::max<std::size_t>(limits.chunkBytes, 4096));
  BatchPlan plan = planBatch(tool, input, chunk);
  BatchRun(tool, plan, limits.maxLineBytes, threads).run();
  collectBatch(plan, input);
  return plan.bytes;
}

}  // namespace meterly::LogScan
