#include "app/AppSettings.h"
#include "app/QtTestApp.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/DefaultsStore.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

using nlohmann::json;

class AppSettingsTest : public ::testing::Test {
 protected:
  std::string path() const { return home_.configHome() + "/meterly/defaults.json"; }

  // A store of its own for each read, so nothing is served from a cache of the writer.
  DefaultsStore reader() const { return DefaultsStore(path()); }

  void store(const std::string& key, const json& value) { reader().set(key, value); }

  std::unique_ptr<AppSettings> load(std::optional<std::string> key = std::nullopt) {
    AppSettings::Options options;
    options.defaults = &defaults_;
    options.loadAnthropicKey = [key] { return key; };
    return std::make_unique<AppSettings>(options);
  }

  test::TempHome home_;
  DefaultsStore defaults_{path()};
};

TEST_F(AppSettingsTest, FreshStoreGivesTheDefaults) {
  auto settings = load();
  EXPECT_EQ(settings->refreshMinutes(), 5);
  EXPECT_EQ(settings->menuBarStyle(), MenuBarStyle::selectedVendor);
  EXPECT_EQ(settings->appearance(), AppearanceMode::system);
  EXPECT_EQ(settings->selectedVendor(), Vendor::gpt);
  EXPECT_TRUE(settings->disabled().empty());
  EXPECT_EQ(settings->anthropicBudget(), 0);
  EXPECT_TRUE(settings->showRadar());
  EXPECT_EQ(settings->customRadarURL(), "");
  EXPECT_EQ(settings->ignoredUpdateVersion(), "");
  EXPECT_TRUE(settings->usageAlertsEnabled());
  EXPECT_EQ(settings->warningThresholdPercent(), 20);
  EXPECT_EQ(settings->criticalThresholdPercent(), 10);
  EXPECT_TRUE(settings->notifyOnExhausted());
  EXPECT_TRUE(settings->notifyOnResetRecovery());
  EXPECT_TRUE(settings->alertSoundEnabled());
  EXPECT_EQ(settings->anthropicKey(), std::nullopt);
  // Loading writes nothing.
  EXPECT_FALSE(reader().value(AppSettings::refreshMinutesKey).has_value());
}

TEST_F(AppSettingsTest, StoredValuesOfTheWrongShapeFallBackToDefaults) {
  store("refreshMinutes", "15");
  store("menuBarStyle", "compact");
  store("appearanceMode", "Dark");
  store("selectedVendor", "GPT");
  store("disabledProviders", json::array({"codex", "nonsense"}));
  store("anthropicBudget", "lots");
  store("showRadar", 0);
  store("usageAlertsEnabled", "yes");
  auto settings = load("sk-ant-admin");
  EXPECT_EQ(settings->refreshMinutes(), 5);
  EXPECT_EQ(settings->menuBarStyle(), MenuBarStyle::selectedVendor);
  EXPECT_EQ(settings->appearance(), AppearanceMode::system);
  EXPECT_EQ(settings->selectedVendor(), Vendor::gpt);
  // Unknown names stay in the set and have no effect.
  EXPECT_EQ(settings->disabled(), (std::set<std::string>{"codex", "nonsense"}));
  EXPECT_FALSE(settings->isEnabled(ProviderKind::codex));
  EXPECT_TRUE(settings->isEnabled(ProviderKind::claude));
  EXPECT_EQ(settings->anthropicBudget(), 0);
  EXPECT_TRUE(settings->showRadar());
  EXPECT_TRUE(settings->usageAlertsEnabled());
  EXPECT_EQ(settings->anthropicKey(), "sk-ant-admin");
}

TEST_F(AppSettingsTest, StoredValuesAreReadBack) {
  store("refreshMinutes", 15);
  store("menuBarStyle", "perVendor");
  store("appearanceMode", "dark");
  store("selectedVendor", "antigravity");
  store("anthropicBudget", 120.5);
  store("showRadar", false);
  store("customRadarURL", " https://radar.example/api ");
  store("alertSoundEnabled", false);
  auto settings = load();
  EXPECT_EQ(settings->refreshMinutes(), 15);
  EXPECT_EQ(settings->menuBarStyle(), MenuBarStyle::perVendor);
  EXPECT_EQ(settings->appearance(), AppearanceMode::dark);
  EXPECT_EQ(settings->selectedVendor(), Vendor::antigravity);
  EXPECT_EQ(settings->anthropicBudget(), 120.5);
  EXPECT_FALSE(settings->showRadar());
  EXPECT_EQ(settings->customRadarURL(), " https://radar.example/api ");  // not trimmed here
  EXPECT_FALSE(settings->alertSoundEnabled());
  EXPECT_FALSE(settings->alertConfig().soundEnabled);
}

