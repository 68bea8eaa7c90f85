// Benchmark of the JSON reader and of the answer parsers on documents of 1 KiB to 64 MiB.
//
//   meterly-jsonbench [Google Benchmark flags, e.g. --benchmark_filter=Reader/flat]
//
// Shapes of the bulk of a document:
//   flat    an array of small objects: {"id":1234,"name":"item-1234","ok":true,"v":12.5}
//   wide    one object with a member per entry: "key-1234":{"v":1234}
//   nested  an array of chains of objects 64 deep: {"a":{"a":...{"v":1}...}}
//   text    one long string (few values, many bytes)
//
// Reader/<shape>/<bytes> parses the whole text (JsonText::parse as every reader calls it);
// Answer/<shape>/<bytes> parses it as HTTP::json parses an answer. Both stop at a million values,
// the bound of every parse (the "refused" counter is 1 when it stopped one). The answer parsers parse the
// text and read it: Codex usage with the bulk as extra rate limits, Claude usage with the bulk
// as extra window keys, the Antigravity user status with the bulk as model configurations, an
// Admin API usage page with the bulk as day buckets, a Statuspage summary with the bulk as
// components. Every run reports bytes per second; "values" counts the values parsed.
//
// Mask/<bytes> masks a request's secret in an error text made of copies of it with a
// zero-width space after every third character and a soft hyphen between them: every character
// of the text as read is part of a run shared with the secret, the most masking work per byte.
// MaskWide/<bytes> does the same with copies in full-width letters, each character read through
// its compatibility form. The masking is one pass that keeps only the last characters read, so
// the bytes per second stay level as the text grows.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/util/LooseJson.h"
#include "core/util/Secrets.h"
#include "platform/JsonText.h"
#include "providers/anthropic/AnthropicAPIProvider.h"
#include "providers/antigravity/AntigravityParsers.h"
#include "providers/claude/ClaudeProvider.h"
#include "providers/codex/CodexProvider.h"
#include "providers/radar/RadarProvider.h"

namespace {

using namespace meterly;

enum class Shape { flat, wide, nested, text };
constexpr const char* shapeNames[] = {"flat", "wide", "nested", "text"};

// Entries separated by commas until the text reaches `bytes`; `entry(i)` gives the i-th.
std::string entries(std::size_t bytes, const std::function<std::string(std::size_t)>& entry) {
  std::string out;
  out.reserve(bytes + 256);
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    if (i > 0) out += ',';
    out += entry(i);
  }
  return out;
}

std::string chain(std::size_t depth, const std::string& inner) {
  std::string out;
  for (std::size_t i = 0; i < depth; ++i) out += R"({"a":)";
  out += inner;
  out.append(depth, '}');
  return out;
}

// A document of about `bytes` bytes of the shape.
std::string document(Shape shape, std::size_t bytes) {
  switch (shape) {
    case Shape::flat:
      return "[" + entries(bytes, [](std::size_t i) {
               const std::string n = std::to_string(i);
               return R"({"id":)" + n + R"(,"name":"item-)" + n + R"(","ok":true,"v":12.5})";
             }) + "]";
    case Shape::wide:
      return "{" + entries(bytes, [](std::size_t i) {
               const std::string n = std::to_string(i);
               return "\"key-" + n + R"(":{"v":)" + n + "}";
             }) + "}";
    case Shape::nested:
      return "[" + entries(bytes, [](std::size_t) { return chain(64, R"({"v":1})"); }) + "]";
    case Shape::text:
      return "\"" + std::string(bytes, 'x') + "\"";
  }
  return {};
}

std::size_t valueCount(const Json& root) {
  std::size_t count = 0;
  std::vector<const Json*> pending{&root};
  while (!pending.empty()) {
    const Json* value = pending.back();
    pending.pop_back();
    ++count;
    if (value->is_structured()) {
      for (const Json& child : *value) pending.push_back(&child);
    }
  }
  return count;
}

