#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/Date.h"
#include "core/util/Secrets.h"
#include "core/util/Shell.h"
#include "support/LoopbackServer.h"
#include "support/MeterlyProcess.h"
#include "support/SharedRun.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

using test::CannedResponse;

// Secrets of the shapes a server or a tool may quote back in an error.
const std::string kAwsSecret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCY";
const std::string kCookie = "0a1b2c3d4e5f6a7b8c9d0e1f";
const std::string kRefreshToken = "rt-Qm3Wx8Zp2Lk7Vn4Bc9Hd";
const std::string kPassword = "pw-Zt5Yq1Xs8Wr4Ve7U";
const std::string kGitLab = "xY7z8A9b0C1d2E3f4G5h";
const std::string kNpm = "a1B2c3D4e5F6g7H8i9J0k1L2m3N4o5P6q7R8";
const std::string kHuggingFace = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789";
const std::string kStripe = "51H8abcdEFGHijklMNOP";
const std::string kSlackApp = "1-A0123456789-1234567890123";
const std::string kPem = "MIIEvQIBADANBgkqhkiG9w0BAQEFAASC";

// A source whose error answer echoes the middle of the credential it was sent.
struct Source {
  const char* kind;
  const char* path;  // of the answer that fails
  int status;
  std::string credential;
};

// `meterly --dump KIND` as a new user runs it, against a loopback server whose error answers
// quote the middle of the credential they were sent along with secrets of other shapes.
class DumpEchoedSecrets : public ::testing::Test {
 protected:
  void login(const Source& source) {
    const std::string kind = source.kind;
    if (kind == "codex") {
      home.writeFile(".codex/auth.json",
                     R"({"tokens":{"access_token":")" + source.credential + R"("}})", 0600);
    } else if (kind == "claude") {
      const long long inAnHour = static_cast<long long>((Date::now().seconds + 3600) * 1000);
      home.writeFile(".claude/.credentials.json",
                     R"({"claudeAiOauth":{"accessToken":")" + source.credential +
                         R"(","expiresAt":)" + std::to_string(inAnHour) + "}}",
                     0600);
    }
  }

  // `meterly --dump` of the source whose failing answer is an error object with `message`; the
  // run ends with status 1.
  Shell::Result dumpFailing(const Source& source, const std::string& message) {
    server.get(source.path, CannedResponse::json(R"({"error":{"message":")" + message + R"("}})",
                                                 source.status));
    login(source);
    Shell::Result result = dump(source);
    EXPECT_EQ(result.status, 1) << result.stdoutText << result.stderrText;
    return result;
  }

  Shell::Result dump(const Source& source) {
    auto env = test::userEnvironment();
    env["METERLY_ENDPOINTS"] = home.writeFile(
        "endpoints.json", test::unreachableEndpoints({{"chatgptBackend", server.origin()},
                                                      {"anthropicApi", server.origin()}}));
    if (std::string(source.kind) == "anthropicAPI") env["ANTHROPIC_ADMIN_KEY"] = source.credential;
    return test::runMeterly({"--dump", source.kind}, env);
  }

  test::TempHome home;
  test::LoopbackServer server;
};

