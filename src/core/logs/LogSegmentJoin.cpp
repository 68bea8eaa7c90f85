#include "core/logs/LogSegmentJoin.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "core/logs/LogPaths.h"

namespace meterly::LogScan {

namespace slp = SessionLogParser;

namespace {

constexpr std::size_t kFingerprint = 256;    // bytes compared at the start and the end
constexpr std::size_t kSmallSegment = 4096;  // records; smaller parses are merged on append

std::string parentName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return {};
  const auto prev = path.find_last_of('/', slash - 1);
  return path.substr(prev == std::string::npos ? 0 : prev + 1,
                     prev == std::string::npos ? slash : slash - prev - 1);
}

// The file-table ids of a piece's names.
std::vector<std::uint32_t> mapNames(CachedFile& file, const slp::NameTable& names) {
  std::vector<std::uint32_t> map(names.size(), 0);
  for (std::uint32_t id = 1; id < names.size(); ++id) map[id] = file.names.intern(names.shared(id));
  return map;
}

void hashEnds(const char* bytes, std::int64_t committed, EventKey& head, EventKey& beforeEnd) {
  const auto n = static_cast<std::size_t>(std::min<std::int64_t>(kFingerprint, committed));
  head = EventKey(std::string_view(bytes, n));
  beforeEnd = EventKey(std::string_view(bytes + committed - static_cast<std::int64_t>(n), n));
}

// Hashes the first bytes of a file and the bytes before `committed` (one read when they are
// close); false after a short read.
bool fingerprint(int fd, std::int64_t committed, EventKey& head, EventKey& beforeEnd) {
  const auto n = static_cast<std::size_t>(std::min<std::int64_t>(kFingerprint, committed));
  char bytes[2 * kFingerprint];
  if (committed <= static_cast<std::int64_t>(sizeof bytes)) {
    if (readAt(fd, bytes, static_cast<std::size_t>(committed), 0) != committed) return false;
    hashEnds(bytes, committed, head, beforeEnd);
    return true;
  }
  if (readAt(fd, bytes, n, 0) != static_cast<std::int64_t>(n) ||
      readAt(fd, bytes + n, n, committed - static_cast<std::int64_t>(n)) != static_cast<std::int64_t>(n)) {
    return false;
  }
  head = EventKey(std::string_view(bytes, n));
  beforeEnd = EventKey(std::string_view(bytes + n, n));
  return true;
}

std::atomic<std::uint64_t> nextVersion{1};

}  // namespace

const ModelPricing* sharedPricing(const std::string* model, Vendor vendor) {
  static std::mutex mutex;
  static auto* prices = new std::map<std::pair<std::uintptr_t, int>, ModelPricing>();  // never freed
  std::lock_guard lock(mutex);
  const auto key = std::make_pair(reinterpret_cast<std::uintptr_t>(model), static_cast<int>(vendor));
  auto it = prices->find(key);
  if (it == prices->end()) {
    it = prices->emplace(key, TokenUsageAnalytics::pricing(
                                  model ? std::optional<std::string_view>(*model) : std::nullopt, vendor))
             .first;
  }
  return &it->second;
}

bool mayOnlyHaveGrown(const CachedFile& cached, const Found& now) {
  return cached.device == now.device && cached.inode == now.inode && now.info.size > cached.size &&
         cached.committed > 0;
}

bool onlyGrew(int fd, const CachedFile& cached, const Found& now) {
  if (!mayOnlyHaveGrown(cached, now)) return false;
  EventKey head, beforeEnd;
  return fingerprint(fd, cached.committed, head, beforeEnd) && head == cached.headHash &&
         beforeEnd == cached.beforeEndHash;
}

void appendSegment(std::vector<slp::Segment>& into, slp::Segment&& segment) {
  if (segment.empty()) return;
  if (!into.empty() && !into.back().released && segment.records.size() < kSmallSegment &&
      into.back().records.size() < kSmallSegment) {
    slp::Segment& back = into.back();
    back.append(segment);
    // Grown by doubling, the segment takes no more parses once it is this large: keep none of
    // its slack.
    if (back.records.size() >= kSmallSegment) back.shrinkToFit();
    return;
  }
  // The parse grew its vectors by doubling; the cache keeps them for long, so not their slack.
  if (segment.records.capacity() > segment.records.size() + segment.records.size() / 4) {
    segment.shrinkToFit();
  }
  // A file's first segment takes no room for others: most files have only one.
  if (into.empty()) into.reserve(1);
  into.push_back(std::move(segment));
}

