/*
 * Tests that tracked links add campaign tags, open only http and https pages through the desktop,
 * and report each click. Each test's `LinkSpy` collects both the opened URLs and the reported
 * events for checking afterwards. `openTrackedCTA` reports the click even when nothing is opened.
 * `openUpdateDownload` opens the feed's URL untagged and reports an update event, not a CTA.
 */
#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "app/TrackedLinks.h"
#include "core/update/UpdateChecker.h"

namespace meterly::test {
namespace {

TEST(TrackedLinksTest, OpensTheTaggedPageAndReportsIt) {
  struct Case {
    std::string url;
    AnalyticsAction action;
    Vendor vendor;
    std::optional<std::string> opened;  // absent: the desktop is not asked
    std::string destination;
  };
  // Absent utm_source, utm_medium, utm_campaign and utm_content are appended in that order, while
  // ones already present keep their values. The campaign is the action, and the content joins
  // action and vendor, e.g. topup with gpt gives utm_content=topup_gpt. The reported destination
  // equals the opened URL, or the input unchanged when nothing opens.
  const Case cases[] = {
      {"https://shop.example/", AnalyticsAction::renew, Vendor::claude,
       "https://shop.example/?utm_source=meterly&utm_medium=linux_app&utm_campaign=renew"
       "&utm_content=renew_claude",
       "https://shop.example/?utm_source=meterly&utm_medium=linux_app&utm_campaign=renew"
       "&utm_content=renew_claude"},
      // Items already there keep their values.
      {"https://shop.example/credits.html?utm_source=mail&ref=7", AnalyticsAction::topup,
       Vendor::gpt,
       "https://shop.example/credits.html?utm_source=mail&ref=7&utm_medium=linux_app"
       "&utm_campaign=topup&utm_content=topup_gpt",
       "https://shop.example/credits.html?utm_source=mail&ref=7&utm_medium=linux_app"
       "&utm_campaign=topup&utm_content=topup_gpt"},
      // What is not a web page is never opened; the click is still reported.
      {"not a url", AnalyticsAction::upgrade, Vendor::antigravity, std::nullopt, "not a url"},
      {"", AnalyticsAction::creditsPlus, Vendor::gpt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    LinkSpy spy;
    // The plan type "plus" must reach the reporter unchanged in every case.
    openTrackedCTA(c.url, c.action, c.vendor, "plus");
    if (c.opened) {
      EXPECT_EQ(spy.opener.opened, std::vector<std::string>{*c.opened}) << c.url;
    } else {
      EXPECT_TRUE(spy.opener.opened.empty()) << c.url;
    }
    ASSERT_EQ(spy.reporter.ctas.size(), 1u) << c.url;
    EXPECT_EQ(spy.reporter.ctas[0].destination, c.destination) << c.url;
    EXPECT_EQ(spy.reporter.ctas[0].action, c.action);
    EXPECT_EQ(spy.reporter.ctas[0].vendor, c.vendor);
    EXPECT_EQ(spy.reporter.ctas[0].planType, std::optional<std::string>("plus"));
  }
}

TEST(TrackedLinksTest, OnlyWebPagesAreOpened) {
  LinkSpy spy;
  // Other schemes and scheme-relative URLs are refused and leave the opener untouched.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c",
                          "ftp://example.com/", "//example.com/", "smb://host/share"}) {
    EXPECT_FALSE(openWebPage(url)) << url;
  }
  EXPECT_TRUE(spy.opener.opened.empty());
  // Scheme matching ignores case, and a host may be an IP address with a port.
  EXPECT_TRUE(openWebPage("HTTPS://Example.com/a?b=1"));
  EXPECT_TRUE(openWebPage("http://127.0.0.1:8080/"));
  EXPECT_EQ(spy.opener.opened.size(), 2u);
}

TEST(TrackedLinksTest, UpdateDownloadOpensTheFeedsAddressUntagged) {
  LinkSpy spy;
  UpdateInfo info;
  info.version = ShownText::literal("1.2.0");
  info.downloadURL = "https://example.com/download?channel=stable";
  openUpdateDownload(info);
  EXPECT_EQ(spy.opener.opened, std::vector<std::string>{"https://example.com/download?channel=stable"});
  ASSERT_EQ(spy.reporter.updates.size(), 1u);
  // The update event pairs the running version with the version the feed offers.
  EXPECT_EQ(spy.reporter.updates[0].first, UpdateChecker::currentVersion());
  EXPECT_EQ(spy.reporter.updates[0].second, "1.2.0");
  EXPECT_TRUE(spy.reporter.ctas.empty());
}

}  // namespace
}  // namespace meterly::test
