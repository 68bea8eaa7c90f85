#include "app/AppSettings.h"
#include "app/QtTestApp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <thread>

#include "platform/DefaultsStore.h"
#include "support/Processes.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

using nlohmann::json;

class AppSettingsTest : public ::testing::Test {
 protected:
  std::string path() const { return home_.configHome() + "/meterly/defaults.json"; }

  // A store of its own for each read, so nothing is served from a cache of the writer.
  DefaultsStore reader() const { return DefaultsStore(path()); }

  void store(const std::string& key, const json& value) { ASSERT_TRUE(reader().set(key, value)); }
  void clear() { std::filesystem::remove(path()); }

  // Settings over the test's store; the admin key is read at once and its answer delivered.
  std::unique_ptr<AppSettings> load(std::optional<std::string> key = std::nullopt) {
    AppSettings::Options options;
    options.defaults = &defaults_;
    options.loadSecret = [key](ProviderKind) { return key; };
    options.runInBackground = [](std::function<void()> job) { job(); };
    auto settings = std::make_unique<AppSettings>(options);
    test::deliverPosted();
    return settings;
  }

  test::TempHome home_;
  DefaultsStore defaults_{path()};
};

// A setting's value as the defaults store holds it.
json asStored(bool value) { return value; }
json asStored(int value) { return value; }
json asStored(double value) { return value; }
json asStored(const std::string& value) { return value; }
json asStored(const StringSet& value) { return json(std::vector<std::string>(value.begin(), value.end())); }
template <typename E>
json asStored(E value) {
  return rawString(value);
}

// For every row of the settings table: a value to store, and one of the wrong kind.
struct RowCase {
  json stored;
  json bad;
};
const std::map<std::string_view, RowCase> kRowCases = {
    {"refreshMinutes", {15, "15"}},
    {"menuBarStyle", {"perVendor", "compact"}},
    {"appearanceMode", {"dark", "Dark"}},
    {"selectedVendor", {"antigravity", "GPT"}},
    {"disabledProviders", {json::array({"codex", "nonsense"}), "codex"}},
    {"anthropicBudget", {120.5, "lots"}},
    {"showRadar", {false, 0}},
    {"customRadarURL", {" https://radar.example/api ", 42}},  // not trimmed here
    {"ignoredUpdateVersion", {"1.0.5", false}},
    {"usageAlertsEnabled", {false, "yes"}},
    {"warningThresholdPercent", {30, "30"}},
    {"criticalThresholdPercent", {5, 5.5}},
    {"notifyOnExhausted", {false, "no"}},
    {"notifyOnResetRecovery", {false, nullptr}},
    {"alertSoundEnabled", {false, json::array()}},
};

TEST_F(AppSettingsTest, EveryRowReadsItsDefaultItsStoredValueAndIgnoresABadOne) {
  const SettingValues defaults;
  std::size_t rows = 0;
  forEachSetting([&](auto row) {
    constexpr Setting setting = decltype(row)::setting;
    const std::string key(row.storedKey);
    SCOPED_TRACE(key);
    ++rows;
    ASSERT_TRUE(kRowCases.contains(row.storedKey)) << "a case for every row";
    const RowCase& c = kRowCases.at(row.storedKey);

    clear();
    EXPECT_EQ(asStored(load()->get<setting>()), asStored(defaults.*row.field));
    // Loading writes nothing.
    EXPECT_FALSE(reader().value(key).has_value());

    store(key, c.stored);
    auto settings = load();
    EXPECT_EQ(asStored(settings->get<setting>()), c.stored);
    const auto value = settings->get<setting>();

    store(key, c.bad);
    EXPECT_EQ(asStored(load()->get<setting>()), asStored(defaults.*row.field));

    // Set: written at once under the row's key and announced once; the same value again is
    // written but not announced.
    clear();
    auto fresh = load();
    std::vector<Setting> announced;
    QObject::connect(fresh.get(), &AppSettings::changed, [&](Setting s) { announced.push_back(s); });
    fresh->set<setting>(value);
    EXPECT_EQ(reader().value(key), c.stored);
    ASSERT_TRUE(reader().remove(key));
    fresh->set<setting>(value);
    EXPECT_EQ(reader().value(key), c.stored);
    EXPECT_EQ(announced, std::vector<Setting>{setting});
  });
  EXPECT_EQ(rows, kRowCases.size());
}