slp::Segment adoptClaude(CachedFile& file, slp::ClaudeLines& lines, bool copy) {
  const auto map = mapNames(file, lines.names);
  for (auto& r : lines.segment.records) {
    r.model = map[r.model];
    r.project = (r.project != 0 ? map[r.project] : file.dirProject) & slp::Record::kProjectMask;
  }
  if (!copy) return std::move(lines.segment);
  slp::Segment out;
  out.records.assign(lines.segment.records.begin(), lines.segment.records.end());
  out.wideCounts = lines.segment.wideCounts;
  lines.segment.clear();
  return out;
}

void applyCodex(CachedFile& file, CodexState& state, const slp::CodexLines& lines,
                slp::Segment& into) {
  const auto map = mapNames(file, lines.names);
  for (const auto& line : lines.lines) {
    switch (line.kind) {
      case slp::CodexLine::Kind::sessionMeta:
        if (line.project != 0) state.project = map[line.project];
        if (state.model == 0 && line.model != 0) state.model = map[line.model];
        break;
      case slp::CodexLine::Kind::turnContext:
        if (line.model != 0) state.model = map[line.model];
        if (line.effort != 0) state.effort = map[line.effort];
        if (line.project != 0) state.project = map[line.project];
        break;
      case slp::CodexLine::Kind::counter: {
        if (!line.hasInfo) break;
        if (line.contextWindow > 0) state.contextWindow = line.contextWindow;
        if (!line.hasTotals) break;
        const std::int64_t cached = line.totalCached;
        const std::int64_t uncached = std::max<std::int64_t>(slp::satSub(line.totalInput, cached), 0);
        const std::int64_t output = line.totalOutput;
        std::int64_t dIn = slp::satSub(uncached, state.prevUncached);
        std::int64_t dOut = slp::satSub(output, state.prevOutput);
        std::int64_t dCached = slp::satSub(cached, state.prevCached);
        if (dIn < 0 || dOut < 0 || dCached < 0) {
          dIn = uncached;
          dOut = output;
          dCached = cached;
        }
        if (slp::satAdd(slp::satAdd(dIn, dOut), dCached) >= 1) {
          slp::Record r;
          r.date = line.date;
          r.model = state.model;
          r.project = state.project & slp::Record::kProjectMask;
          slp::TurnDetail d;
          d.effort = state.effort;
          d.contextWindow = state.contextWindow;
          if (line.hasLast) {
            d.context = line.lastInput;
            d.cacheRead = line.lastCached;
            d.output = line.lastOutput;
            d.reasoning = line.lastReasoning;
          } else {
            d.context = slp::satAdd(dIn, dCached);
            d.cacheRead = dCached;
            d.output = dOut;
            d.reasoning = 0;
          }
          d.context = std::max<std::int64_t>(d.context, 0);
          d.cacheRead = std::max<std::int64_t>(d.cacheRead, 0);
          d.output = std::max<std::int64_t>(d.output, 0);
          d.reasoning = std::max<std::int64_t>(d.reasoning, 0);
          r.thinking = d.reasoning > 0;
          into.add(r, slp::Counts{dIn, dOut, dCached, 0});
          into.addDetail(d);
        }
        state.prevUncached = uncached;
        state.prevOutput = output;
        state.prevCached = cached;
        break;
      }
    }
  }
  if (lines.limits) state.limits = lines.limits;
}