TEST_F(AppSettingsTest, StoredThresholdsAreNormalizedButNotWrittenBack) {
  struct Case {
    int warning, critical, wantWarning, wantCritical;
  };
  for (const Case& c : {Case{3, 40, 5, 1}, Case{80, 60, 50, 45}, Case{20, 20, 20, 15},
                        Case{30, 10, 30, 10}}) {
    store("warningThresholdPercent", c.warning);
    store("criticalThresholdPercent", c.critical);
    auto settings = load();
    EXPECT_EQ(settings->warningThresholdPercent(), c.wantWarning) << c.warning << "/" << c.critical;
    EXPECT_EQ(settings->criticalThresholdPercent(), c.wantCritical)
        << c.warning << "/" << c.critical;
    EXPECT_EQ(reader().integer("warningThresholdPercent"), c.warning);
  }
}

TEST_F(AppSettingsTest, AHugeStoredNumberSaturates) {
  store("refreshMinutes", 9007199254740993LL);
  EXPECT_EQ(load()->refreshMinutes(), std::numeric_limits<int>::max());
}

TEST_F(AppSettingsTest, ThresholdUpdatesKeepTheLinesApart) {
  struct Case {
    bool warningLine;  // which line the user picks
    int value, startWarning, startCritical, wantWarning, wantCritical;
  };
  const Case cases[] = {
      {true, 12, 20, 15, 12, 10},  {true, 5, 20, 10, 5, 1},    {true, 30, 20, 10, 30, 10},
      {true, 99, 20, 10, 50, 10},  {false, 50, 20, 10, 50, 45}, {false, 20, 20, 10, 25, 20},
      {false, 5, 20, 10, 20, 5},   {false, 45, 50, 10, 50, 45},
  };
  for (const Case& c : cases) {
    auto settings = load();
    settings->setWarningThresholdPercent(c.startWarning);
    settings->setCriticalThresholdPercent(c.startCritical);
    if (c.warningLine) {
      settings->updateWarningThreshold(c.value);
    } else {
      settings->updateCriticalThreshold(c.value);
    }
    const std::string label = (c.warningLine ? "warning " : "critical ") + std::to_string(c.value);
    EXPECT_EQ(settings->warningThresholdPercent(), c.wantWarning) << label;
    EXPECT_EQ(settings->criticalThresholdPercent(), c.wantCritical) << label;
    EXPECT_EQ(reader().integer("warningThresholdPercent"), c.wantWarning) << label;
    EXPECT_EQ(reader().integer("criticalThresholdPercent"), c.wantCritical) << label;
  }
}