TEST_F(AppSettingsTest, UnknownKindNamesStayInTheSetWithoutEffect) {
  store("disabledProviders", json::array({"codex", "nonsense"}));
  auto settings = load();
  EXPECT_FALSE(settings->isEnabled(ProviderKind::codex));
  EXPECT_TRUE(settings->isEnabled(ProviderKind::claude));
  store("alertSoundEnabled", false);
  EXPECT_FALSE(load()->alertConfig().soundEnabled);
}

TEST_F(AppSettingsTest, AFailedWriteIsLoggedOnceWithoutTheValue) {
  // A folder where the file should be: nothing can be written.
  DefaultsStore blocked(home_.configHome());
  AppSettings::Options options;
  options.defaults = &blocked;
  options.loadSecret = [](ProviderKind) { return std::optional<std::string>(); };
  options.runInBackground = [](std::function<void()> job) { job(); };
  AppSettings settings(options);

  static std::vector<QString> logged;
  logged.clear();
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (QString::fromLatin1(context.category) == QStringLiteral("meterly.settings")) {
          logged.push_back(message);
        }
      });
  settings.set<Setting::customRadarURL>("https://radar.example/?token=abc123");
  settings.set<Setting::customRadarURL>("https://radar.example/?token=def456");
  settings.set<Setting::showRadar>(false);
  qInstallMessageHandler(previous);

  // The value holds for this run.
  EXPECT_EQ(settings.get<Setting::customRadarURL>(), "https://radar.example/?token=def456");
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_TRUE(logged[0].contains(QStringLiteral("customRadarURL")));
  EXPECT_TRUE(logged[1].contains(QStringLiteral("showRadar")));
  for (const QString& line : logged) EXPECT_FALSE(line.contains(QStringLiteral("token"))) << line.toStdString();
}

// A change the file refused keeps its notice up while it is unsaved, whatever was written since.
TEST_F(AppSettingsTest, TheSaveNoticeStaysUntilTheRefusedChangeIsNoLongerUnsaved) {
  struct Case {
    const char* name;
    bool folderWritableAgain;        // before the refused change is settled
    AppearanceMode settledWith;      // written again, or taken back to what the file gives
  };
  const Case cases[] = {
      {"written once the folder can be written", true, AppearanceMode::dark},
      {"taken back while the folder is still read-only", false, AppearanceMode::system},
  };
  const std::string folder = home_.configHome() + "/meterly";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    store("refreshMinutes", 5);  // the folder and the file exist
    auto settings = load();
    const test::WithoutPermissionOverride asAnyUser;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);

    settings->set<Setting::appearance>(AppearanceMode::dark);
    ASSERT_TRUE(settings->saveFailure().has_value());
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    // Another setting goes through: the dark mode is still not in the file.
    settings->set<Setting::showRadar>(false);
    EXPECT_EQ(reader().value("showRadar"), json(false));
    ASSERT_TRUE(settings->saveFailure().has_value());
    EXPECT_EQ(settings->saveFailure()->failure, DefaultsStore::Failure::permission);

    if (!c.folderWritableAgain) {
      std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    auto notices = test::countSignals(settings.get(), &AppSettings::fileStateChanged);
    settings->set<Setting::appearance>(c.settledWith);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    EXPECT_FALSE(settings->saveFailure().has_value());
    EXPECT_EQ(*notices, 1);
    EXPECT_EQ(asStored(load()->get<Setting::appearance>()), asStored(c.settledWith));
  }
}

