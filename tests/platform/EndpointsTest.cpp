/*
 * These tests check the Endpoints table of named service origins, its shipped defaults, and the
 * JSON overrides file named by METERLY_ENDPOINTS. EndpointsOverride writes that file and points
 * the variable at it, and ScopedEnv sets or clears the variable, so each origin lookup reads
 * whatever file is current. The tests cover how values are trimmed or ignored, how files that are
 * broken, missing, too large or not regular leave the defaults in place, and how the variable is
 * restored afterwards. A final test compiles small snippets to show that only names in the table
 * are accepted when the code is built.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/util/Shell.h"
#include "platform/Endpoints.h"
#include "support/EndpointsOverride.h"
#include "support/SourceTree.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

using test::EndpointsOverride;
using test::ScopedEnv;

TEST(Endpoints, ShippedDefaultsAreThePublicOriginsOrEmpty) {
  struct Case {
    const char* name;
    const char* origin;
  };
  for (const Case c : {Case{"chatgptBackend", "https://chatgpt.com"},
                       Case{"anthropicApi", "https://api.anthropic.com"},
                       Case{"anthropicConsole", "https://console.anthropic.com"},
                       Case{"openaiStatus", "https://status.openai.com"},
                       Case{"anthropicStatus", "https://status.anthropic.com"},
                       Case{"googleCloudStatus", "https://status.cloud.google.com"},
                       Case{"forecastPrimary", ""}, Case{"forecastFallback", ""},
                       Case{"appSite", ""}, Case{"topUpShop", ""},
                       Case{"ga4", "https://www.google-analytics.com"},
                       Case{"chatgptWeb", "https://chatgpt.com"},
                       Case{"claudeWeb", "https://claude.ai"},
                       Case{"cloudflareResolver", "https://1.1.1.1"},
                       Case{"cloudflareWeb", "https://www.cloudflare.com"},
                       Case{"googleConnectivity", "https://www.gstatic.com"},
                       Case{"ipRiskPrimary", ""},
                       Case{"ipRiskSecondary", "https://api.ipquery.io"},
                       Case{"ipGeoPrimary", "https://ipwho.is"},
                       Case{"ipGeoFallback", "https://ipinfo.io"},
                       Case{"benchmarkSite", ""}}) {
    // The lookup is keyed by the case's name, and the name is streamed so a failing case shows
    // which entry broke.
    EXPECT_EQ(Endpoints::defaults().at(c.name), c.origin) << c.name;
  }
  // The count pins the table at exactly the 21 listed names, so any added entry fails here until
  // it is given a case above.
  EXPECT_EQ(Endpoints::defaults().size(), 21u);
}

TEST(Endpoints, WithoutOverridesTheDefaultsApply) {
  EndpointsOverride none;
  ScopedEnv env;
  // Clearing the variable after the override exists means no file is read at all, not even the
  // empty one the override wrote.
  env.set("METERLY_ENDPOINTS", std::nullopt);
  EXPECT_EQ(Endpoints::origin("chatgptBackend"), "https://chatgpt.com");
  for (const Endpoints::Entry& entry : Endpoints::table) {
    EXPECT_EQ(Endpoints::defaults().at(std::string(entry.name)), entry.origin) << entry.name;
  }
  // Equal sizes, together with the loop, mean defaults holds each table entry with its own origin
  // and no extra names.
  EXPECT_EQ(Endpoints::defaults().size(), std::size(Endpoints::table));
}

TEST(Endpoints, FileOverridesEntries) {
  EndpointsOverride endpoints;
  endpoints.writeRaw(R"({
    "chatgptBackend": "http://127.0.0.1:8123/",
    "appSite": "http://127.0.0.1:9000//",
    "chatgptBackand": "http://127.0.0.1:9001",
    "anthropicApi": 5,
    "openaiStatus": null,
    "anthropicStatus": {"origin": "http://x"},
    "ga4": ""
  })");

  // Trailing slashes are trimmed: one from port 8123, and both from "9000//" on the next line.
  EXPECT_EQ(Endpoints::origin("chatgptBackend"), "http://127.0.0.1:8123");
  EXPECT_EQ(Endpoints::origin("appSite"), "http://127.0.0.1:9000");
  // A number, a null or an object in place of a string is ignored, and the default stays.
  EXPECT_EQ(Endpoints::origin("anthropicApi"), "https://api.anthropic.com");
  EXPECT_EQ(Endpoints::origin("openaiStatus"), "https://status.openai.com");
  EXPECT_EQ(Endpoints::origin("anthropicStatus"), "https://status.anthropic.com");
  EXPECT_EQ(Endpoints::origin("ga4"), "");  // an empty override switches a source off
  // A name left out of the file keeps its default.
  EXPECT_EQ(Endpoints::origin("googleCloudStatus"), "https://status.cloud.google.com");
}

// A name the table does not have, in the file, is never asked for: it changes no origin, and the
// names the table has still read theirs from the same file.
TEST(Endpoints, UnknownNamesInTheFileChangeNothing) {
  EndpointsOverride endpoints{{"chatgptBackand", "http://127.0.0.1:9001"},
                              {"ipService", "http://127.0.0.1:9002"},
                              {"appSite", "http://127.0.0.1:9000"}};
  for (const Endpoints::Entry& entry : Endpoints::table) {
    // Name::find is the runtime lookup, and every name in the table must resolve through it.
    const auto name = Endpoints::Name::find(entry.name);
    ASSERT_TRUE(name) << entry.name;
    const std::string expected =
        entry.name == "appSite" ? "http://127.0.0.1:9000" : std::string(entry.origin);
    EXPECT_EQ(Endpoints::origin(*name), expected) << entry.name;
  }
  EXPECT_FALSE(Endpoints::Name::find("chatgptBackand"));
  // Empty text is not a name, so find yields nothing.
  EXPECT_FALSE(Endpoints::Name::find(""));
}

TEST(Endpoints, ChangesToTheFileTakeEffectAtOnce) {
  EndpointsOverride endpoints{{"anthropicApi", "http://127.0.0.1:1111"}};
  EXPECT_EQ(Endpoints::origin("anthropicApi"), "http://127.0.0.1:1111");
  // The file is read again on each lookup, so the new value shows without any reload step.
  endpoints.set("anthropicApi", "http://127.0.0.1:2222");
  EXPECT_EQ(Endpoints::origin("anthropicApi"), "http://127.0.0.1:2222");
}

TEST(Endpoints, BrokenOrMissingFileKeepsTheDefaults) {
  EndpointsOverride endpoints;
  ScopedEnv env;
  // Each of these contents is rejected as a whole. The last one holds a valid entry, but because
  // of its trailing comma the default still wins.
  for (const std::string contents :
       {"", "{", "[\"chatgptBackend\"]", "\"http://127.0.0.1\"", "{\"chatgptBackend\": \"\xFF\"}",
        "{\"chatgptBackend\": \"http://127.0.0.1:1\",}"}) {
    endpoints.writeRaw(contents);
    EXPECT_EQ(Endpoints::origin("chatgptBackend"), "https://chatgpt.com") << contents;
  }
  // The variable points at a path that does not exist.
  env.set("METERLY_ENDPOINTS", endpoints.path() + ".missing");
  EXPECT_EQ(Endpoints::origin("chatgptBackend"), "https://chatgpt.com");

  // Not a regular file: a FIFO nobody writes to must not hang the lookup.
  const std::string fifo = endpoints.path() + ".fifo";
  // The FIFO is made with owner read and write permissions. Opening it for reading with no writer
  // would block, so the lookup has to check the file type first.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  env.set("METERLY_ENDPOINTS", fifo);
  EXPECT_EQ(Endpoints::origin("chatgptBackend"), "https://chatgpt.com");
  ::unlink(fifo.c_str());

  // Larger than any overrides file.
  const std::string origin = R"({"chatgptBackend": "http://127.0.0.1:1"})";
  // The JSON is valid, but 1024 * 1024 spaces of padding push the file past the size limit, so the
  // whole file is refused.
  endpoints.writeRaw(origin + std::string(1024 * 1024, ' '));
  // The variable still names the FIFO from above, so it is pointed back at the padded file.
  env.set("METERLY_ENDPOINTS", endpoints.path());
  EXPECT_EQ(Endpoints::origin("chatgptBackend"), "https://chatgpt.com");
}

TEST(Endpoints, OverrideRestoresTheEarlierVariable) {
  ScopedEnv earlier;
  earlier.set("METERLY_ENDPOINTS", "/earlier/value.json");
  {
    EndpointsOverride endpoints{{"appSite", "http://127.0.0.1:1"}};
    // While it lives, the override replaces the earlier value with its own file's path.
    EXPECT_EQ(std::string(std::getenv("METERLY_ENDPOINTS")), endpoints.path());
  }
  EXPECT_STREQ(std::getenv("METERLY_ENDPOINTS"), "/earlier/value.json");
  earlier.set("METERLY_ENDPOINTS", std::nullopt);
  { EndpointsOverride endpoints; }
  // When the variable was unset before the override, it is unset again once the override is
  // destroyed.
  EXPECT_EQ(std::getenv("METERLY_ENDPOINTS"), nullptr);
}

// A name is checked when the code is compiled: one of the table builds, anything else stops the
// build with a message that says so, wherever the name is written.
TEST(Endpoints, OnlyNamesOfTheTableCompile) {
  struct Case {
    const char* code;
    bool compiles;
    // An empty message is found at position 0 of any complaint, so only the cases that fail check
    // their text.
    const char* message = "";  // in the compiler's complaint
  };
  constexpr const char* kNotInTable = "nameIsNotInEndpointsTable";
  for (const Case c : {
           // Both a call to origin and a constexpr Name array built from table names must compile.
           Case{"std::string f() { return meterly::Endpoints::origin(\"chatgptBackend\"); }\n"
                "constexpr meterly::Endpoints::Name trace[] = {\"cloudflareResolver\"};",
                true},
           Case{"std::string f() { return meterly::Endpoints::origin(\"chatgptBackand\"); }", false,
                kNotInTable},
           Case{"constexpr meterly::Endpoints::Name trace[] = {\"cloudflareWbe\"};", false,
                kNotInTable},
           Case{"constexpr meterly::Endpoints::Name none = \"\";", false, kNotInTable},
           Case{"std::string f(const std::string& name) {\n"
                "  return meterly::Endpoints::origin(name.c_str());\n}",
                false, "not a constant expression"},
       }) {
    SCOPED_TRACE(c.code);
    const test::SyntaxCheck check =
        test::checkSyntax(std::string("#include \"platform/Endpoints.h\"\n") + c.code + "\n");
    // ran shows that the compiler was actually invoked, so a missing toolchain cannot pass as a
    // refused snippet.
    ASSERT_TRUE(check.ran);
    EXPECT_EQ(check.compiles, c.compiles) << check.complaint;
    EXPECT_NE(check.complaint.find(c.message), std::string::npos) << check.complaint;
  }
}

}  // namespace
}  // namespace meterly