namespace {

// The cached parse a job's pieces join into: the one resumed from, with what it held before
// the append kept as its growth, or a new one; either way with the file's current signs.
std::shared_ptr<CachedFile> startJoin(LocalTool tool, const Job& job) {
  // An append extends the cached parse in place: the scanner runs one operation at a time,
  // and a failed read drops the entry altogether.
  auto file = job.previous ? job.previous : std::make_shared<CachedFile>();
  file->growth.reset();
  if (job.previous) {
    auto growth = std::make_unique<Growth>();
    growth->from = file->version;
    if (file->tail) growth->formerTail = std::move(file->tail->records);
    growth->newSegment = file->segments.empty() ? 0 : file->segments.size() - 1;
    growth->newIndex = file->segments.empty() ? 0 : file->segments.back().size();
    file->growth = std::move(growth);
  }
  file->tail.reset();
  file->tool = tool;
  file->version = nextVersion++;
  file->rootKey = job.file->rootKey;
  file->mtime = job.file->info.mtime;
  file->size = job.file->info.size;
  file->device = job.file->device;
  file->inode = job.file->inode;
  if (!job.previous) {
    file->setPath(job.file->info.path);
    switch (tool) {
      case LocalTool::claudeCode:
        if (auto name = LogPaths::friendlyProjectName(parentName(job.file->info.path))) {
          file->dirProject = file->names.intern(*name);
        }
        break;
      case LocalTool::codex: file->codex = std::make_unique<CodexPart>(); break;
    }
  }
  return file;
}

// Parses the unterminated last line apart from the committed records (its Codex state does
// not carry on), and works out the file's current limits.
void joinTail(LocalTool tool, CachedFile& file, Piece* tailPiece) {
  slp::Segment tail;
  switch (tool) {
    case LocalTool::claudeCode:
      if (tailPiece && tailPiece->tail) tail = adoptClaude(file, tailPiece->tail->claude);
      break;
    case LocalTool::codex: {
      CodexState tailState = file.codex->state;
      if (tailPiece && tailPiece->tail) applyCodex(file, tailState, tailPiece->tail->codex, tail);
      file.codex->limits = slp::materialize(tailState.limits);
      break;
    }
  }
  if (!tail.empty()) file.tail = std::make_unique<slp::Segment>(std::move(tail));
}

}  // namespace

void join(LocalTool tool, Job& job, Piece* pieces, std::size_t count, bool scratch,
          HeldBytes held) {
  const std::int64_t resumedFrom = job.previous ? job.previous->committed : 0;
  auto file = startJoin(tool, job);
  std::int64_t committed = job.file->info.size;
  Piece* tailPiece = nullptr;
  // Where a line too long to be read starts while no piece so far found its end, or -1; resumed
  // after the known part of such a last line, that line is open from the start.
  std::int64_t openLine = job.previous && job.start > resumedFrom ? resumedFrom : -1;
  for (std::size_t k = 0; k < count; ++k) {
    Piece& p = pieces[k];
    job.failed = job.failed || p.failed;
    job.shortRead = job.shortRead || p.shortRead;
    if (!p.insideLine) openLine = p.openLine;
    switch (tool) {
      case LocalTool::claudeCode:
        appendSegment(file->segments, adoptClaude(*file, p.claude, scratch));
        break;
      case LocalTool::codex: {
        slp::Segment segment;
        applyCodex(*file, file->codex->state, p.codex, segment);
        appendSegment(file->segments, std::move(segment));
        if (!scratch) std::vector<slp::CodexLine>().swap(p.codex.lines);
        break;
      }
    }
    if (p.tailStart >= 0) {
      committed = p.tailStart;
      tailPiece = &p;
    }
  }
  if (count == 0) {
    committed = job.previous ? job.previous->committed : std::max(job.start, std::int64_t{0});
  }
  // A line too long to be read that goes on to the end is the unterminated last line.
  if (openLine >= 0) committed = openLine;
  file->committed = committed;
  file->longTailTo = openLine >= 0 || (tailPiece && tailPiece->tailTooLong) ? job.file->info.size : 0;
  file->renumber();
  joinTail(tool, *file, tailPiece);
  if (job.fd && !job.failed) {
    // Remember the bytes that tell an append from a rewrite, from the buffer when it holds them.
    if (held.data != nullptr && committed <= held.size) {
      hashEnds(held.data, committed, file->headHash, file->beforeEndHash);
    } else if (!fingerprint(job.fd.get(), committed, file->headHash, file->beforeEndHash)) {
      job.shortRead = true;
    }
  }
  job.result = std::move(file);
}

}  // namespace meterly::LogScan
