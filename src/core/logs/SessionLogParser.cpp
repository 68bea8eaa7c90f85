#include "core/logs/SessionLogParser.h"

#include <charconv>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/logs/LocalLogScanner.h"
#include "core/util/DateUtil.h"

namespace meterly::SessionLogParser {

namespace od = simdjson::ondemand;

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

// The loose readers on simdjson values: a text as is, a number or a boolean as its plain text.
bool looseText(od::value value, std::string_view& out, std::string& scratch) {
  od::json_type type;
  if (value.type().get(type)) return false;
  switch (type) {
    case od::json_type::string:
      return !value.get_string().get(out);
    case od::json_type::number: {
      od::number number;
      if (value.get_number().get(number)) return false;
      if (number.is_int64()) {
        scratch = std::to_string(number.get_int64());
      } else if (number.is_uint64()) {
        scratch = std::to_string(number.get_uint64());
      } else {
        scratch = nlohmann::json(number.get_double()).dump();
      }
      out = scratch;
      return true;
    }
    case od::json_type::boolean: {
      bool b = false;
      if (value.get_bool().get(b)) return false;
      out = b ? "1" : "0";
      return true;
    }
    default:
      return false;
  }
}

std::optional<double> looseNumber(od::value value) {
  od::json_type type;
  if (value.type().get(type)) return std::nullopt;
  switch (type) {
    case od::json_type::number: {
      double d = 0;
      if (value.get_double().get(d) || !std::isfinite(d)) return std::nullopt;
      return d;
    }
    case od::json_type::boolean: {
      bool b = false;
      if (value.get_bool().get(b)) return std::nullopt;
      return b ? 1.0 : 0.0;
    }
    case od::json_type::string: {
      std::string_view s;
      if (value.get_string().get(s)) return std::nullopt;
      return textNumber(s);
    }
    default:
      return std::nullopt;
  }
}

bool isObject(od::value value) {
  od::json_type type;
  return !value.type().get(type) && type == od::json_type::object;
}

bool isArray(od::value value) {
  od::json_type type;
  return !value.type().get(type) && type == od::json_type::array;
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

// Reads the four Claude usage counters.
bool readClaudeUsage(od::object usage, ClaudeLine& line) {
  for (auto field : usage) {
    std::string_view key;
    if (field.unescaped_key().get(key)) return false;
    od::value value;
    if (field.value().get(value)) return false;
    if (key == "input_tokens") {
      line.input = countOf(looseNumber(value));
    } else if (key == "output_tokens") {
      line.output = countOf(looseNumber(value));
    } else if (key == "cache_read_input_tokens") {
      line.cacheRead = countOf(looseNumber(value));
    } else if (key == "cache_creation_input_tokens") {
      line.cacheWrite = countOf(looseNumber(value));
    }
  }
  return true;
}

// Whether the content blocks include visible reasoning. A list with any element that is not an
// object counts as no list.
bool readThinking(od::array content, bool& error) {
  bool allObjects = true;
  bool thinking = false;
  for (auto element : content) {
    od::value block;
    if (element.get(block)) {
      error = true;
      return false;
    }
    if (!isObject(block)) {
      allObjects = false;
      continue;
    }
    if (thinking || !allObjects) continue;
    od::object object;
    if (block.get_object().get(object)) {
      error = true;
      return false;
    }
    for (auto field : object) {
      std::string_view key;
      if (field.unescaped_key().get(key)) {
        error = true;
        return false;
      }
      if (key != "type") continue;
      od::value value;
      if (field.value().get(value)) {
        error = true;
        return false;
      }
      std::string_view text;
      if (od::json_type t; !value.type().get(t) && t == od::json_type::string &&
                           !value.get_string().get(text)) {
        if (equalsLowerAscii(text, "thinking") || equalsLowerAscii(text, "redacted_thinking")) {
          thinking = true;
        }
      }
    }
  }
  return thinking && allObjects;
}

struct TokenCounts {
  std::int64_t input = 0, cached = 0, output = 0, reasoning = 0;
};

bool readTokenCounts(od::object object, TokenCounts& counts) {
  for (auto field : object) {
    std::string_view key;
    if (field.unescaped_key().get(key)) return false;
    od::value value;
    if (field.value().get(value)) return false;
    if (key == "input_tokens") {
      counts.input = countOf(looseNumber(value));
    } else if (key == "cached_input_tokens") {
      counts.cached = countOf(looseNumber(value));
    } else if (key == "output_tokens") {
      counts.output = countOf(looseNumber(value));
    } else if (key == "reasoning_output_tokens") {
      counts.reasoning = countOf(looseNumber(value));
    }
  }
  return true;
}

}  // namespace

bool Extractor::claude(const char* text, std::size_t length, std::size_t capacity,
                       ClaudeLines& out) {
  if (length > kLongLine) {
    auto json = parseJson(std::string_view(text, length));
    return json && claudeObject(*json, out);
  }
  od::document doc;
  if (parser_.iterate(text, length, capacity).get(doc)) return false;
  od::object object;
  if (doc.get_object().get(object)) return false;

  bool assistant = false;
  bool hasMessage = false;
  bool hasUsage = false;
  std::optional<std::string_view> timestamp, requestId, cwd, messageID, model;
  std::string requestScratch, idScratch, modelScratch, cwdScratch, typeScratch;
  ClaudeLine line;

  for (auto field : object) {
    std::string_view key;
    if (field.unescaped_key().get(key)) return false;
    od::value value;
    if (field.value().get(value)) return false;
    std::string_view s;
    if (key == "type") {
      assistant = looseText(value, s, typeScratch) && s == "assistant";
    } else if (key == "timestamp") {
      timestamp.reset();
      if (od::json_type t; !value.type().get(t) && t == od::json_type::string &&
                           !value.get_string().get(s)) {
        timestamp = s;
      }
    } else if (key == "requestId") {
      requestId.reset();
      if (looseText(value, s, requestScratch)) requestId = s;
    } else if (key == "cwd") {
      cwd.reset();
      if (looseText(value, s, cwdScratch)) cwd = s;
    } else if (key == "message") {
      hasMessage = false;
      if (!isObject(value)) continue;
      od::object message;
      if (value.get_object().get(message)) return false;
      hasMessage = true;
      hasUsage = false;
      messageID.reset();
      model.reset();
      line.thinking = false;
      for (auto mfield : message) {
        std::string_view mkey;
        if (mfield.unescaped_key().get(mkey)) return false;
        od::value mvalue;
        if (mfield.value().get(mvalue)) return false;
        if (mkey == "id") {
          if (looseText(mvalue, s, idScratch)) messageID = s;
        } else if (mkey == "model") {
          if (looseText(mvalue, s, modelScratch)) model = s;
        } else if (mkey == "usage") {
          hasUsage = false;
          if (!isObject(mvalue)) continue;
          od::object usage;
          if (mvalue.get_object().get(usage)) return false;
          line.input = line.output = line.cacheRead = line.cacheWrite = 0;
          if (!readClaudeUsage(usage, line)) return false;
          hasUsage = true;
        } else if (mkey == "content") {
          line.thinking = false;
          if (!isArray(mvalue)) continue;
          od::array content;
          if (mvalue.get_array().get(content)) return false;
          bool error = false;
          line.thinking = readThinking(content, error);
          if (error) return false;
        }
      }
    }
  }
  if (!doc.at_end()) return false;
  if (!assistant || !hasMessage || !hasUsage || !timestamp) return false;
  const auto date = DateUtil::parseISO(*timestamp);
  if (!date) return false;
  line.date = date->seconds;
  if (messageID) {
    scratch_.assign(*messageID);
    scratch_ += ':';
    if (requestId) scratch_ += *requestId;
    line.key = out.arena.add(scratch_);
  }
  if (model) line.model = addTrimmed(out.arena, *model);
  if (cwd) line.project = addLastComponent(out.arena, *cwd);
  out.lines.push_back(line);
  return true;
}

bool Extractor::codex(const char* text, std::size_t length, std::size_t capacity,
                      CodexLines& out) {
  if (length > kLongLine) {
    auto json = parseJson(std::string_view(text, length));
    return json && codexObject(*json, out);
  }
  od::document doc;
  if (parser_.iterate(text, length, capacity).get(doc)) return false;
  od::object object;
  if (doc.get_object().get(object)) return false;

  std::optional<std::string_view> lineType, timestamp, payloadType, cwd, model, effort,
      reasoningEffort;
  std::string s1, s2, s3, s4, s5, s6;
  bool hasPayload = false;
  CodexLine line;
  std::optional<std::string_view> rateLimits;

  for (auto field : object) {
    std::string_view key;
    if (field.unescaped_key().get(key)) return false;
    od::value value;
    if (field.value().get(value)) return false;
    std::string_view s;
    if (key == "type") {
      lineType.reset();
      if (looseText(value, s, s1)) lineType = s;
    } else if (key == "timestamp") {
      timestamp.reset();
      if (od::json_type t; !value.type().get(t) && t == od::json_type::string &&
                           !value.get_string().get(s)) {
        timestamp = s;
      }
    } else if (key == "payload") {
      hasPayload = false;
      if (!isObject(value)) continue;
      od::object payload;
      if (value.get_object().get(payload)) return false;
      hasPayload = true;
      payloadType.reset();
      cwd.reset();
      model.reset();
      effort.reset();
      reasoningEffort.reset();
      rateLimits.reset();
      line.hasInfo = line.hasTotals = line.hasLast = false;
      line.contextWindow = 0;
      for (auto pfield : payload) {
        std::string_view pkey;
        if (pfield.unescaped_key().get(pkey)) return false;
        od::value pvalue;
        if (pfield.value().get(pvalue)) return false;
        if (pkey == "type") {
          payloadType.reset();
          if (looseText(pvalue, s, s2)) payloadType = s;
        } else if (pkey == "cwd") {
          cwd.reset();
          if (looseText(pvalue, s, s3)) cwd = s;
        } else if (pkey == "model") {
          model.reset();
          if (looseText(pvalue, s, s4)) model = s;
        } else if (pkey == "effort") {
          effort.reset();
          if (looseText(pvalue, s, s5)) effort = s;
        } else if (pkey == "reasoning_effort") {
          reasoningEffort.reset();
          if (looseText(pvalue, s, s6)) reasoningEffort = s;
        } else if (pkey == "info") {
          line.hasInfo = line.hasTotals = line.hasLast = false;
          line.contextWindow = 0;
          if (!isObject(pvalue)) continue;
          od::object info;
          if (pvalue.get_object().get(info)) return false;
          line.hasInfo = true;
          for (auto ifield : info) {
            std::string_view ikey;
            if (ifield.unescaped_key().get(ikey)) return false;
            od::value ivalue;
            if (ifield.value().get(ivalue)) return false;
            if (ikey == "model_context_window") {
              const auto window = looseNumber(ivalue);
              line.contextWindow = window && *window > 0 ? countOf(window) : 0;
            } else if (ikey == "total_token_usage" || ikey == "last_token_usage") {
              const bool total = ikey == "total_token_usage";
              (total ? line.hasTotals : line.hasLast) = false;
              if (!isObject(ivalue)) continue;
              od::object usage;
              if (ivalue.get_object().get(usage)) return false;
              TokenCounts counts;
              if (!readTokenCounts(usage, counts)) return false;
              if (total) {
                line.hasTotals = true;
                line.totalInput = counts.input;
                line.totalCached = counts.cached;
                line.totalOutput = counts.output;
              } else {
                line.hasLast = true;
                line.lastInput = counts.input;
                line.lastCached = counts.cached;
                line.lastOutput = counts.output;
                line.lastReasoning = counts.reasoning;
              }
            }
          }
        } else if (pkey == "rate_limits") {
          rateLimits.reset();
          if (!isObject(pvalue)) continue;
          od::object limits;
          if (pvalue.get_object().get(limits)) return false;
          std::string_view raw;
          if (limits.raw_json().get(raw)) return false;
          rateLimits = raw;
        }
      }
    }
  }
  if (!doc.at_end()) return false;
  if (!hasPayload) return false;

  if (lineType == "session_meta" || lineType == "turn_context") {
    line.kind = lineType == "session_meta" ? CodexLine::Kind::sessionMeta
                                           : CodexLine::Kind::turnContext;
    if (cwd) line.project = addLastComponent(out.arena, *cwd);
    if (model) line.model = addTrimmed(out.arena, *model);
    if (line.kind == CodexLine::Kind::turnContext) {
      if (auto chosen = effort ? effort : reasoningEffort) {
        line.effort = addTrimmed(out.arena, *chosen);
      }
    }
    line.hasInfo = line.hasTotals = line.hasLast = false;
    out.lines.push_back(line);
    return true;
  }
  if (payloadType != "token_count" || !timestamp) return false;
  const auto date = DateUtil::parseISO(*timestamp);
  if (!date) return false;
  line.kind = CodexLine::Kind::counter;
  line.date = date->seconds;
  if (rateLimits) {
    if (auto json = parseJson(*rateLimits)) {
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