TEST_F(AppSettingsTest, TheAdminKeyIsReadOffTheUIThreadAndUnknownUntilThen) {
  // The real worker pool: the read must not run on this thread.
  std::atomic<bool> onUiThread{true};
  const auto ui = std::this_thread::get_id();
  AppSettings::Options options;
  options.defaults = &defaults_;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  options.loadSecret = [&onUiThread, ui, released](ProviderKind) {
    onUiThread = std::this_thread::get_id() == ui;
    released.wait();  // as a locked keyring would, while its prompt is open
    return std::optional<std::string>("sk-ant-admin");
  };
  AppSettings settings(options);
  test::deliverPosted();
  EXPECT_FALSE(settings.secretKnown(ProviderKind::anthropicAPI));
  EXPECT_EQ(settings.secret(ProviderKind::anthropicAPI), std::nullopt);
  std::vector<Setting> announced;
  QObject::connect(&settings, &AppSettings::changed, [&](Setting s) { announced.push_back(s); });
  release.set_value();
  EXPECT_TRUE(test::spinUntil([&] { return settings.secretKnown(ProviderKind::anthropicAPI); }));
  EXPECT_FALSE(onUiThread);
  EXPECT_EQ(settings.secret(ProviderKind::anthropicAPI), "sk-ant-admin");
  EXPECT_EQ(announced, std::vector<Setting>{Setting::secrets});
  // The admin key is never written to the defaults store.
  EXPECT_FALSE(reader().value("anthropicKey").has_value());
}

TEST_F(AppSettingsTest, AKeySetBeforeTheReadEndsIsKept) {
  std::function<void()> pending;
  AppSettings::Options options;
  options.defaults = &defaults_;
  options.loadSecret = [](ProviderKind) { return std::optional<std::string>("sk-ant-old"); };
  options.runInBackground = [&pending](std::function<void()> job) { pending = std::move(job); };
  AppSettings settings(options);
  settings.setSecret(ProviderKind::anthropicAPI, "sk-ant-new");
  EXPECT_TRUE(settings.secretKnown(ProviderKind::anthropicAPI));
  pending();
  test::deliverPosted();
  EXPECT_EQ(settings.secret(ProviderKind::anthropicAPI), "sk-ant-new");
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
    EXPECT_EQ(settings->get<Setting::warningThresholdPercent>(), c.wantWarning) << c.warning << "/" << c.critical;
    EXPECT_EQ(settings->get<Setting::criticalThresholdPercent>(), c.wantCritical)
        << c.warning << "/" << c.critical;
    EXPECT_EQ(reader().integer("warningThresholdPercent"), c.warning);
  }
}

TEST_F(AppSettingsTest, AHugeStoredNumberSaturates) {
  store("refreshMinutes", 9007199254740993LL);
  EXPECT_EQ(load()->get<Setting::refreshMinutes>(), std::numeric_limits<int>::max());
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
    settings->set<Setting::warningThresholdPercent>(c.startWarning);
    settings->set<Setting::criticalThresholdPercent>(c.startCritical);
    if (c.warningLine) {
      settings->updateWarningThreshold(c.value);
    } else {
      settings->updateCriticalThreshold(c.value);
    }
    const std::string label = (c.warningLine ? "warning " : "critical ") + std::to_string(c.value);
    EXPECT_EQ(settings->get<Setting::warningThresholdPercent>(), c.wantWarning) << label;
    EXPECT_EQ(settings->get<Setting::criticalThresholdPercent>(), c.wantCritical) << label;
    EXPECT_EQ(reader().integer("warningThresholdPercent"), c.wantWarning) << label;
    EXPECT_EQ(reader().integer("criticalThresholdPercent"), c.wantCritical) << label;
  }
}

