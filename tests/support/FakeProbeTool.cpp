/*
 * Builds a fake vendor command-line tool as a sh script in a FakeExecutable folder. When run, the
 * script records its arguments, environment, working directory, that folder's mode, its entries
 * and its symlinks into a private record folder, and works out the arithmetic challenge in its
 * prompt. It then prints vendor-shaped output and any stderr text and exits with the chosen
 * status. The reader methods parse the record files afterwards, so they give nothing useful unless
 * ran() is true, and the destructor deletes the record folder.
 */
#include "support/FakeProbeTool.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/model/VendorTable.h"
#include "support/TempHome.h"

namespace meterly::test {

namespace {

using nlohmann::json;

// Single quotes make everything literal; each quote inside is closed, escaped and reopened, so
// it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains `from` is not
  // replaced again.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The text as the body of an unquoted here-document: taken literally except for the two
// placeholders, which become the shell's variables.
std::string hereDocument(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    // Backslash, dollar and backtick are the only characters an unquoted here-document expands, so
    // escaping them keeps the text literal.
    if (c == '\\' || c == '$' || c == '`') escaped += '\\';
    escaped += c;
  }
  // The placeholders are replaced after escaping, so their ${...} stays live and expands to the
  // script's computed values.
  replaceAll(escaped, "{answer}", "${ANSWER}");
  replaceAll(escaped, "{wrong}", "${WRONG}");
  return escaped;
}

std::string replyOf(const FakeProbeReply& reply) {
  // A replyText overrides the answer choice; placeholders in it still expand.
  if (reply.replyText) return *reply.replyText;
  switch (reply.answer) {
    case FakeProbeReply::Answer::correct:
      return "ANSWER={answer}";
    case FakeProbeReply::Answer::wrong:
      return "ANSWER={wrong}";
    case FakeProbeReply::Answer::none:
      break;
  }
  // Answer::none leaves the switch and ends here.
  return "Sorry, I cannot work that out.";
}

// What each tool prints for one reply.
std::string standardOutput(Vendor vendor, const FakeProbeReply& reply) {
  const std::string text = replyOf(reply);
  switch (vendor) {
    case Vendor::gpt: {
      // The GPT shape is JSON Lines, one event per line, ending with the usage event.
      json started{{"type", "thread.started"}, {"thread_id", "0199a0b1-fake"}};
      if (reply.model) started["model"] = *reply.model;
      json usage{{"input_tokens", 2400}, {"cached_input_tokens", 0}};
      if (reply.outputTokens) usage["output_tokens"] = *reply.outputTokens;
      if (reply.thinkingTokens) usage["reasoning_output_tokens"] = *reply.thinkingTokens;
      return started.dump() + "\n" + json{{"type", "turn.started"}}.dump() + "\n" +
             json{{"type", "item.completed"},
                  {"item",
                   {{"id", "item_0"}, {"type", "reasoning"}, {"text", "**Tracing the steps**"}}}}
                 .dump() +
             "\n" +
             json{{"type", "item.completed"},
                  {"item", {{"id", "item_1"}, {"type", "agent_message"}, {"text", text}}}}
                 .dump() +
             "\n" + json{{"type", "turn.completed"}, {"usage", usage}}.dump() + "\n";
    }
    case Vendor::claude: {
      json result{{"type", "result"},
                  {"subtype", "success"},
                  {"is_error", false},
                  {"num_turns", 1},
                  {"result", text}};
      // Seconds are converted to the milliseconds of duration_ms.
      if (reply.durationSeconds) result["duration_ms"] = *reply.durationSeconds * 1000;
      if (reply.outputTokens) result["usage"] = {{"output_tokens", *reply.outputTokens}};
      if (reply.model) {
        // Keyed by the model name, with 0 output tokens when none are given.
        result["modelUsage"] = {{*reply.model, {{"outputTokens", reply.outputTokens.value_or(0)}}}};
      }
      return result.dump() + "\n";
    }
    // Antigravity falls out of the switch into the single-object shape below.
    case Vendor::antigravity:
      break;
  }
  json result{{"response", text}};
  if (reply.model) result["model"] = *reply.model;
  if (reply.durationSeconds) result["duration_seconds"] = *reply.durationSeconds;
  json usage = json::object();
  if (reply.thinkingTokens) usage["thinking_tokens"] = *reply.thinkingTokens;
  if (reply.outputTokens) usage["output_tokens"] = *reply.outputTokens;
  // "usage" appears only when at least one count is set.
  if (!usage.empty()) result["usage"] = usage;
  return result.dump() + "\n";
}

std::vector<std::string> splitAtNul(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Each part must end in a NUL, as printf '%s\0' and env -0 write them; text after the last NUL
  // is dropped, and empty text gives no parts.
  for (std::size_t nul = text.find('\0'); nul != std::string::npos; nul = text.find('\0', start)) {
    parts.push_back(text.substr(start, nul - start));
    start = nul + 1;
  }
  return parts;
}

std::string withoutFinalLineFeed(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

std::string FakeProbeTool::scriptBody(Vendor vendor, const FakeProbeReply& reply,
                                      const std::string& recordDir) {
  // R is the record folder, quoted so any character in its path survives the shell.
  std::string body = "R=" + shellQuoted(recordDir) + "\n";
  // What it received, before anything else.
  body +=
      "printf '%s\\0' \"$@\" > \"$R/args\"\n"
      "env -0 > \"$R/env\"\n"
      "pwd -P > \"$R/cwd\"\n"
      "stat -c %a . > \"$R/mode\"\n"
      "ls -A > \"$R/entries\"\n"
      "for f in * .[!.]*; do [ -L \"$f\" ] && printf '%s\\t%s\\t%s\\n' \"$f\" \"$(readlink \"$f\")\" "
      "\"$(command -v \"$f\")\"; done > \"$R/links\"\n";
  // The challenge of the prompt, read with the shell's own pattern removal: its second line
  // holds the start values ("1. p = 7, q = 3"), the third the multiplier ("2. p = p * 2 - q"),
  // the fourth the divisor of the odd branch ("3. If p is odd: q = q + (p % 5); else: ...").
  // The prompt is the one argument of several lines, wherever the tool's arguments put it.
  body +=
      "nl='\n'\n"
      "prompt=\n"
      "for arg in \"$@\"; do case $arg in *\"$nl\"*) prompt=$arg ;; esac; done\n"
      "rest=${prompt#*\"$nl\"}; l2=${rest%%\"$nl\"*}\n"
      "rest=${rest#*\"$nl\"}; l3=${rest%%\"$nl\"*}\n"
      "rest=${rest#*\"$nl\"}; l4=${rest%%\"$nl\"*}\n"
      "t=${l2#*= }; a=${t%%,*}; b=${l2##*= }\n"
      "t=${l3#*\\* }; mul=${t%% *}\n"
      "t=${l4#*% }; mod=${t%%)*}\n"
      "x=$((a * mul - b))\n"
      "if [ $((x & 1)) -ne 0 ]; then y=$((b + x % mod)); else y=$((b + x % 5 + 3)); fi\n"
      "ANSWER=$(((x + y) * 2 - x % 4))\n"
      "WRONG=$((ANSWER + 1))\n";
  // By now ANSWER is known: for p = 7, q = 3, multiplier 2 and divisor 5, x = 11 is odd, so y = 3
  // + 1 = 4 and ANSWER = 15 * 2 - 3 = 27, WRONG = 28. Since the extra commands come after
  // recording and after the answer, they can use ANSWER.
  if (!reply.before.empty()) body += reply.before + "\n";
  // Whole seconds only; a zero or negative value adds no sleep.
  if (reply.sleepSeconds > 0) body += "sleep " + std::to_string(reply.sleepSeconds) + "\n";
  // rawStdout replaces the vendor shape but still passes through hereDocument, so placeholders in
  // it expand too.
  const std::string out = reply.rawStdout ? *reply.rawStdout : standardOutput(vendor, reply);
  if (!out.empty()) {
    // The closing delimiter line supplies the final line feed, so the last one is stripped first;
    // this delimiter is unquoted so the ANSWER variables expand.
    body += "cat <<METERLY_FAKE_OUT\n" + hereDocument(withoutFinalLineFeed(out)) +
            "\nMETERLY_FAKE_OUT\n";
  }
  if (!reply.stderrText.empty()) {
    // The quoted delimiter makes the shell print stderr text with no expansion at all.
    body += "cat >&2 <<'METERLY_FAKE_ERR'\n" + withoutFinalLineFeed(reply.stderrText) +
            "\nMETERLY_FAKE_ERR\n";
  }
  body += "exit " + std::to_string(reply.exitStatus) + "\n";
  return body;
}

FakeProbeTool::FakeProbeTool(FakeExecutable& bin, Vendor vendor, const FakeProbeReply& reply)
    : record_(makeTempFolder("meterly-probe-record")) {
  // Named after the vendor's CLI name, so a lookup through the FakeExecutable folder finds this
  // script.
  path_ = bin.script(std::string(vendorInfo(vendor).cliName), scriptBody(vendor, reply, record_));
}

FakeProbeTool::~FakeProbeTool() {
  std::error_code ignored;
  std::filesystem::remove_all(record_, ignored);
}

std::string FakeProbeTool::read(const std::string& name) const {
  // A record file that was never written reads as empty text.
  std::ifstream in(record_ + "/" + name, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

bool FakeProbeTool::ran() const {
  // "args" is the first file the script writes, so it shows that the script started.
  return std::filesystem::exists(record_ + "/args");
}

std::vector<std::string> FakeProbeTool::arguments() const {
  return splitAtNul(read("args"));
}

std::map<std::string, std::string> FakeProbeTool::environment() const {
  std::map<std::string, std::string> variables;
  for (const std::string& entry : splitAtNul(read("env"))) {
    const auto eq = entry.find('=');
    // Split at the first '=', so a value may itself hold '='; entries without one are skipped.
    if (eq != std::string::npos) variables[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return variables;
}

std::string FakeProbeTool::workingDirectory() const {
  return withoutFinalLineFeed(read("cwd"));
}

std::string FakeProbeTool::workingDirectoryMode() const {
  // The permission bits as the octal digits printed by stat, such as 755.
  return withoutFinalLineFeed(read("mode"));
}

std::vector<std::string> FakeProbeTool::workingDirectoryEntries() const {
  std::vector<std::string> names;
  std::istringstream lines(read("entries"));
  for (std::string name; std::getline(lines, name);) names.push_back(name);
  return names;
}

// Each line holds name, link target and the `command -v` resolution, separated by tabs; a line
// with fewer than two tabs is skipped.
std::map<std::string, FakeProbeTool::Link> FakeProbeTool::links() const {
  std::map<std::string, Link> seen;
  std::istringstream lines(read("links"));
  for (std::string line; std::getline(lines, line);) {
    const auto tab = line.find('\t');
    const auto second = line.find('\t', tab + 1);
    if (second == std::string::npos) continue;
    seen[line.substr(0, tab)] = {line.substr(tab + 1, second - tab - 1), line.substr(second + 1)};
  }
  return seen;
}

}  // namespace meterly::test
