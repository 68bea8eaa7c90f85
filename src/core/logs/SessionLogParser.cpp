#include "core/logs/SessionLogParser.h"

#include <charconv>
#include <memory>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/logs/LocalLogScanner.h"
#include "core/util/DateUtil.h"

namespace meterly::SessionLogParser {


TextRef Arena::add(std::string_view text) {
  TextRef ref;
  if (bytes.size() + text.size() >= TextRef::kAbsent) return ref;  // cannot happen in practice
  ref.offset = static_cast<std::uint32_t>(bytes.size());
  ref.length = static_cast<std::uint32_t>(text.size());
  bytes.append(text);
  return ref;
}

const char* find(const char* from, const char* end, std::string_view needle) {
  const std::size_t n = needle.size();
  if (n == 0) return from;
  if (from >= end || static_cast<std::size_t>(end - from) < n) return end;
  const char* last = end - n;  // the last position where the needle can start
#if defined(__SSE2__)
  // Compare the first and the last byte of the needle at sixteen positions at a time and check
  // the candidates with memcmp.
  const __m128i first = _mm_set1_epi8(needle.front());
  const __m128i lastByte = _mm_set1_epi8(needle.back());
  const char* p = from;
  while (p + 16 <= last + 1) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 1));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, lastByte))));
    while (mask != 0) {
      const int bit = __builtin_ctz(mask);
      if (std::memcmp(p + bit + 1, needle.data() + 1, n - 2 < n ? n - 2 : 0) == 0 || n <= 2) {
        return p + bit;
      }
      mask &= mask - 1;
    }
    p += 16;
  }
  for (; p <= last; ++p) {
    if (*p == needle.front() && std::memcmp(p, needle.data(), n) == 0) return p;
  }
  return end;
#else
  const void* hit = memmem(from, static_cast<std::size_t>(end - from), needle.data(), n);
  return hit ? static_cast<const char*>(hit) : end;
#endif
}

namespace {

bool isAsciiSpace(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0d); }

// Length of a Unicode white-space or line-break character encoded at the start of s, or 0.
std::size_t leadingSpace(std::string_view s) {
  if (s.empty()) return 0;
  const auto c0 = static_cast<unsigned char>(s[0]);
  if (isAsciiSpace(c0)) return 1;
  if (c0 == 0xc2 && s.size() >= 2) {
    const auto c1 = static_cast<unsigned char>(s[1]);
    return c1 == 0x85 || c1 == 0xa0 ? 2 : 0;
  }
  if (s.size() < 3) return 0;
  const auto c1 = static_cast<unsigned char>(s[1]);
  const auto c2 = static_cast<unsigned char>(s[2]);
  if (c0 == 0xe1 && c1 == 0x9a && c2 == 0x80) return 3;  // U+1680
  if (c0 == 0xe2 && c1 == 0x80 && (c2 <= 0x8a || c2 == 0xa8 || c2 == 0xa9 || c2 == 0xaf)) return 3;
  if (c0 == 0xe2 && c1 == 0x81 && c2 == 0x9f) return 3;  // U+205F
  if (c0 == 0xe3 && c1 == 0x80 && c2 == 0x80) return 3;  // U+3000
  return 0;
}

std::size_t trailingSpace(std::string_view s) {
  if (s.empty()) return 0;
  if (isAsciiSpace(static_cast<unsigned char>(s.back()))) return 1;
  for (std::size_t n : {std::size_t{2}, std::size_t{3}}) {
    if (s.size() >= n && leadingSpace(s.substr(s.size() - n)) == n) return n;
  }
  return 0;
}

}  // namespace

std::string_view trim(std::string_view text) {
  while (std::size_t n = leadingSpace(text)) text.remove_prefix(n);
  while (std::size_t n = trailingSpace(text)) text.remove_suffix(n);
  return text;
}

std::optional<std::string_view> lastPathComponent(std::string_view path) {
  path = trim(path);
  std::size_t end = path.size();
  while (end > 0) {
    while (end > 0 && (path[end - 1] == '/' || path[end - 1] == '\\')) --end;
    if (end == 0) break;
    std::size_t begin = end;
    while (begin > 0 && path[begin - 1] != '/' && path[begin - 1] != '\\') --begin;
    return path.substr(begin, end - begin);
  }
  return std::nullopt;
}