TEST_F(AppSettingsTest, EnablingKindsDecidesTheVendors) {
  auto settings = load();
  settings->setEnabled(ProviderKind::codex, false);
  settings->setEnabled(ProviderKind::codex, false);
  EXPECT_EQ(reader().stringArray("disabledProviders"), std::vector<std::string>{"codex"});
  EXPECT_EQ(settings->get<Setting::disabled>(), StringSet{"codex"});

  for (ProviderKind kind : allCases<ProviderKind>()) {
    if (kind != ProviderKind::anthropicAPI) settings->setEnabled(kind, false);  // any new one too
  }
  // Only the API source is left: claude is the one vendor, and replaces a selected gpt.
  EXPECT_EQ(settings->enabledVendors(), std::vector<Vendor>{Vendor::claude});
  EXPECT_EQ(settings->activeVendor(), Vendor::claude);

  settings->setEnabled(ProviderKind::anthropicAPI, false);
  EXPECT_TRUE(settings->enabledVendors().empty());
  EXPECT_EQ(settings->activeVendor(), std::nullopt);

  settings->setEnabled(ProviderKind::antigravity, true);
  settings->setEnabled(ProviderKind::codex, true);
  settings->set<Setting::selectedVendor>(Vendor::antigravity);
  EXPECT_EQ(settings->enabledVendors(), (std::vector<Vendor>{Vendor::gpt, Vendor::antigravity}));
  EXPECT_EQ(settings->activeVendor(), Vendor::antigravity);
}

TEST_F(AppSettingsTest, AlertConfigNormalizesDirectAssignments) {
  auto settings = load();
  settings->set<Setting::warningThresholdPercent>(70);
  settings->set<Setting::criticalThresholdPercent>(70);
  const UsageAlertConfig config = settings->alertConfig();
  EXPECT_EQ(config.warningThresholdPercent, 50);
  EXPECT_EQ(config.criticalThresholdPercent, 45);
  EXPECT_EQ(settings->get<Setting::warningThresholdPercent>(), 70);  // stored as given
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
  const std::vector<IPObservation> gpt{
      {"203.0.113.7", ShownText::literal("JP"), ShownText::literal("NRT"), 1760000000},
      {"203.0.113.8", std::nullopt, std::nullopt, 1760000100}};
  const std::vector<IPObservation> claude{
      {"198.51.100.2", ShownText::literal("US"), ShownText::literal("SJC"), 1760000200}};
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

// Outside values kept in the settings are bounded: an entry over the bound is dropped when read,
// so the next save writes a small record.
TEST_F(AppSettingsTest, OutsideValuesKeptInTheSettingsAreBounded) {
  const std::string huge(300'000, '7');
  store("diagnosticIPHistory_v1",
        json{{"gpt",
              {{{"ip", huge}, {"observedAt", 5}},
               {{"ip", "../../admin"}, {"observedAt", 6}},
               {{"ip", "0x7f.1"}, {"observedAt", 6}},
               {{"ip", "203.0.113.9"}, {"loc", huge}, {"observedAt", 7}},
               {{"ip", "203.0.113.9"}, {"colo", std::string(65, 'C')}, {"observedAt", 7}},
               {{"ip", "203.0.113.7"}, {"loc", "JP"}, {"colo", "NRT"}, {"observedAt", 8}}}}}
            .dump());
  auto settings = load();
  EXPECT_EQ(settings->loadIPHistory(Vendor::gpt),
            (std::vector<IPObservation>{
                {"203.0.113.7", ShownText::literal("JP"), ShownText::literal("NRT"), 8}}));
  settings->saveIPHistory({{"198.51.100.2", std::nullopt, std::nullopt, 10}}, Vendor::claude);
  EXPECT_LT(reader().string("diagnosticIPHistory_v1")->size(), 200u);

  store("diagnosticBenchScore_v1", json{{"gpt", 71.5}, {huge, 80}});
  settings->saveBenchmarkScore(80, Vendor::claude);
  EXPECT_EQ(reader().dictionary("diagnosticBenchScore_v1"), (json{{"gpt", 71.5}, {"claude", 80.0}}));
}

}  // namespace
}  // namespace meterly
