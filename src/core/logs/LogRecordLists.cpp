/*
 * Turns cached records into the usage events and diagnostic turns that the scanner hands out. The
 * parallel lists cut every segment into runs of at most kSpan records, each run knowing where its
 * first item lands in the output. They size the output once, then let the team fill the runs
 * independently, so the result keeps file order then line order whatever order the threads run in.
 * eventList takes released segments as key-only events, turnList leaves them out, and
 * appendRecords builds both for one file without threads.
 */
#include "core/logs/LogRecordLists.h"

#include <algorithm>

#include "core/util/ThreadTeam.h"
#include "platform/MemoryAdvice.h"

namespace meterly::LogScan {

namespace {

constexpr std::size_t kSpan = 8192;  // records per unit of work when building lists

// A run of records of one segment and where its items go in a gathered list.
struct Span {
  const CachedFile* file;
  const slp::Segment* segment;
  // begin and end are record numbers within the segment; out is where the item of record begin
  // goes in the gathered list.
  std::size_t begin, end, out;
};

// Released segments lie before the caller's window: left out, unless `released` is true.
std::vector<Span> spansOf(const Files& files, std::size_t& total, bool released) {
  std::vector<Span> spans;
  total = 0;
  for (const auto& f : files) {
    f->forEachSegment([&](const slp::Segment& s) {
      if (s.released && !released) return;
      // A segment of 20000 records after 100 earlier ones gives runs [0,8192), [8192,16384) and
      // [16384,20000), with out 100, 8292 and 16484.
      for (std::size_t b = 0; b < s.size(); b += kSpan) {
        const std::size_t e = std::min(s.size(), b + kSpan);
        spans.push_back(Span{f.get(), &s, b, e, total});
        total += e - b;
      }
    });
  }
  return spans;
}

// Makes the item of every record of the spans on the team's threads, each in its place.
template <typename Item, typename Make>
std::vector<Item> listOf(const Files& files, bool released, ThreadTeam& team, Make make) {
  std::size_t total = 0;
  const auto spans = spansOf(files, total, released);
  std::vector<Item> out;
  out.reserve(total);
  // Reserving first makes data() the buffer that resize then fills within capacity without moving
  // it, so the pointer handed over stays that of the final list.
  MemoryAdvice::touchWithHugePages(out.data(), total * sizeof(Item), [&] { out.resize(total); });
  // Each run writes only its own range of out, so no two threads share an element.
  team.run(spans.size(), [&](std::size_t i, unsigned) {
    const Span& sp = spans[i];
    for (std::size_t k = sp.begin; k < sp.end; ++k) out[sp.out + k - sp.begin] = make(*sp.file, *sp.segment, k);
  });
  return out;
}

}  // namespace

UsageEvent toEvent(const CachedFile& file, const slp::Segment& s, std::size_t i) {
  if (s.released) {
    // Let go before the list's window: only its key can still matter.
    return UsageEvent(Date(s.releasedLatest), TokenTally{},
                      s.hasKey(i) ? std::optional<EventKey>(s.key(i)) : std::nullopt);
  }
  const slp::Record& r = s.records[i];
  const slp::Counts c = s.counts(r);
  return UsageEvent(
      Date(r.date), TokenTally{c.input, c.output, c.cacheRead, c.cacheWrite, 1},
      r.hasKey() ? std::optional<EventKey>(r.key()) : std::nullopt,
      r.model != 0 ? std::optional<SharedName>(file.sharedName(r.model)) : std::nullopt);
}

DiagnosticTurn toTurn(const CachedFile& file, const slp::Segment& seg, std::size_t i) {
  const slp::Record& r = seg.records[i];
  DiagnosticTurn t;
  t.date = Date(r.date);
  if (r.hasKey()) t.key = r.key();
  t.sessionID = std::string(file.sessionID());
  t.projectName = file.names.optionalText(r.project);
  t.model = file.names.optionalText(r.model);
  switch (file.tool) {
    case LocalTool::claudeCode: {
      const slp::Counts c = seg.counts(r);
      // Claude Code's context is input plus cache read plus cache write, added with saturation:
      // 100, 2000 and 50 give 2150.
      t.contextTokens = slp::satAdd(slp::satAdd(c.input, c.cacheRead), c.cacheWrite);
      t.cacheReadTokens = c.cacheRead;
      t.outputTokens = c.output;
      t.reasoningTokens = 0;
      break;
    }
    case LocalTool::codex: {
      // Codex records carry one detail each, read by the same index; a contextWindow of 0 means
      // absent, so it is set only when positive.
      const slp::TurnDetail d = seg.detail(i);
      t.effort = file.names.optionalText(d.effort);
      t.contextTokens = d.context;
      t.cacheReadTokens = d.cacheRead;
      t.outputTokens = d.output;
      t.reasoningTokens = d.reasoning;
      if (d.contextWindow > 0) t.contextWindow = d.contextWindow;
      break;
    }
  }
  t.hasThinking = r.thinking;
  return t;
}

void appendRecords(const CachedFile& file, std::vector<UsageEvent>& events,
                   std::vector<DiagnosticTurn>& turns) {
  const std::size_t n = file.recordCount();
  events.reserve(events.size() + n);
  turns.reserve(turns.size() + n);
  file.forEachSegment([&](const slp::Segment& s) {
    for (std::size_t i = 0; i < s.records.size(); ++i) {
      events.push_back(toEvent(file, s, i));
      turns.push_back(toTurn(file, s, i));
    }
  });
}

std::vector<UsageEvent> eventList(const Files& files, ThreadTeam& team) {
  return listOf<UsageEvent>(files, true, team, [](const CachedFile& f, const slp::Segment& s, std::size_t i) {
    return toEvent(f, s, i);
  });
}

std::vector<DiagnosticTurn> turnList(const Files& files, ThreadTeam& team) {
  return listOf<DiagnosticTurn>(files, false, team, [](const CachedFile& f, const slp::Segment& s, std::size_t i) {
    return toTurn(f, s, i);
  });
}

}  // namespace meterly::LogScan