TEST_F(AppSettingsTest, EveryAssignmentIsWrittenAtOnceAndSignalled) {
  auto settings = load();
  auto styleChanged = test::countSignals(settings.get(), &AppSettings::menuBarStyleChanged);
  auto anyChanged = test::countSignals(settings.get(), &AppSettings::changed);

  settings->setMenuBarStyle(MenuBarStyle::maxOnly);
  settings->setAppearance(AppearanceMode::light);
  settings->setSelectedVendor(Vendor::claude);
  settings->setRefreshMinutes(15);
  settings->setAnthropicBudget(50);
  settings->setShowRadar(false);
  settings->setCustomRadarURL("https://r.example");
  settings->setIgnoredUpdateVersion("1.0.5");
  settings->setUsageAlertsEnabled(false);
  settings->setNotifyOnExhausted(false);
  settings->setNotifyOnResetRecovery(false);
  settings->setAlertSoundEnabled(false);

  const DefaultsStore d = reader();
  EXPECT_EQ(d.string("menuBarStyle"), "maxOnly");
  EXPECT_EQ(d.string("appearanceMode"), "light");
  EXPECT_EQ(d.string("selectedVendor"), "claude");
  EXPECT_EQ(d.integer("refreshMinutes"), 15);
  EXPECT_EQ(d.number("anthropicBudget"), 50);
  EXPECT_EQ(d.boolean("showRadar"), false);
  EXPECT_EQ(d.string("customRadarURL"), "https://r.example");
  EXPECT_EQ(d.string("ignoredUpdateVersion"), "1.0.5");
  EXPECT_EQ(d.boolean("usageAlertsEnabled"), false);
  EXPECT_EQ(d.boolean("notifyOnExhausted"), false);
  EXPECT_EQ(d.boolean("notifyOnResetRecovery"), false);
  EXPECT_EQ(d.boolean("alertSoundEnabled"), false);
  EXPECT_EQ(*styleChanged, 1);
  EXPECT_EQ(*anyChanged, 12);

  // The same value again is still written, but nobody is told of a change.
  reader().remove("menuBarStyle");
  settings->setMenuBarStyle(MenuBarStyle::maxOnly);
  EXPECT_EQ(reader().string("menuBarStyle"), "maxOnly");
  EXPECT_EQ(*styleChanged, 1);

  // The admin key is never written to the defaults store.
  settings->setAnthropicKey("sk-ant-new");
  EXPECT_FALSE(reader().value("anthropicKey").has_value());
}

TEST_F(AppSettingsTest, EnablingKindsDecidesTheVendors) {
  auto settings = load();
  settings->setEnabled(ProviderKind::codex, false);
  settings->setEnabled(ProviderKind::codex, false);
  EXPECT_EQ(reader().stringArray("disabledProviders"), std::vector<std::string>{"codex"});

  for (ProviderKind kind : {ProviderKind::claude, ProviderKind::antigravity}) {
    settings->setEnabled(kind, false);
  }
  // Only the API source is left: claude is the one vendor, and replaces a selected gpt.
  EXPECT_EQ(settings->enabledVendors(), std::vector<Vendor>{Vendor::claude});
  EXPECT_EQ(settings->activeVendor(), Vendor::claude);

  settings->setEnabled(ProviderKind::anthropicAPI, false);
  EXPECT_TRUE(settings->enabledVendors().empty());
  EXPECT_EQ(settings->activeVendor(), std::nullopt);

  settings->setEnabled(ProviderKind::antigravity, true);
  settings->setEnabled(ProviderKind::codex, true);
  settings->setSelectedVendor(Vendor::antigravity);
  EXPECT_EQ(settings->enabledVendors(), (std::vector<Vendor>{Vendor::gpt, Vendor::antigravity}));
  EXPECT_EQ(settings->activeVendor(), Vendor::antigravity);
}

TEST_F(AppSettingsTest, AlertConfigNormalizesDirectAssignments) {
  auto settings = load();
  settings->setWarningThresholdPercent(70);
  settings->setCriticalThresholdPercent(70);
  const UsageAlertConfig config = settings->alertConfig();
  EXPECT_EQ(config.warningThresholdPercent, 50);
  EXPECT_EQ(config.criticalThresholdPercent, 45);
  EXPECT_EQ(settings->warningThresholdPercent(), 70);  // stored as given
}

// Persisted records.

TEST_F(AppSettingsTest, AlertStatesRoundTripWithAndWithoutCycleTime) {
  auto settings = load();
  UsageAlertStates states;
  states["codex::5 小时窗口"] = {UsageAlertSeverity::warning, 1760000000.0, 18.5, true, 1759990000};
  states["claude::每周"] = {UsageAlertSeverity::none, std::nullopt, 64, false, 1759990000};
  settings->saveAlertStates(states);

  EXPECT_EQ(load()->loadAlertStates(), states);
  const auto stored = json::parse(*reader().string("usageAlertStates"));
  EXPECT_FALSE(stored["claude::每周"].contains("cycleResetAt"));
  EXPECT_EQ(stored["codex::5 小时窗口"]["lastNotifiedSeverity"], 1);
}

