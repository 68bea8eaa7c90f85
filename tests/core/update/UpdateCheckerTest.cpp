#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/update/UpdateCheckState.h"
#include "core/update/UpdateChecker.h"

namespace meterly {
namespace {

using nlohmann::json;

std::optional<UpdateInfo> offered(const json& feed, const std::string& current = "1.1.9",
                                  std::int64_t build = 5, const std::string& os = "6.1.0-18-amd64",
                                  const std::string& arch = "x86_64") {
  return UpdateChecker::evaluate(feed, current, build, os, arch);
}

TEST(UpdateChecker, CompareVersions) {
  struct Case { const char* a; const char* b; int expected; };
  const Case cases[] = {
      {"1.2", "1.2.0", 0},          {"1.10", "1.9", 1},         {"v1.2.3-beta", "1.2.3", 0},
      {"2.0.0-beta.1", "2.0.0", 0}, {"1..2", "1.2", 0},         {"1.x", "1.0", 0},
      {"", "0", 0},                 {"1.2.3", "1.2.4", -1},     {"V2", "1.99.99", 1},
      {"-1.5", "1.5", 0},           {"+3", "3", 0},             {"99999999999999999999", "0", 0},
      {"6.1.0-18-amd64", "6.1", 0}, {"-", "0", 0},              {"1.-2", "1.0", 0},
  };
  for (const Case& t : cases) {
    EXPECT_EQ(UpdateChecker::compareVersions(t.a, t.b), t.expected) << t.a << " vs " << t.b;
    EXPECT_EQ(UpdateChecker::compareVersions(t.b, t.a), -t.expected) << t.b << " vs " << t.a;
  }
}

TEST(UpdateChecker, EvaluateDecidesWhetherAnUpdateIsOffered) {
  struct Case { const char* name; json feed; std::string current; std::int64_t build;
                std::optional<std::string> version; };
  const Case cases[] = {
      {"newer with a v", {{"version", "v1.2.0"}}, "1.1.9", 5, "1.2.0"},
      {"same version, higher build", {{"version", "1.1.9"}, {"build", 6}}, "1.1.9", 5, "1.1.9"},
      {"same version, same build", {{"version", "1.1.9"}, {"build", 5}}, "1.1.9", 5, {}},
      {"same version, no build", {{"version", "1.1.9"}}, "1.1.9", 5, {}},
      {"build as text", {{"version", "1.1.9"}, {"build", "6.9"}}, "1.1.9", 5, "1.1.9"},
      {"equal with trailing zero", {{"version", "1.2"}}, "1.2.0", 1, {}},
      {"1.10 over 1.9", {{"version", "1.10"}}, "v1.9", 1, "1.10"},
      {"pre-release compared as its base", {{"version", "2.0.0-beta.1"}}, "1.9", 1,
       "2.0.0-beta.1"},
      {"older", {{"version", "1.0"}}, "1.1.9", 5, {}},
      {"blank version", {{"version", " \n"}}, "1.1.9", 5, {}},
      {"latest_version", {{"latest_version", "3.0"}}, "1.1.9", 5, "3.0"},
      {"numeric version", {{"version", 2}}, "1.1.9", 5, "2"},
      {"too high minimum system", {{"version", "9.0"}, {"min_os", "15.0"}}, "1.1.9", 5, {}},
      {"empty minimum ignored", {{"version", "9.0"}, {"min_os", ""}, {"minOS", "99"}}, "1.1.9", 5,
       "9.0"},
      {"minimum met", {{"version", "9.0"}, {"minOS", "5.10"}}, "1.1.9", 5, "9.0"},
      {"platform section wins", {{"version", "1.0"}, {"linux", {{"version", "2.0"}}}}, "1.1.9", 5,
       "2.0"},
      {"other platforms' sections are not read", {{"version", "1.0"}, {"macos", {{"version", "2.0"}}}},
       "1.1.9", 5, {}},
      {"huge build is no build", {{"version", "1.1.9"}, {"build", 1e30}}, "1.1.9", 5, {}},
      {"not an object", json::array({1}), "1.1.9", 5, {}},
  };
  for (const Case& t : cases) {
    const auto update = offered(t.feed, t.current, t.build);
    EXPECT_EQ(update ? std::optional<std::string>(update->version) : std::nullopt, t.version)
        << t.name;
  }
  EXPECT_EQ(offered({{"version", "1.1.9"}, {"build", 6.9}}, "1.1.9", 5)->build, 6);
}

TEST(UpdateChecker, EvaluateReadsTheDetails) {
  const std::string home = UpdateChecker::fallbackDownloadURL();
  struct Case { const char* name; json feed; std::string url; };
  const Case urls[] = {
      {"installer skipped",
       {{"linux_x86_64_url", "https://dl.example/Meterly.EXE"}, {"url", "https://dl.example/m.tar.gz"}},
       "https://dl.example/m.tar.gz"},
      {"arch first",
       {{"x86_64_url", " https://dl.example/a "}, {"linux_url", "https://dl.example/b"}},
       "https://dl.example/a"},
      {"ftp only", {{"download_url", "ftp://dl.example/m.tar.gz"}}, home},
      {"msi and garbage", {{"downloadUrl", "https://dl.example/x.msi"}, {"url", "not a url"}}, home},
      {"another machine's key", {{"aarch64_url", "https://dl.example/arm"}}, home},
  };
  for (const Case& t : urls) {
    json feed = t.feed;
    feed["version"] = "9";
    EXPECT_EQ(offered(feed)->downloadURL, t.url) << t.name;
  }

  auto update = offered({{"version", "9"}, {"release_notes", "  \n"}, {"notes", "ignored"},
                         {"force", "true"}});
  EXPECT_FALSE(update->releaseNotes);
  EXPECT_FALSE(update->force);
  update = offered({{"version", "9"}, {"releaseNotes", "\n修复若干问题\n"}, {"force", "yes"},
                    {"mandatory", 1}, {"published_at", "garbage"}, {"publishedAt", 1'760'000'000}});
  EXPECT_EQ(update->releaseNotes, "修复若干问题");
  EXPECT_TRUE(update->force);
  EXPECT_FALSE(update->publishedAt);  // "published_at" is present, so it decides
  update = offered({{"version", "9"}, {"publishedAt", "2026-01-05T08:30:00Z"}, {"force", false},
                    {"mandatory", true}});
  EXPECT_EQ(update->publishedAt, Date(1'767'601'800));
  EXPECT_FALSE(update->force);
  EXPECT_EQ(update->build, std::nullopt);
  // Outside text: the version on one line; the notes keep their lines, each one cleaned.
  update = offered({{"version", "9.0\x1b]0;x\x07\n"},
                    {"notes", "修复\x1b[2J\t问题\r\n\u202e新增\u2028完"}});
  EXPECT_EQ(update->version, "9.0]0;x");
  EXPECT_EQ(update->releaseNotes, "修复[2J 问题\n新增\n完");
  // A version of a megabyte and notes of a thousand long lines reach the banner bounded.
  std::string notes;
  for (int i = 0; i < 1000; ++i) notes += std::string(2000, 'n') + "\n";
  const std::string longVersion = "9.0-" + std::string(1'000'000, 'x');
  update = offered({{"version", longVersion}, {"notes", notes}});
  ASSERT_TRUE(update && update->releaseNotes);
  EXPECT_EQ(update->version, ShownText::clean(longVersion));
  EXPECT_TRUE(update->version.view().ends_with("…"));
  std::size_t lines = 0;
  for (std::size_t start = 0; start <= update->releaseNotes->size(); ++lines) {
    const std::size_t end = std::min(update->releaseNotes->find('\n', start), update->releaseNotes->size());
    const std::string line = update->releaseNotes->substr(start, end - start);
    EXPECT_EQ(ShownText::clean(line).str(), line);
    start = end + 1;
  }
  EXPECT_EQ(lines, UpdateInfo::maxReleaseNoteLines + 1);
  EXPECT_TRUE(update->releaseNotes->ends_with("\n…"));
}

TEST(UpdateCheckState, ComparesCaseAndPayload) {
  UpdateInfo info;
  info.version = ShownText::literal("1.2");
  EXPECT_EQ(UpdateCheckState::available(info), UpdateCheckState::available(info));
  UpdateInfo other = info;
  other.force = true;
  EXPECT_NE(UpdateCheckState::available(info), UpdateCheckState::available(other));
  EXPECT_NE(UpdateCheckState::upToDate("1"), UpdateCheckState::failed("1"));
  EXPECT_EQ(UpdateCheckState::idle(), UpdateCheckState{});
  EXPECT_NE(UpdateCheckState::idle(), UpdateCheckState::checking());
}

}  // namespace
}  // namespace meterly
