/*
 * Turns single JSONL log lines into compact values. Each line is checked for padding and parsed by
 * a simdjson DOM parser, with a second parser for lines over kLongLine. Only the needed members
 * are read, one pass per object, through firstMembers. Claude Code assistant lines become Records
 * added to a Segment. Codex session_meta, turn_context and token_count lines become CodexLines,
 * and the latest usable rate-limit object is kept as minified JSON for materialize to expand
 * later. Texts are stored as NameTable ids and cleaned first when they are not plain printable
 * ASCII.
 */
#include "core/logs/LogLineExtractor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "base/OutsideText.h"
#include "base/Whitespace.h"
#include "core/logs/CodexRateLimits.h"
#include "core/logs/LogLineStats.h"
#include "core/logs/NeedleSet.h"
#include "core/util/DateUtil.h"
#include "core/util/LooseJson.h"

namespace meterly::SessionLogParser {

namespace {

namespace dom = simdjson::dom;

// The loose readers on simdjson values: a text as is, a number or a boolean as its plain text.
bool looseText(dom::element value, std::string_view& out, std::string& scratch) {
  switch (value.type()) {
    case dom::element_type::STRING:
      return !value.get_string().get(out);
    case dom::element_type::INT64:
      // A number is spelled into the caller's scratch, so the returned view stays valid only while
      // that string is unchanged. Booleans point at the literals "1" and "0" and need no scratch.
      scratch = std::to_string(value.get_int64().value_unsafe());
      out = scratch;
      return true;
    case dom::element_type::UINT64:
      scratch = std::to_string(value.get_uint64().value_unsafe());
      out = scratch;
      return true;
    case dom::element_type::DOUBLE:
      // The double is spelled the way nlohmann::json writes it, for example 1.5 gives "1.5".
      scratch = nlohmann::json(value.get_double().value_unsafe()).dump();
      out = scratch;
      return true;
    case dom::element_type::BOOL:
      out = value.get_bool().value_unsafe() ? "1" : "0";
      return true;
    default:
      return false;
  }
}

std::optional<double> looseNumber(dom::element value) {
  switch (value.type()) {
    case dom::element_type::INT64:
      return static_cast<double>(value.get_int64().value_unsafe());
    case dom::element_type::UINT64:
      return static_cast<double>(value.get_uint64().value_unsafe());
    case dom::element_type::DOUBLE: {
      const double d = value.get_double().value_unsafe();
      // A non-finite double reads as no number at all, so it never turns into a count.
      return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    case dom::element_type::BOOL:
      return value.get_bool().value_unsafe() ? 1.0 : 0.0;
    case dom::element_type::STRING:
      return textNumber(value.get_string().value_unsafe());
    default:
      return std::nullopt;
  }
}


// The first members of an object with the given names, in one pass.
template <std::size_t N>
void firstMembers(dom::object object, const std::string_view (&names)[N],
                  std::optional<dom::element> (&out)[N]) {
  // Only the first occurrence of each name is kept, so {"type":"a","type":"b"} reads type as "a".
  // The rate-limit test uses lastMember instead, because the general reader keeps the last one.
  for (auto [k, v] : object) {
    for (std::size_t i = 0; i < N; ++i) {
      if (k == names[i]) {
        if (!out[i]) out[i] = v;
        break;
      }
    }
  }
}

std::optional<dom::object> asObject(const std::optional<dom::element>& value) {
  dom::object object;
  // get_object reports an error code that is nonzero for a non-object, so any other type reads as
  // absent.
  if (!value || value->get_object().get(object)) return std::nullopt;
  return object;
}

std::optional<std::string_view> asText(const std::optional<dom::element>& value, std::string& scratch) {
  std::string_view s;
  if (value && looseText(*value, s, scratch)) return s;
  return std::nullopt;
}

// Unlike asText, only a real JSON string qualifies. Timestamps are read this way, so a number is
// never taken as a date.
std::optional<std::string_view> asString(const std::optional<dom::element>& value) {
  if (value && value->type() == dom::element_type::STRING) return value->get_string().value_unsafe();
  return std::nullopt;
}

// An absent member counts as 0, the same as a line that logs no such count.
std::int64_t asCount(const std::optional<dom::element>& value) {
  return value ? countOf(looseNumber(*value)) : 0;
}

// Names from the logs are shown (model rows, tooltips, reports), so they are cleaned as they
// enter, like any outside text; real names are plain printable ASCII and pass untouched.
std::uint32_t internShown(NameTable& names, std::string_view text) {
  const bool plain = std::all_of(text.begin(), text.end(),
                                 [](char c) { return c >= 0x20 && c < 0x7f; });
  // Any byte outside 0x20..0x7e, UTF-8 included, sends the whole text through cleanOutsideText
  // before interning.
  return plain ? names.intern(text) : names.intern(cleanOutsideText(text));
}

std::uint32_t internTrimmed(NameTable& names, std::string_view text) {
  const std::string_view t = trimWhitespaceView(text);
  // Blank or all-whitespace text gives id 0, the same id as an absent field, so the two cannot be
  // told apart later.
  return t.empty() ? 0 : internShown(names, t);
}

std::uint32_t internLastComponent(NameTable& names, std::string_view path) {
  const auto component = lastPathComponent(path);
  return component ? internShown(names, *component) : 0;
}

// Only ASCII A–Z is folded and `lower` must already be lowercase, so "Thinking" matches "thinking"
// but the reverse call would not.
bool equalsLowerAscii(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool isThinkingType(std::string_view type) {
  return equalsLowerAscii(type, "thinking") || equalsLowerAscii(type, "redacted_thinking");
}

// What the general JSON reader (materialize) would make of a rate-limit object once written out
// as compact text: that reader keeps the last of repeated names, reads counts loosely and refuses
// documents that nest 130 levels or more.
std::optional<dom::element> lastMember(dom::element object, std::string_view name) {
  dom::object members;
  if (object.get_object().get(members)) return std::nullopt;
  std::optional<dom::element> found;
  // No early exit: each match overwrites `found`, so the last duplicate wins, as in the general
  // reader. A non-object gives nothing.
  for (auto [k, v] : members) {
    if (k == name) found = v;
  }
  return found;
}

bool nestsTooDeep(dom::element value, int levelsLeft) {
  // The test comes before the type switch, so any value reached with no levels left counts as too
  // deep, scalar or not. Starting from 129 with the root at level 1, a value at level 130 fails.
  if (levelsLeft <= 0) return true;
  switch (value.type()) {
    case dom::element_type::ARRAY:
      for (dom::element e : dom::array(value.get_array().value_unsafe())) {
        if (nestsTooDeep(e, levelsLeft - 1)) return true;
      }
      return false;
    case dom::element_type::OBJECT:
      for (auto [k, v] : dom::object(value.get_object().value_unsafe())) {
        if (nestsTooDeep(v, levelsLeft - 1)) return true;
      }
      return false;
    default:
      return false;
  }
}

// Matches looseNumber's acceptance for each type, except that text counts when textToDouble
// accepts it. This decides whether "used" would be read as a number.
bool readsAsNumber(dom::element value) {
  switch (value.type()) {
    case dom::element_type::INT64:
    case dom::element_type::UINT64:
    case dom::element_type::BOOL:
      return true;
    case dom::element_type::DOUBLE:
      return std::isfinite(value.get_double().value_unsafe());
    case dom::element_type::STRING:
      return textToDouble(value.get_string().value_unsafe()).has_value();
    default:
      return false;
  }
}

// Whether a logged rate-limit object has a usable window (CodexRateLimits::kWindowNames), one
// that materialize turns into a quota window: the one test of that rule on the hot path.
bool hasUsableWindow(dom::element rateLimits) {
  // The depth test runs first, so an object the general reader would refuse is never kept, however
  // usable its windows look.
  if (nestsTooDeep(rateLimits, 129)) return false;
  for (const char* name : CodexRateLimits::kWindowNames) {
    const auto window = lastMember(rateLimits, name);
    if (!window || window->type() != dom::element_type::OBJECT) continue;
    const auto used = lastMember(*window, CodexRateLimits::kUsedKey);
    // One window whose last "used" member reads as a number is enough. A window that is not an
    // object or has no such member is passed over.
    if (used && readsAsNumber(*used)) return true;
  }
  return false;
}

// Whether a content array marks a thinking turn: all its blocks are objects and one has a
// thinking "type".
bool hasThinkingBlock(dom::element content) {
  bool thinking = false;
  for (dom::element block : dom::array(content.get_array().value_unsafe())) {
    // This check runs even after a thinking block was found, so any non-object anywhere makes the
    // whole array false. For example, [thinking object, "text"] gives false.
    if (block.type() != dom::element_type::OBJECT) return false;
    if (thinking) continue;
    static constexpr std::string_view kBlock[] = {"type"};
    std::optional<dom::element> type[1];
    firstMembers(block.get_object().value_unsafe(), kBlock, type);
    if (auto t = asString(type[0])) thinking = isThinkingType(*t);
  }
  return thinking;
}

// Reads the "info" object of a Codex token count.
void readCounterInfo(dom::object info, CodexLine& l) {
  l.hasInfo = true;
  static constexpr std::string_view kInfo[] = {"model_context_window", "total_token_usage",
                                               "last_token_usage"};
  std::optional<dom::element> parts[std::size(kInfo)];
  firstMembers(info, kInfo, parts);
  std::optional<double> window;
  if (parts[0]) window = looseNumber(*parts[0]);
  // A missing, non-numeric, zero or negative window leaves 0, which is why above 0 means logged.
  l.contextWindow = window && *window > 0 ? countOf(window) : 0;
  static constexpr std::string_view kTokens[] = {"input_tokens", "cached_input_tokens",
                                                 "output_tokens", "reasoning_output_tokens"};
  if (const auto total = asObject(parts[1])) {
    std::optional<dom::element> t[std::size(kTokens)];
    firstMembers(*total, kTokens, t);
    // Set whenever total_token_usage is an object, even when none of its token members are
    // present; those then read as 0.
    l.hasTotals = true;
    l.totalInput = asCount(t[0]);
    l.totalCached = asCount(t[1]);
    l.totalOutput = asCount(t[2]);
  }
  if (const auto last = asObject(parts[2])) {
    std::optional<dom::element> t[std::size(kTokens)];
    firstMembers(*last, kTokens, t);
    l.hasLast = true;
    l.lastInput = asCount(t[0]);
    l.lastCached = asCount(t[1]);
    l.lastOutput = asCount(t[2]);
    l.lastReasoning = asCount(t[3]);
  }
}

// One count for the whole process, shared by every Extractor on every thread. Relaxed ordering is
// enough for a tally that nothing synchronizes on.
std::atomic<std::size_t> unpaddedRefused{0};

// Whether `capacity` readable bytes hold a line of `length` bytes and simdjson's padding after
// it. Every caller pads its buffers, so a line without that room is a fault of the caller: it
// is refused unread, and stops the program in the builds made to find faults.
bool paddedAfter(std::size_t length, std::size_t capacity) {
  // capacity >= length is tested first so that capacity - length cannot wrap. For example, length
  // 100 with capacity 80 fails there instead of yielding a huge difference.
  if (capacity >= length && capacity - length >= kLinePadding) [[likely]] return true;
  unpaddedRefused.fetch_add(1, std::memory_order_relaxed);
  if constexpr (kStopOnUnpaddedLine) {
    std::fprintf(stderr,
                 "meterly: a log line of %zu bytes was handed over without its %zu bytes of "
                 "padding\n",
                 length, kLinePadding);
    std::abort();
  }
  return false;
}

}  // namespace

Extractor::Extractor() {
  // Room for every line the shared parser takes; memory is touched only as lines need it.
  const auto error = parser_.allocate(kLongLine);
  (void)error;  // without room now the parser allocates on first use
}

dom::parser* Extractor::parserFor(std::size_t length) {
  // Lines up to kLongLine reuse the kept parser. A longer line creates longParser_ on first need,
  // and it stays until releaseLongParser.
  if (length <= kLongLine) return &parser_;
  if (!longParser_) longParser_ = std::make_unique<dom::parser>();
  return longParser_.get();
}

bool Extractor::claude(const char* text, std::size_t length, std::size_t capacity,
                       ClaudeLines& out) {
  if (!paddedAfter(length, capacity)) return false;
  // Only a line holding "assistant" (or an escape that could spell it) can be used.
  if (assistantMarks().find(text, text + length) == text + length) return false;
  dom::element doc;
  // The final false stops simdjson from copying the line into a padded buffer of its own; it reads
  // in place, which is what paddedAfter checked. Any parse error drops the line.
  if (parserFor(length)->parse(reinterpret_cast<const std::uint8_t*>(text), length, false).get(doc)) {
    return false;
  }
  static constexpr std::string_view kLine[] = {"type", "message", "timestamp", "requestId", "cwd"};
  std::optional<dom::element> line[std::size(kLine)];
  const auto top = asObject(doc);
  if (!top) return false;
  firstMembers(*top, kLine, line);
  // Up to three loosely read texts must stay alive at once. s1 is reused only after the view taken
  // from it earlier is no longer needed.
  std::string s1, s2, s3;
  // A missing or non-text type compares unequal, and so does a number, because only the text
  // "assistant" matches.
  if (asText(line[0], s1) != "assistant") return false;
  const auto message = asObject(line[1]);
  if (!message) return false;
  static constexpr std::string_view kMessage[] = {"usage", "id", "model", "content"};
  std::optional<dom::element> fields[std::size(kMessage)];
  firstMembers(*message, kMessage, fields);
  const auto usage = asObject(fields[0]);
  if (!usage) return false;
  const auto timestamp = asString(line[2]);
  if (!timestamp) return false;
  // A line whose timestamp is not a string or not ISO is dropped whole, even when it carries
  // usage.
  const auto date = DateUtil::parseISO(*timestamp);
  if (!date) return false;
  static constexpr std::string_view kUsage[] = {"input_tokens", "output_tokens",
                                                "cache_read_input_tokens",
                                                "cache_creation_input_tokens"};
  std::optional<dom::element> counts[std::size(kUsage)];
  firstMembers(*usage, kUsage, counts);
  Segment& seg = out.segment;
  Record r;
  r.date = date->seconds;
  const Counts c{asCount(counts[0]), asCount(counts[1]), asCount(counts[2]), asCount(counts[3])};
  // The key text is the message id, a colon, then the request id if any. For example, "m1" with
  // requestId "r9" gives "m1:r9", and without a request it gives "m1:". Without an id, setKey is
  // not called.
  if (auto id = asText(fields[1], s1)) {
    scratch_.assign(*id);
    scratch_ += ':';
    if (auto request = asText(line[3], s2)) scratch_ += *request;
    r.setKey(EventKey(scratch_));
  }
  if (auto model = asText(fields[2], s3)) r.model = internTrimmed(out.names, *model);
  if (fields[3] && fields[3]->type() == dom::element_type::ARRAY) {
    r.thinking = hasThinkingBlock(*fields[3]);
  }
  if (auto cwd = asText(line[4], s1)) r.project = internLastComponent(out.names, *cwd) & Record::kProjectMask;
  seg.add(r, c);
  return true;
}

bool Extractor::codex(const char* text, std::size_t length, std::size_t capacity,
                      CodexLines& out) {
  if (!paddedAfter(length, capacity)) return false;
  dom::element doc;
  if (parserFor(length)->parse(reinterpret_cast<const std::uint8_t*>(text), length, false).get(doc)) {
    return false;
  }
  const auto top = asObject(doc);
  if (!top) return false;
  static constexpr std::string_view kLine[] = {"type", "payload", "timestamp"};
  std::optional<dom::element> line[std::size(kLine)];
  firstMembers(*top, kLine, line);
  std::string s1, s2, s3, s4;
  const auto lineType = asText(line[0], s1);
  // The payload must be an object before any kind is chosen, so even a session_meta line without
  // one is dropped.
  const auto payload = asObject(line[1]);
  if (!payload) return false;
  static constexpr std::string_view kPayload[] = {"type", "info", "rate_limits", "cwd", "model",
                                                  "effort", "reasoning_effort"};
  std::optional<dom::element> fields[std::size(kPayload)];
  firstMembers(*payload, kPayload, fields);
  CodexLine l;
  // Meta and context lines need no date and are kept even when they name neither model nor cwd.
  if (lineType == "session_meta" || lineType == "turn_context") {
    l.kind = lineType == "session_meta" ? CodexLine::Kind::sessionMeta : CodexLine::Kind::turnContext;
    if (auto cwd = asText(fields[3], s2)) l.project = internLastComponent(out.names, *cwd);
    if (auto model = asText(fields[4], s3)) l.model = internTrimmed(out.names, *model);
    if (l.kind == CodexLine::Kind::turnContext) {
      auto effort = asText(fields[5], s4);
      // "reasoning_effort" is consulted only when "effort" is absent or not readable as text. s4
      // can be shared because the first view is then unused.
      if (!effort) effort = asText(fields[6], s4);
      if (effort) l.effort = internTrimmed(out.names, *effort);
    }
    out.lines.push_back(l);
    return true;
  }
  // Any other line counts only as a token_count. Unlike meta lines, counters need a parseable
  // timestamp.
  if (asText(fields[0], s2) != "token_count") return false;
  const auto timestamp = asString(line[2]);
  if (!timestamp) return false;
  const auto date = DateUtil::parseISO(*timestamp);
  if (!date) return false;
  l.kind = CodexLine::Kind::counter;
  l.date = date->seconds;
  // A counter without an info object is still kept, with hasInfo false and zero counts.
  if (const auto info = asObject(fields[1])) readCounterInfo(*info, l);
  // Each usable object overwrites out.limits, so after a piece it holds the last one in line
  // order. minify keeps the raw object and leaves window building to materialize.
  if (fields[2] && fields[2]->type() == dom::element_type::OBJECT && hasUsableWindow(*fields[2])) {
    if (!out.limits) out.limits.emplace();
    out.limits->date = l.date;
    out.limits->json = simdjson::minify(*fields[2]);
  }
  out.lines.push_back(l);
  return true;
}

std::optional<LimitSnapshot> materialize(const std::optional<PendingLimits>& pending) {
  if (!pending) return std::nullopt;
  // The stored text is read again by the general reader, so the windows match what that reader
  // makes of it. Unreadable text yields nothing.
  const auto json = parseJson(pending->json);
  if (!json) return std::nullopt;
  auto windows = CodexRateLimits::localWindows(*json, Date(pending->date));
  // A snapshot is returned only with at least one window; an object whose windows all fail gives
  // no snapshot.
  if (windows.empty()) return std::nullopt;
  return LimitSnapshot{Date(pending->date), std::move(windows)};
}

}  // namespace meterly::SessionLogParser

namespace meterly::LogScan {

std::size_t unpaddedLinesRefused() {
  // The relaxed load makes this a count to report, not a point that orders other memory.
  return SessionLogParser::unpaddedRefused.load(std::memory_order_relaxed);
}

}  // namespace meterly::LogScan