TEST_F(DumpEchoedSecrets, NoDozenCharactersOfASecretInARow) {
  const std::vector<Source> sources = {
      {"codex", "/backend-api/wham/usage", 403, "cdx-Hq2Zx9LmP4vR8sK1wN6yB3cD5fG0jT7uE"},
      {"claude", "/api/oauth/usage", 403, "sk-ant-oat01-Zq8xV3mK9pL2wR7tY5nB4cD6fG1hJ0"},
      {"anthropicAPI", "/v1/organizations/usage_report/messages", 400,
       "sk-ant-admin01-Lp4Ks8Jd2Hf6Gg0Aa3Ss7Dd1Ff5"},
  };
  const std::vector<std::string> others = {kAwsSecret, kCookie,      kRefreshToken, kPassword,
                                           kGitLab,    kNpm,         kHuggingFace,  kStripe,
                                           kSlackApp,  kPem};
  for (const Source& source : sources) {
    const std::string middle = source.credential.substr(10, 20);
    // Each message stays within the 160 characters of an error snippet.
    const std::vector<std::string> messages = {
        "unknown credential " + middle + " for this account",
        "aws_secret_access_key=" + kAwsSecret + " Cookie: sid=" + kCookie +
            R"( \"refreshToken\": \")" + kRefreshToken + R"(\")",
        "relay https://me:" + kPassword + "@relay.example/ glpat-" + kGitLab + " npm_" + kNpm,
        "hf_" + kHuggingFace + " sk_live_" + kStripe + " xapp-" + kSlackApp +
            " -----BEGIN PRIVATE KEY-----" + kPem,
    };
    for (const std::string& message : messages) {
      SCOPED_TRACE(std::string(source.kind) + ": " + message);
      const Shell::Result result = dumpFailing(source, message);
      EXPECT_NE(result.stdoutText.find("[error]"), std::string::npos) << result.stdoutText;
      EXPECT_NE(result.stdoutText.find("  ! "), std::string::npos) << result.stdoutText;
      for (const std::string& secret : others) {
        EXPECT_LT(test::longestSharedRun(result.stdoutText, secret), kShortestSharedRun)
            << secret << " in " << result.stdoutText;
      }
      EXPECT_LT(test::longestSharedRun(result.stdoutText, source.credential), kShortestSharedRun)
          << result.stdoutText;
      EXPECT_LT(test::longestSharedRun(result.stderrText, source.credential), kShortestSharedRun);
    }
  }
}

// The error echoes the credential with a character that draws nothing after every tenth one,
// written as it is or as a JSON escape, or in full-width letters: what the reader sees, without
// what draws nothing and with widths folded, holds no dozen characters of it.
TEST_F(DumpEchoedSecrets, NoDozenCharactersOfASecretInARowAsAReaderSeesIt) {
  const std::vector<Source> sources = {
      {"codex", "/backend-api/wham/usage", 403, "cdx-Hq2Zx9LmP4vR8sK1wN6yB3cD5fG0jT7uE"},
      {"claude", "/api/oauth/usage", 403, "sk-ant-oat01-Zq8xV3mK9pL2wR7tY5nB4cD6fG1hJ0"},
      {"anthropicAPI", "/v1/organizations/usage_report/messages", 400,
       "sk-ant-admin01-Lp4Ks8Jd2Hf6Gg0Aa3Ss7Dd1Ff5"},
  };
  const auto sprinkled = [](std::string_view credential, std::string_view hidden) {
    std::string text;
    for (std::size_t i = 0; i < credential.size(); ++i) {
      text += credential[i];
      if ((i + 1) % 10 == 0) text += hidden;
    }
    return text;
  };
  const auto fullWidth = [](std::string_view ascii) {
    std::string wide;
    for (const char ch : ascii) {
      const char32_t c = static_cast<unsigned char>(ch) + 0xFEE0;  // U+FF01 to U+FF5E
      wide += static_cast<char>(0xE0 | (c >> 12));
      wide += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      wide += static_cast<char>(0x80 | (c & 0x3F));
    }
    return wide;
  };
  for (const Source& source : sources) {
    std::vector<std::string> echoes;
    for (const std::string hidden : {"\u200B", "\u00AD", "\uFEFF", "\uFE0F", "\U000E0020", "\u3164",
                                     "\\u200b", "\\u00ad\\u2060", "\\ufe0f"}) {
      echoes.push_back(sprinkled(source.credential, hidden));
    }
    echoes.push_back(fullWidth(source.credential));
    for (const std::string& echo : echoes) {
      const std::string message = "unknown credential " + echo + " for this account";
      SCOPED_TRACE(std::string(source.kind) + ": " + message);
      const Shell::Result result = dumpFailing(source, message);
      EXPECT_NE(result.stdoutText.find("unknown credential"), std::string::npos)
          << result.stdoutText;
      EXPECT_LT(test::longestSharedRun(test::asAReaderSeesIt(result.stdoutText), source.credential),
                kShortestSharedRun)
          << result.stdoutText;
      EXPECT_LT(test::longestSharedRun(test::asAReaderSeesIt(result.stderrText), source.credential),
                kShortestSharedRun);
    }
  }
}

}  // namespace
}  // namespace meterly
