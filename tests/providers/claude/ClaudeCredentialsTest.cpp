/*
 * Checks how ClaudeProvider finds and reads a login: the ordered candidate paths built from the
 * home folder and CLAUDE_CONFIG_DIR, how parseCredentials reads the token, plan fields and expiry,
 * and how loadCredentials walks the configured file, the keychain callback and the two usual
 * files. A fixture lays files out in a temporary home and counts keychain calls, so each case
 * checks which source wins and whether later sources were asked at all. Errors are checked by kind
 * and by exact text, which tells "nothing found" apart from "found but unreadable".
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/model/ProviderError.h"
#include "providers/claude/ClaudeCredentials.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

using ClaudeProvider::CredentialSources;
using ClaudeProvider::Credentials;

// Message expected when no source holds a login, including when every file was passed over as
// blank or unusable.
constexpr const char* notFoundText = "未找到 Claude Code 登录凭据（请先安装并登录 Claude Code）";
// Message expected when a source with content fails to parse or holds no token; parseCredentials
// raises it for every bad input below, the empty text included.
constexpr const char* unreadableText = "Claude Code 凭据格式无法识别（请重新登录 Claude Code）";

// Builds a complete credentials text around the given token, with every field parseCredentials
// reads; expiresAt is in milliseconds and should come back as 1767225600 seconds.
std::string login(const std::string& token) {
  return R"({"claudeAiOauth":{"accessToken":")" + token +
         R"(","refreshToken":"r","expiresAt":1767225600000,"scopes":["user:inference"],)"
         R"("subscriptionType":"max","rateLimitTier":"default_claude_max_20x"}})";
}

// The configured folder, after trimming blanks and expanding a leading tilde, comes first, then
// ~/.claude and ~/.config/claude; a value of only blanks counts as unset, and an absolute folder
// with a trailing slash gives no doubled separator.
TEST(ClaudeCredentialPaths, FollowTheConfiguredFolderThenTheUsualPlaces) {
  struct Case {
    const char* name;
    std::optional<std::string> configDir;
    std::vector<std::string> expected;  // relative to the home folder unless absolute
  };
  const std::string home = "/home/u";
  const std::vector<Case> cases = {
      {"unset", std::nullopt, {".claude/.credentials.json", ".config/claude/.credentials.json"}},
      {"blanks only", " \t\n ", {".claude/.credentials.json", ".config/claude/.credentials.json"}},
      {"tilde with blanks",
       "  ~/cfg/claude \n",
       {"cfg/claude/.credentials.json", ".claude/.credentials.json",
        ".config/claude/.credentials.json"}},
      {"tilde alone", "~", {".credentials.json", ".claude/.credentials.json",
                            ".config/claude/.credentials.json"}},
      {"absolute", "/srv/claude/",
       {"/srv/claude/.credentials.json", ".claude/.credentials.json",
        ".config/claude/.credentials.json"}},
  };
  for (const Case& c : cases) {
    ClaudeProvider::Environment env;
    // With configDir nullopt the variable is left out of the map entirely rather than set to an
    // empty value.
    if (c.configDir) env["CLAUDE_CONFIG_DIR"] = *c.configDir;
    std::vector<std::string> expected;
    for (const std::string& path : c.expected) {
      // Relative expectations are joined to the home folder with one slash; paths beginning with a
      // slash are kept as written.
      expected.push_back(path.starts_with("/") ? path : home + "/" + path);
    }
    EXPECT_EQ(ClaudeProvider::candidateCredentialPaths(home, env), expected) << c.name;
  }
}

// expiresAt is normalized to seconds whatever its form: 1767225600000 and 1767225600 both give
// 1767225600, so large numbers are read as milliseconds, while 0, negative values and null leave
// no expiry.
TEST(ClaudeCredentialsParsing, ReadsTheLoginAndItsExpiryInEveryForm) {
  const Credentials full = ClaudeProvider::parseCredentials(login("tok-1"));
  EXPECT_EQ(full.accessToken, "tok-1");
  EXPECT_EQ(full.subscription, "max");
  EXPECT_EQ(full.rateLimitTier, "default_claude_max_20x");
  ASSERT_TRUE(full.expiresAt);
  EXPECT_DOUBLE_EQ(full.expiresAt->seconds, 1767225600);

  struct Case {
    const char* expiresAt;
    std::optional<double> expected;
  };
  const std::vector<Case> cases = {
      {"1767225600000", 1767225600},           // milliseconds
      {"1767225600", 1767225600},              // seconds
      {R"("2026-01-01T00:00:00Z")", 1767225600},  // ISO text
      {R"("1767225600000")", 1767225600},      // numeric text
      {"0", std::nullopt},
      {"-5", std::nullopt},
      {"null", std::nullopt},
  };
  for (const Case& c : cases) {
    // Only accessToken and expiresAt are present, so the plan fields checked below must stay
    // empty.
    const std::string json =
        std::string(R"({"claudeAiOauth":{"accessToken":"t","expiresAt":)") + c.expiresAt + "}}";
    const Credentials credentials = ClaudeProvider::parseCredentials(json);
    // ASSERT ends this case before expiresAt is dereferenced when presence differs from the
    // expectation.
    ASSERT_EQ(credentials.expiresAt.has_value(), c.expected.has_value()) << c.expiresAt;
    if (c.expected) {
      EXPECT_DOUBLE_EQ(credentials.expiresAt->seconds, *c.expected) << c.expiresAt;
    }
    EXPECT_FALSE(credentials.subscription);
    EXPECT_FALSE(credentials.rateLimitTier);
  }
}

// Every input here, from empty text to an object whose token is null or missing, must raise
// notConfigured with the unreadable message, never the not-found one.
TEST(ClaudeCredentialsParsing, RejectsWhatHoldsNoUsableLogin) {
  const std::vector<std::string> bad = {
      "",
      "not json",
      R"({"claudeAiOauth":)",                                   // truncated
      R"([{"claudeAiOauth":{"accessToken":"t"}}])",              // not an object
      R"({"accessToken":"t"})",                                  // no claudeAiOauth
      R"({"claudeAiOauth":"t"})",                                // not an object
      R"({"claudeAiOauth":{"accessToken":""}})",                 // empty token
      R"({"claudeAiOauth":{"accessToken":null}})",
      R"({"claudeAiOauth":{"refreshToken":"r"}})",
  };
  for (const std::string& text : bad) {
    try {
      ClaudeProvider::parseCredentials(text);
      // Reached only when parseCredentials returns instead of throwing.
      ADD_FAILURE() << "accepted: " << text;
    } catch (const ProviderError& error) {
      EXPECT_EQ(error.kind(), ProviderError::Kind::notConfigured) << text;
      EXPECT_STREQ(error.what(), unreadableText) << text;
    }
  }
}

// What each place holds in one case of the search.
struct Places {
  std::optional<std::string> configured;  // file in CLAUDE_CONFIG_DIR (the variable is set)
  // Text the keychain callback returns; nullopt stands for nothing stored there.
  std::optional<std::string> keychain;
  std::optional<std::string> dotClaude;   // ~/.claude/.credentials.json
  std::optional<std::string> dotConfig;   // ~/.config/claude/.credentials.json
};

// The search helper returns a token or an error message as one string, so case tables can mix both
// outcomes; keychainCalls holds how often the latest search asked the keychain.
class ClaudeCredentialsSearch : public ::testing::Test {
 protected:
  // Lays the places out in a fresh home and runs the search; gives the token found or the
  // error's text.
  std::string search(const Places& places, bool configured = true) {
    // Each search gets its own temporary home, so files from an earlier case are not seen.
    test::TempHome home;
    if (places.configured) home.writeFile("cfg/.credentials.json", *places.configured, 0600);
    if (places.dotClaude) home.writeFile(".claude/.credentials.json", *places.dotClaude, 0600);
    if (places.dotConfig) home.writeFile(".config/claude/.credentials.json", *places.dotConfig, 0600);
    CredentialSources sources;
    sources.home = home.home();
    // Surrounding blanks and a tilde send the search through the same trimming and expansion as
    // candidateCredentialPaths, landing on the cfg file written above.
    if (configured) sources.env["CLAUDE_CONFIG_DIR"] = " ~/cfg ";
    keychainCalls = 0;
    // The lambda captures places and the fixture by reference, which holds only because
    // loadCredentials runs before search returns.
    sources.keychain = [&]() -> std::optional<std::string> {
      ++keychainCalls;
      return places.keychain;
    };
    try {
      return ClaudeProvider::loadCredentials(sources).accessToken;
    } catch (const ProviderError& error) {
      // Every failing search must be notConfigured; callers then tell the two failures apart by
      // message.
      EXPECT_EQ(error.kind(), ProviderError::Kind::notConfigured);
      return error.what();
    }
  }
  int keychainCalls = 0;
};

// Sources are tried as configured file, keychain, ~/.claude, ~/.config/claude; a source of only
// whitespace (spaces, line ends, U+3000) is passed over, but the first with content ends the
// search, even when it is malformed and a later source is valid.
TEST_F(ClaudeCredentialsSearch, TheFirstNonBlankSourceDecides) {
  struct Case {
    const char* name;
    Places places;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"configured folder first", {login("cfg"), login("kc"), login("dot"), login("xdg")}, "cfg"},
      {"keychain before the usual files", {std::nullopt, login("kc"), login("dot"), login("xdg")}, "kc"},
      {"malformed configured file is final", {"{oops", login("kc"), login("dot"), std::nullopt},
       unreadableText},
      {"malformed ~/.claude loses to the keychain", {std::nullopt, login("kc"), "{oops", std::nullopt},
       "kc"},
      {"malformed ~/.claude without keychain", {std::nullopt, std::nullopt, "{oops", login("xdg")},
       unreadableText},
      {"empty token is final", {std::nullopt, std::nullopt,
                                R"({"claudeAiOauth":{"accessToken":""}})", login("xdg")},
       unreadableText},
      {"line-end-only files are skipped", {"\n", "  \n", "\r\n", login("xdg")}, "xdg"},
      {"blank keychain text is skipped", {std::nullopt, " \n", login("dot"), std::nullopt}, "dot"},
      {"nothing anywhere", {}, notFoundText},
      {"only blanks anywhere", {"\n", "\n", "\u3000\n", " "}, notFoundText},
  };
  for (const Case& c : cases) EXPECT_EQ(search(c.places), c.expected) << c.name;
}

// With a valid configured file the keychain is never called; when the search must go past it, it
// is called exactly once even though it returns nothing.
TEST_F(ClaudeCredentialsSearch, TheKeychainIsAskedOnlyWhenNeeded) {
  EXPECT_EQ(search({login("cfg"), login("kc"), std::nullopt, std::nullopt}), "cfg");
  EXPECT_EQ(keychainCalls, 0);
  EXPECT_EQ(search({std::nullopt, std::nullopt, login("dot"), std::nullopt}), "dot");
  EXPECT_EQ(keychainCalls, 1);
}

TEST_F(ClaudeCredentialsSearch, WithoutTheVariableTheUsualFilesAreRead) {
  // The cfg file exists, but without the variable it is no candidate, so the usual file supplies
  // the token.
  EXPECT_EQ(search({login("cfg"), std::nullopt, std::nullopt, login("xdg")}, false), "xdg");
}

// Folders, FIFOs, files over 1 MiB and text that is not UTF-8 count as absent rather than
// malformed: the search moves on, and with nothing else left the result is the not-found message.
TEST(ClaudeCredentialsFiles, OnlySmallRegularTextFilesAreRead) {
  test::TempHome home;
  CredentialSources sources;
  sources.home = home.home();
  // An absolute folder this time, with no tilde or blanks to handle.
  sources.env["CLAUDE_CONFIG_DIR"] = home.path("cfg");
  home.writeFile(".config/claude/.credentials.json", login("xdg"), 0600);

  // Unlike the fixture, this helper does not check the error kind; it only returns the token or
  // the message.
  const auto found = [&] {
    try {
      return ClaudeProvider::loadCredentials(sources).accessToken;
    } catch (const ProviderError& error) {
      return std::string(error.what());
    }
  };

  // A folder where the file should be.
  home.writeFile("cfg/.credentials.json/x", "", 0600);
  // A FIFO, which must not hold the search in open().
  std::filesystem::create_directories(home.path(".claude"));
  // mkfifo returns 0 on success; the ASSERT keeps the test from passing on a search that never met
  // a FIFO.
  ASSERT_EQ(::mkfifo(home.path(".claude/.credentials.json").c_str(), 0600), 0);
  // Both the folder in the configured place and the FIFO are passed over, leaving the usual file.
  EXPECT_EQ(found(), "xdg");

  // Larger than 1 MiB: padded with blanks so it would still parse.
  home.writeFile(".config/claude/.credentials.json",
                 login("big") + std::string(1024 * 1024, ' '), 0600);
  // One MiB of blanks plus the login exceeds the bound by the login's length; with the only
  // readable file now too large, the answer is not-found, not unreadable.
  EXPECT_EQ(found(), notFoundText);

  // Not UTF-8.
  home.writeFile(".config/claude/.credentials.json",
                 std::string(R"({"claudeAiOauth":{"accessToken":"t)") + "\xff" + R"("}})", 0600);
  // A byte that is invalid in UTF-8 inside the token likewise makes the file count as absent
  // rather than malformed.
  EXPECT_EQ(found(), notFoundText);
}

}  // namespace
}  // namespace meterly