std::optional<double> textNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view body = text;
  if (body.front() == '+') {
    body.remove_prefix(1);
    if (body.empty() || body.front() == '-' || body.front() == '+') return std::nullopt;
  }
  double value = 0;
  const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec != std::errc() || ptr != body.data() + body.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::int64_t countOf(std::optional<double> value) {
  if (!value || std::isnan(*value)) return 0;
  const double v = std::trunc(*value);
  if (v >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

std::int64_t satAdd(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return r;
}

std::int64_t satSub(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r)) {
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return r;
}

namespace {

namespace dom = simdjson::dom;

// The loose readers on simdjson values: a text as is, a number or a boolean as its plain text.
bool looseText(dom::element value, std::string_view& out, std::string& scratch) {
  switch (value.type()) {
    case dom::element_type::STRING:
      return !value.get_string().get(out);
    case dom::element_type::INT64:
      scratch = std::to_string(value.get_int64().value_unsafe());
      out = scratch;
      return true;
    case dom::element_type::UINT64:
      scratch = std::to_string(value.get_uint64().value_unsafe());
      out = scratch;
      return true;
    case dom::element_type::DOUBLE:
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

// The member of an object (the first with that name), when the element is an object.
std::optional<dom::element> field(dom::element object, std::string_view key) {
  dom::object members;
  if (object.get_object().get(members)) return std::nullopt;
  for (auto [k, v] : members) {
    if (k == key) return v;
  }
  return std::nullopt;
}

std::optional<dom::element> objectField(dom::element object, std::string_view key) {
  auto v = field(object, key);
  if (v && v->type() == dom::element_type::OBJECT) return v;
  return std::nullopt;
}

std::optional<std::string_view> textField(dom::element object, std::string_view key,
                                          std::string& scratch) {
  std::string_view s;
  if (auto v = field(object, key); v && looseText(*v, s, scratch)) return s;
  return std::nullopt;
}

std::optional<std::string_view> stringField(dom::element object, std::string_view key) {
  auto v = field(object, key);
  if (v && v->type() == dom::element_type::STRING) return v->get_string().value_unsafe();
  return std::nullopt;
}

std::int64_t countField(dom::element object, std::string_view key) {
  auto v = field(object, key);
  return v ? countOf(looseNumber(*v)) : 0;
}

TextRef addTrimmed(Arena& arena, std::string_view text) {
  const std::string_view t = trim(text);
  return t.empty() ? TextRef{} : arena.add(t);
}

TextRef addLastComponent(Arena& arena, std::string_view path) {
  const auto component = lastPathComponent(path);
  return component ? arena.add(*component) : TextRef{};
}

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

}  // namespace

bool Extractor::claude(const char* text, std::size_t length, std::size_t capacity,
                       ClaudeLines& out) {
  if (capacity < length + simdjson::SIMDJSON_PADDING) {
    auto json = parseJson(std::string_view(text, length));
    return json && claudeObject(*json, out);
  }
  // A very long line gets a parser of its own, released right after, so the per-thread parser
  // stays small.
  std::unique_ptr<dom::parser> own;
  dom::parser* parser = &parser_;
  if (length > kLongLine) {
    own = std::make_unique<dom::parser>();
    parser = own.get();
  }
  dom::element doc;
  if (parser->parse(reinterpret_cast<const std::uint8_t*>(text), length, false).get(doc)) return false;
  if (doc.type() != dom::element_type::OBJECT) return false;
  std::string s1, s2, s3, s4;
  const auto type = textField(doc, "type", s1);
  if (type != "assistant") return false;
  const auto message = objectField(doc, "message");
  if (!message) return false;
  const auto usage = objectField(*message, "usage");
  if (!usage) return false;
  const auto timestamp = stringField(doc, "timestamp");
  if (!timestamp) return false;
  const auto date = DateUtil::parseISO(*timestamp);
  if (!date) return false;
  ClaudeLine line;
  line.date = date->seconds;
  line.input = countField(*usage, "input_tokens");
  line.output = countField(*usage, "output_tokens");
  line.cacheRead = countField(*usage, "cache_read_input_tokens");
  line.cacheWrite = countField(*usage, "cache_creation_input_tokens");
  if (auto id = textField(*message, "id", s2)) {
    scratch_.assign(*id);
    scratch_ += ':';
    if (auto request = textField(doc, "requestId", s3)) scratch_ += *request;
    line.key = out.arena.add(scratch_);
  }
  if (auto model = textField(*message, "model", s4)) line.model = addTrimmed(out.arena, *model);
  if (auto content = field(*message, "content"); content && content->type() == dom::element_type::ARRAY) {
    bool allObjects = true;
    bool thinking = false;
    dom::array blocks;
    if (content->get_array().get(blocks)) return false;
    for (dom::element block : blocks) {
      if (block.type() != dom::element_type::OBJECT) {
        allObjects = false;
        break;
      }
      if (thinking) continue;
      if (auto t = stringField(block, "type")) thinking = isThinkingType(*t);
    }
    line.thinking = thinking && allObjects;
  }
  if (auto cwd = textField(doc, "cwd", s1)) line.project = addLastComponent(out.arena, *cwd);
  out.lines.push_back(line);
  return true;
}

bool Extractor::codex(const char* text, std::size_t length, std::size_t capacity,
                      CodexLines& out) {
  if (capacity < length + simdjson::SIMDJSON_PADDING) {
    auto json = parseJson(std::string_view(text, length));
    return json && codexObject(*json, out);
  }
  // A very long line gets a parser of its own, released right after, so the per-thread parser
  // stays small.
  std::unique_ptr<dom::parser> own;
  dom::parser* parser = &parser_;
  if (length > kLongLine) {
    own = std::make_unique<dom::parser>();
    parser = own.get();
  }
  dom::element doc;
  if (parser->parse(reinterpret_cast<const std::uint8_t*>(text), length, false).get(doc)) return false;
  if (doc.type() != dom::element_type::OBJECT) return false;
  std::string s1, s2, s3, s4;
  const auto lineType = textField(doc, "type", s1);
  const auto payload = objectField(doc, "payload");
  if (!payload) return false;
  CodexLine line;
  if (lineType == "session_meta" || lineType == "turn_context") {
    line.kind = lineType == "session_meta" ? CodexLine::Kind::sessionMeta
                                           : CodexLine::Kind::turnContext;
    if (auto cwd = textField(*payload, "cwd", s2)) line.project = addLastComponent(out.arena, *cwd);
    if (auto model = textField(*payload, "model", s3)) line.model = addTrimmed(out.arena, *model);
    if (line.kind == CodexLine::Kind::turnContext) {
      auto effort = textField(*payload, "effort", s4);
      if (!effort) effort = textField(*payload, "reasoning_effort", s4);
      if (effort) line.effort = addTrimmed(out.arena, *effort);
    }
    out.lines.push_back(line);
    return true;
  }
  if (textField(*payload, "type", s2) != "token_count") return false;
  const auto timestamp = stringField(doc, "timestamp");
  if (!timestamp) return false;
  const auto date = DateUtil::parseISO(*timestamp);
  if (!date) return false;
  line.kind = CodexLine::Kind::counter;
  line.date = date->seconds;
  if (auto info = objectField(*payload, "info")) {
    line.hasInfo = true;
    std::optional<double> window;
    if (auto v = field(*info, "model_context_window")) window = looseNumber(*v);
    line.contextWindow = window && *window > 0 ? countOf(window) : 0;
    if (auto total = objectField(*info, "total_token_usage")) {
      line.hasTotals = true;
      line.totalInput = countField(*total, "input_tokens");
      line.totalCached = countField(*total, "cached_input_tokens");
      line.totalOutput = countField(*total, "output_tokens");
    }
    if (auto last = objectField(*info, "last_token_usage")) {
      line.hasLast = true;
      line.lastInput = countField(*last, "input_tokens");
      line.lastCached = countField(*last, "cached_input_tokens");
      line.lastOutput = countField(*last, "output_tokens");
      line.lastReasoning = countField(*last, "reasoning_output_tokens");
    }
  }
  if (auto limits = objectField(*payload, "rate_limits")) {
    if (auto json = parseJson(simdjson::minify(*limits))) {
      auto windows = LocalLogScanner::codexLocalWindows(*json, *date);
      if (!windows.empty()) {
        line.windows = static_cast<std::int32_t>(out.windows.size());
        out.windows.push_back(std::move(windows));
      }
    }
  }
  out.lines.push_back(line);
  return true;
}

namespace {

const Json* objectAt(const Json& parent, std::string_view key) {
  const Json* value = member(parent, key);
  return value && value->is_object() ? value : nullptr;
}

}  // namespace

bool Extractor::claudeObject(const Json& object, ClaudeLines& out) {
  if (!object.is_object()) return false;
  if (str(object, "type") != "assistant") return false;
  const Json* message = objectAt(object, "message");
  if (!message) return false;
  const Json* usage = objectAt(*message, "usage");
  if (!usage) return false;
  const Json* timestamp = member(object, "timestamp");
  if (!timestamp || !timestamp->is_string()) return false;
  const auto date = DateUtil::parseISO(timestamp->get_ref<const std::string&>());
  if (!date) return false;
  ClaudeLine line;
  line.date = date->seconds;
  line.input = countOf(num(*usage, "input_tokens"));
  line.output = countOf(num(*usage, "output_tokens"));
  line.cacheRead = countOf(num(*usage, "cache_read_input_tokens"));
  line.cacheWrite = countOf(num(*usage, "cache_creation_input_tokens"));
  if (auto id = str(*message, "id")) {
    line.key = out.arena.add(*id + ":" + str(object, "requestId").value_or(""));
  }
  if (auto model = str(*message, "model")) line.model = addTrimmed(out.arena, *model);
  if (const Json* content = member(*message, "content"); content && content->is_array()) {
    bool allObjects = true;
    bool thinking = false;
    for (const Json& block : *content) {
      if (!block.is_object()) {
        allObjects = false;
        break;
      }
      if (thinking) continue;
      if (const Json* type = member(block, "type"); type && type->is_string()) {
        const auto& t = type->get_ref<const std::string&>();
        thinking = equalsLowerAscii(t, "thinking") || equalsLowerAscii(t, "redacted_thinking");
      }
    }
    line.thinking = thinking && allObjects;
  }
  if (auto cwd = str(object, "cwd")) line.project = addLastComponent(out.arena, *cwd);
  out.lines.push_back(line);
  return true;
}

bool Extractor::codexObject(const Json& object, CodexLines& out) {
  if (!object.is_object()) return false;
  const auto lineType = str(object, "type");
  const Json* payload = objectAt(object, "payload");
  if (!payload) return false;
  CodexLine line;
  if (lineType == "session_meta" || lineType == "turn_context") {
    line.kind = lineType == "session_meta" ? CodexLine::Kind::sessionMeta
                                           : CodexLine::Kind::turnContext;
    if (auto cwd = str(*payload, "cwd")) line.project = addLastComponent(out.arena, *cwd);
    if (auto model = str(*payload, "model")) line.model = addTrimmed(out.arena, *model);
    if (line.kind == CodexLine::Kind::turnContext) {
      auto effort = str(*payload, "effort");
      if (!effort) effort = str(*payload, "reasoning_effort");
      if (effort) line.effort = addTrimmed(out.arena, *effort);
    }
    out.lines.push_back(line);
    return true;
  }
  if (str(*payload, "type") != "token_count") return false;
  const Json* timestamp = member(object, "timestamp");
  if (!timestamp || !timestamp->is_string()) return false;
  const auto date = DateUtil::parseISO(timestamp->get_ref<const std::string&>());
  if (!date) return false;
  line.kind = CodexLine::Kind::counter;
  line.date = date->seconds;
  if (const Json* info = objectAt(*payload, "info")) {
    line.hasInfo = true;
    const auto window = num(*info, "model_context_window");
    line.contextWindow = window && *window > 0 ? countOf(window) : 0;
    if (const Json* total = objectAt(*info, "total_token_usage")) {
      line.hasTotals = true;
      line.totalInput = countOf(num(*total, "input_tokens"));
      line.totalCached = countOf(num(*total, "cached_input_tokens"));
      line.totalOutput = countOf(num(*total, "output_tokens"));
    }
    if (const Json* last = objectAt(*info, "last_token_usage")) {
      line.hasLast = true;
      line.lastInput = countOf(num(*last, "input_tokens"));
      line.lastCached = countOf(num(*last, "cached_input_tokens"));
      line.lastOutput = countOf(num(*last, "output_tokens"));
      line.lastReasoning = countOf(num(*last, "reasoning_output_tokens"));
    }
  }
  if (const Json* limits = objectAt(*payload, "rate_limits")) {
    auto windows = LocalLogScanner::codexLocalWindows(*limits, *date);
    if (!windows.empty()) {
      line.windows = static_cast<std::int32_t>(out.windows.size());
      out.windows.push_back(std::move(windows));
    }
  }
  out.lines.push_back(line);
  return true;
}

}  // namespace meterly::SessionLogParser