void reader(benchmark::State& state, Shape shape, bool asAnswer) {
  const std::string text = document(shape, static_cast<std::size_t>(state.range(0)));
  std::size_t values = 0;
  bool refused = false;
  for (auto _ : state) {
    JsonText::Failure failure{};
    std::optional<Json> parsed = asAnswer ? JsonText::parse(text, JsonText::maxValues, &failure)
                                          : JsonText::parse(text);
    refused = !parsed;
    if (parsed && values == 0) {
      state.PauseTiming();
      values = valueCount(*parsed);
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["values"] = static_cast<double>(values);
  state.counters["refused"] = refused ? 1 : 0;
}

// The bulk of the shape as the member a parser walks through, or beside it where the shape
// does not fit there (the parser then has to skip it).
struct AnswerParser {
  const char* name;
  std::function<std::string(Shape, std::size_t)> make;
  std::function<void(const Json&)> read;
};

std::string withBulk(const std::string& head, const std::string& bulk) {
  return head + R"(,"bulk":)" + bulk + "}";
}

const std::vector<AnswerParser>& answerParsers() {
  static const std::vector<AnswerParser> parsers = {
      {"codexUsage",
       [](Shape shape, std::size_t bytes) {
         const std::string head =
             R"({"plan_type":"plus","rate_limit":{"primary_window":{"used_percent":42.5,)"
             R"("limit_window_seconds":18000,"reset_after_seconds":7230}})";
         if (shape != Shape::flat) return withBulk(head, document(shape, bytes));
         return head + R"(,"additional_rate_limits":[)" + entries(bytes, [](std::size_t i) {
                  return R"({"limit_name":"L)" + std::to_string(i % 100) +
                         R"(","rate_limit":{"primary_window":{"used_percent":1,)"
                         R"("limit_window_seconds":18000}}})";
                }) + "]}";
       },
       [](const Json& answer) {
         benchmark::DoNotOptimize(CodexProvider::parseWham(answer, Date(1'767'225'600)));
       }},
      {"claudeUsage",
       [](Shape shape, std::size_t bytes) {
         const std::string head = R"({"five_hour":{"utilization":37,"resets_at":"2026-01-01T03:59:59Z"})";
         if (shape != Shape::wide) return withBulk(head, document(shape, bytes));
         return head + "," + entries(bytes, [](std::size_t i) {
                  return "\"window_" + std::to_string(i) +
                         R"(":{"utilization":5,"resets_at":"2026-01-02T00:00:00Z"})";
                }) + "}";
       },
       [](const Json& answer) { benchmark::DoNotOptimize(ClaudeProvider::parseOAuthUsage(answer)); }},
      {"antigravityStatus",
       [](Shape shape, std::size_t bytes) {
         const std::string head = R"({"userStatus":{"name":"dev","email":"dev@example.com")";
         if (shape != Shape::flat) return withBulk(head, document(shape, bytes)) + "}";
         return head + R"(,"cascadeModelConfigData":{"clientModelConfigs":[)" +
                entries(bytes, [](std::size_t i) {
                  return R"({"label":"Model )" + std::to_string(i) +
                         R"(","quotaInfo":{"remainingFraction":0.25,"resetTime":"2026-01-01T05:00:00Z"}})";
                }) + "]}}}";
       },
       [](const Json& answer) {
         benchmark::DoNotOptimize(AntigravityProvider::parseUserStatus(answer));
       }},
      {"adminUsagePage",
       [](Shape shape, std::size_t bytes) {
         const std::string head = R"({"has_more":false)";
         if (shape != Shape::flat) return withBulk(head, document(shape, bytes));
         return head + R"(,"data":[)" + entries(bytes, [](std::size_t i) {
                  const std::size_t day = 10 + i % 19;
                  return R"({"starting_at":"2025-12-)" + std::to_string(day) +
                         R"(T00:00:00Z","results":[{"uncached_input_tokens":1200,)"
                         R"("cache_read_input_tokens":500,"output_tokens":800,"model":"m"}]})";
                }) + "]}";
       },
       [](const Json& answer) {
         const std::vector<Json> pages{answer};
         benchmark::DoNotOptimize(
             AnthropicAPIProvider::usageTallies(pages, Date(1'767'225'600)));
       }},
      {"statuspage",
       [](Shape shape, std::size_t bytes) {
         const std::string head = R"({"status":{"indicator":"minor","description":"x"})";
         if (shape != Shape::flat) return withBulk(head, document(shape, bytes));
         return head + R"(,"components":[)" + entries(bytes, [](std::size_t i) {
                  return R"({"name":"Component )" + std::to_string(i) +
                         R"(","status":"operational"})";
                }) + "]}";
       },
       [](const Json& answer) {
         benchmark::DoNotOptimize(RadarProvider::parseStatuspage(answer, "https://status.example"));
       }},
  };
  return parsers;
}

void answer(benchmark::State& state, const AnswerParser& parser, Shape shape) {
  const std::string text = parser.make(shape, static_cast<std::size_t>(state.range(0)));
  bool refused = false;
  for (auto _ : state) {
    std::optional<Json> parsed = JsonText::parse(text, 1'000'000);
    refused = !parsed;
    if (parsed) parser.read(*parsed);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["refused"] = refused ? 1 : 0;
}

void mask(benchmark::State& state, bool wide) {
  const std::string secret = "sk-ant-oat01-Zq8xV3mK9pL2wR7tY5nB4cD6fG1hJ0";
  std::string echoed;
  for (std::size_t i = 0; i < secret.size(); ++i) {
    if (wide) {
      const char32_t c = static_cast<unsigned char>(secret[i]) + 0xFEE0;  // U+FF01 to U+FF5E
      echoed += static_cast<char>(0xE0 | (c >> 12));
      echoed += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      echoed += static_cast<char>(0x80 | (c & 0x3F));
      continue;
    }
    echoed += secret[i];
    if (i % 3 == 2) echoed += "\u200B";
  }
  std::string text;
  while (text.size() < static_cast<std::size_t>(state.range(0))) text += echoed + "\u00AD x ";
  for (auto _ : state) benchmark::DoNotOptimize(maskSecret(text, secret));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void configure(benchmark::internal::Benchmark* b) {
  b->RangeMultiplier(16)->Range(1 << 10, 64 << 20)->Unit(benchmark::kMillisecond);
}

const bool registered = [] {
  for (const Shape shape : {Shape::flat, Shape::wide, Shape::nested, Shape::text}) {
    const std::string name = shapeNames[static_cast<int>(shape)];
    configure(benchmark::RegisterBenchmark(("Reader/" + name).c_str(), reader, shape, false));
    configure(benchmark::RegisterBenchmark(("Answer/" + name).c_str(), reader, shape, true));
  }
  for (const AnswerParser& parser : answerParsers()) {
    for (const Shape shape : {Shape::flat, Shape::wide, Shape::nested}) {
      configure(benchmark::RegisterBenchmark(
          (std::string(parser.name) + "/" + shapeNames[static_cast<int>(shape)]).c_str(), answer,
          std::cref(parser), shape));
    }
  }
  for (const bool wide : {false, true}) {
    benchmark::RegisterBenchmark(wide ? "MaskWide" : "Mask", mask, wide)
        ->RangeMultiplier(16)
        ->Range(1 << 10, 16 << 20)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