TEST_F(AppSettingsTest, AlertStatesDecodeEntryByEntry) {
  store("usageAlertStates",
        R"({"codex::每周": {"lastNotifiedSeverity": 7, "lastRemainingPercent": 3,
            "wasAlertedInCycle": true, "updatedAt": 1},
            "claude::每周": {"lastNotifiedSeverity": 2, "lastRemainingPercent": 8,
            "wasAlertedInCycle": true, "updatedAt": 2},
            "antigravity::Gemini": {"lastRemainingPercent": 8}})");
  const auto states = load()->loadAlertStates();
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states.at("claude::每周").lastNotifiedSeverity, UsageAlertSeverity::critical);

  for (const json& broken : {json("{not json"), json(42), json::array()}) {
    store("usageAlertStates", broken);
    EXPECT_TRUE(load()->loadAlertStates().empty()) << broken.dump();
  }
}

TEST_F(AppSettingsTest, IPHistoryIsKeptPerVendor) {
  auto settings = load();
  const std::vector<IPObservation> gpt{{"203.0.113.7", "JP", "NRT", 1760000000},
                                       {"203.0.113.8", std::nullopt, std::nullopt, 1760000100}};
  const std::vector<IPObservation> claude{{"198.51.100.2", "US", "SJC", 1760000200}};
  settings->saveIPHistory(claude, Vendor::claude);
  settings->saveIPHistory(gpt, Vendor::gpt);
  EXPECT_EQ(settings->loadIPHistory(Vendor::gpt), gpt);
  EXPECT_EQ(settings->loadIPHistory(Vendor::claude), claude);
  EXPECT_TRUE(settings->loadIPHistory(Vendor::antigravity).empty());

  settings->saveIPHistory({}, Vendor::gpt);
  const auto stored = json::parse(*reader().string("diagnosticIPHistory_v1"));
  EXPECT_EQ(stored["gpt"], json::array());
  EXPECT_EQ(settings->loadIPHistory(Vendor::claude), claude);
}

TEST_F(AppSettingsTest, IPHistoryDropsOnlyUnreadableEntries) {
  store("diagnosticIPHistory_v1",
        R"({"gpt": [{"ip": "203.0.113.7", "observedAt": 5},
                    {"ip": 7, "observedAt": 6},
                    {"ip": "203.0.113.9", "loc": 3, "observedAt": 7}],
            "claude": "nope",
            "antigravity": [{"ip": "192.0.2.1", "observedAt": 9}]})");
  auto settings = load();
  ASSERT_EQ(settings->loadIPHistory(Vendor::gpt).size(), 1u);
  EXPECT_EQ(settings->loadIPHistory(Vendor::gpt)[0].ip, "203.0.113.7");
  settings->saveIPHistory({{"198.51.100.2", std::nullopt, std::nullopt, 10}}, Vendor::claude);
  EXPECT_EQ(settings->loadIPHistory(Vendor::antigravity).size(), 1u);
  EXPECT_EQ(settings->loadIPHistory(Vendor::claude).size(), 1u);

  store("diagnosticIPHistory_v1", "]]garbage");
  EXPECT_TRUE(load()->loadIPHistory(Vendor::gpt).empty());
}

TEST_F(AppSettingsTest, BenchmarkScoresDecodeEntryByEntry) {
  store("diagnosticBenchScore_v1", json{{"gpt", 71.5}, {"claude", "x"}, {"antigravity", 70}});
  auto settings = load();
  EXPECT_EQ(settings->loadBenchmarkScore(Vendor::gpt), 71.5);
  EXPECT_EQ(settings->loadBenchmarkScore(Vendor::claude), std::nullopt);
  EXPECT_EQ(settings->loadBenchmarkScore(Vendor::antigravity), 70.0);

  settings->saveBenchmarkScore(80, Vendor::claude);
  EXPECT_EQ(reader().dictionary("diagnosticBenchScore_v1"),
            (json{{"gpt", 71.5}, {"claude", 80.0}, {"antigravity", 70.0}}));

  store("diagnosticBenchScore_v1", "not a dictionary");
  EXPECT_EQ(load()->loadBenchmarkScore(Vendor::gpt), std::nullopt);
  load()->saveBenchmarkScore(64, Vendor::gpt);
  EXPECT_EQ(reader().dictionary("diagnosticBenchScore_v1"), (json{{"gpt", 64.0}}));
}

}  // namespace
}  // namespace meterly
