#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/model/ProviderKind.h"
#include "support/FakeExecutable.h"

namespace meterly::test {

// How a fake command-line assistant answers the live probe.
struct FakeProbeReply {
  enum class Answer { correct, wrong, none };
  // The reply: "ANSWER=" and the challenge's result, that result plus one, or a text without
  // digits.
  Answer answer = Answer::correct;
  // A reply of its own instead; "{answer}" in it becomes the right result, "{wrong}" that plus one.
  std::optional<std::string> replyText;
  std::optional<std::string> model;
  std::optional<std::int64_t> thinkingTokens;
  std::optional<std::int64_t> outputTokens;
  // The tool's own measure of the request (Claude Code and agy print one; Codex does not).
  std::optional<double> durationSeconds;
  // Printed on standard output instead of the tool's usual form ("{answer}" and "{wrong}" as
  // above); an empty text prints nothing.
  std::optional<std::string> rawStdout;
  std::string stderrText;  // printed on standard error, as it is
  int exitStatus = 0;
  double sleepSeconds = 0;  // waited before answering
  std::string before;       // shell lines run before answering, in the tool's working folder
};

// A fake `codex`, `claude` or `agy` written into a FakeExecutable folder. It works out the
// challenge of the prompt it is given (so it can answer right, or wrong on purpose, whatever
// challenge was drawn), prints its reply in the tool's output form, and records what it received
// in a folder of its own (removed when this object goes).
//
//   FakeExecutable bin;
//   FakeProbeTool codex(bin, Vendor::gpt, {.answer = FakeProbeReply::Answer::wrong});
//   env["PATH"] = bin.dir() + ":/usr/bin:/bin";
//   ... run the probe or `meterly --diagnose gpt --probe` ...
//   EXPECT_EQ(codex.arguments().front(), "exec");
class FakeProbeTool {
 public:
  FakeProbeTool(FakeExecutable& bin, Vendor vendor, const FakeProbeReply& reply = {});
  FakeProbeTool(const FakeProbeTool&) = delete;
  FakeProbeTool& operator=(const FakeProbeTool&) = delete;
  ~FakeProbeTool();

  const std::string& path() const { return path_; }

  // What the last run received and saw; empty before a run.
  bool ran() const;
  std::vector<std::string> arguments() const;
  std::map<std::string, std::string> environment() const;
  std::string workingDirectory() const;                      // the folder it ran in
  std::string workingDirectoryMode() const;                  // its permission bits in octal, "700"
  std::vector<std::string> workingDirectoryEntries() const;  // names in it when it started
  // The links in that folder when it started: where each points, and where the tool's PATH
  // finds a command of that name.
  struct Link {
    std::string target;
    std::string foundOnPath;
    bool operator==(const Link&) const = default;
  };
  std::map<std::string, Link> links() const;

  // The script text of such a tool, recording into `recordDir`.
  static std::string scriptBody(Vendor vendor, const FakeProbeReply& reply,
                                const std::string& recordDir);

 private:
  std::string read(const std::string& name) const;

  std::string record_;
  std::string path_;
};

}  // namespace meterly::test
