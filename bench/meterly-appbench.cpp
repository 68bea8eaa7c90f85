// Benchmark of the tray app as users feel it, on a virtual display (see bench/app-bench.sh, which
// starts Xvfb and a private session bus).
//
//   meterly-appbench --watcher
//       Stands in for the desktop's tray: owns org.kde.StatusNotifierWatcher on the session bus
//       until killed, so that the app shows a tray icon instead of its window.
//   meterly-appbench --icon PROGRAM [--runs N] [--settle-ms N]
//       The tray as above, and starts PROGRAM (the `meterly` command) N times. Per run: the time
//       until its item registers with the tray, until the tray holds its icon, until the tooltip
//       shows a remaining share (the first refresh's snapshots are out), and the resident memory
//       `--settle-ms` after that. The app is stopped after each run.
//   meterly-appbench --resident N --claude-dir DIR --codex-dir DIR [--touch-per-refresh K]
//       Runs the app's own objects in this process (a tray must be present: run --watcher
//       first) and prints its resident memory after the first refresh; once the panel, opened
//       once, is closed again; after N refreshes, with a
//       line appended to a Claude Code and a Codex log and K other logs touched before each;
//       with both token detail reports loaded; and once they are built. Also the time from a
//       click to the first paint of the panel. The appended bytes are cut off again at the end.
//   meterly-appbench --token-page [--shots DIR]
//       Runs the app's objects in this process (tray present) as a new user meets the token
//       detail page: once the first refresh is over and the panel is open, opens the page of
//       Claude Code's logs, then of Codex's, each for the first time. Per source: the time until
//       its loading card is painted and until its report is painted, the resident memory before,
//       at its peak while the report is built, and after; the pointer moved over every bar of the
//       month (each move timed until the chart is painted again); the period switched. Then the
//       resident memory once the panel is back on the main page. Screenshots go to DIR.
//
// Every figure goes out as one JSON line.

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/MenuContentView.h"
#include "app/MeterlyApp.h"
#include "app/PanelWindow.h"
#include "app/UsageStore.h"
#include "app/platform/Resources.h"
#include "app/views/tokens/TokenBarChart.h"
#include "app/views/tokens/TokenChartCard.h"
#include "app/views/tokens/TokenDetailPage.h"
#include "base/UniqueFd.h"
#include "core/model/ProviderKind.h"

namespace fs = std::filesystem;
using namespace meterly;

// What the tray program's main does first, when the tree being measured has it (the benchmark
// also builds against trees from before it existed).
namespace meterly::MemoryAdvice {
[[gnu::weak]] void limitArenas();
[[gnu::weak]] void fixAllocatorThresholds();
}

extern char** environ;

namespace {

double residentMiB(pid_t pid) {
  std::ifstream status(pid == 0 ? std::string("/proc/self/status") : "/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// Runs the event loop until `done` holds or `ms` pass; false on time-out.
bool waitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace

// The tray's side of StatusNotifierItem: items register here, and the host is always present.
class Watcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

 public:
  bool hostRegistered() const { return true; }
  int protocolVersion() const { return 0; }
  QStringList items() const { return items_; }

  std::function<void(const QString& service)> onRegistered;

 public slots:
  void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
    // An item may give its path instead of its bus name.
    const QString name = service.startsWith('/') ? message.service() : service;
    items_ << name;
    emit StatusNotifierItemRegistered(name);
    if (onRegistered) onRegistered(name);
  }
  void RegisterStatusNotifierHost(const QString&) {}

 signals:
  void StatusNotifierItemRegistered(const QString&);
  void StatusNotifierItemUnregistered(const QString&);
  void StatusNotifierHostRegistered();

 private:
  QStringList items_;
};

namespace {

bool ownWatcher(Watcher& watcher) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    std::fprintf(stderr, "no session bus: run inside dbus-run-session\n");
    return false;
  }
  if (!bus.registerObject("/StatusNotifierWatcher", &watcher,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                              QDBusConnection::ExportAllProperties) ||
      !bus.registerService("org.kde.StatusNotifierWatcher")) {
    std::fprintf(stderr, "cannot own org.kde.StatusNotifierWatcher\n");
    return false;
  }
  return true;
}

// Reads an array of pixmaps (width, height, bytes); whether any has pixels.
bool readPixmaps(const QDBusArgument& arg) {
  arg.beginArray();
  bool any = false;
  while (!arg.atEnd()) {
    int w = 0, h = 0;
    QByteArray data;
    arg.beginStructure();
    arg >> w >> h >> data;
    arg.endStructure();
    any = any || (w > 0 && h > 0 && !data.isEmpty());
  }
  arg.endArray();
  return any;
}

// Whether an item's properties hold an icon: a name, or a pixmap with pixels.
bool hasIcon(const QVariantMap& properties) {
  if (!properties.value("IconName").toString().isEmpty()) return true;
  const QVariant pixmaps = properties.value("IconPixmap");
  if (!pixmaps.canConvert<QDBusArgument>()) return false;
  return readPixmaps(pixmaps.value<QDBusArgument>());
}

QString toolTipTitle(const QVariantMap& properties) {
  const QVariant tip = properties.value("ToolTip");
  if (!tip.canConvert<QDBusArgument>()) return {};
  const QDBusArgument arg = tip.value<QDBusArgument>();
  QString iconName, title, text;
  arg.beginStructure();
  arg >> iconName;
  readPixmaps(arg);
  arg >> title >> text;
  arg.endStructure();
  return title;
}

QVariantMap itemProperties(const QString& service) {
  QDBusMessage call = QDBusMessage::createMethodCall(service, "/StatusNotifierItem",
                                                     "org.freedesktop.DBus.Properties", "GetAll");
  call << QString("org.kde.StatusNotifierItem");
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  QVariantMap map;
  reply.arguments().first().value<QDBusArgument>() >> map;
  return map;
}

int watch() {
  Watcher watcher;
  if (!ownWatcher(watcher)) return 1;
  return QCoreApplication::exec();
}

int icon(const std::string& program, int runs, int settleMs) {
  Watcher watcher;
  if (!ownWatcher(watcher)) return 1;
  for (int r = 0; r < runs; ++r) {
    QString service;
    watcher.onRegistered = [&](const QString& name) { service = name; };
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
      std::fprintf(stderr, "cannot start %s\n", program.c_str());
      return 1;
    }
    double registered = -1, iconShown = -1, refreshed = -1, resident = -1;
    QString title;
    if (waitFor([&] { return !service.isEmpty(); }, 30000)) {
      registered = static_cast<double>(clock.nsecsElapsed()) / 1e6;
      // The tray asks for the icon as soon as the item registers, as a host does.
      waitFor([&] {
        const QVariantMap p = itemProperties(service);
        if (hasIcon(p)) {
          iconShown = static_cast<double>(clock.nsecsElapsed()) / 1e6;
          return true;
        }
        return false;
      }, 30000);
      // The first refresh is out when the tooltip shows a remaining share (the corpus's Codex
      // logs carry rate limits).
      waitFor([&] {
        title = toolTipTitle(itemProperties(service));
        if (title.contains('%')) {
          refreshed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
          return true;
        }
        return false;
      }, 120000);
      if (refreshed >= 0) {
        waitFor([] { return false; }, settleMs);
        resident = residentMiB(pid);
      }
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    std::printf("{\"run\": %d, \"registeredMs\": %.1f, \"iconMs\": %.1f, \"firstRefreshMs\": %.1f, "
                "\"residentAfterFirstRefreshMiB\": %.1f, \"toolTip\": \"%s\"}\n",
                r, registered, iconShown, refreshed, resident, title.toStdString().c_str());
    std::fflush(stdout);
  }
  return 0;
}

// The current time as the logs write it.
std::string nowText() {
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  char date[32];
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return date;
}

// The records the benchmark appends, one per tool, dated now.
std::string claudeLine(int n) {
  const std::string date = nowText();
  return std::string(R"({"type":"assistant","timestamp":")") + date +
         R"(","requestId":"req_appbench","message":{"id":"msg_appbench_)" + std::to_string(n) +
         R"(","model":"claude-sonnet-4-5","usage":{"input_tokens":10,"output_tokens":20}}})" "\n";
}

std::string codexLine(int n) {
  const std::string date = nowText();
  return std::string(R"({"timestamp":")") + date +
         R"(","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":)" +
         std::to_string(1000000000 + n) + R"(,"output_tokens":5}}}})" "\n";
}

// The logs under a folder in path order, as plain strings: the benchmark runs in the measured
// process, and a path object per log (its parts held apart) would add about 1 KB each to the
// figures.
std::vector<std::string> logsUnder(const fs::path& root) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_regular_file(ec) && it->path().extension() == ".jsonl") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (const auto& f : files) paths.push_back(f.string());
  return paths;
}

// The time from a click to the first paint of the panel's window.
double panelOpenMs(MeterlyApp& app) {
  struct Painted : QObject {
    bool seen = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint) {
        if (auto* w = qobject_cast<QWidget*>(watched); w && qobject_cast<PanelWindow*>(w->window())) seen = true;
      }
      return false;
    }
  } painted;
  qApp->installEventFilter(&painted);
  QElapsedTimer clock;
  clock.start();
  app.openPanel(QRect());
  const bool ok = waitFor([&] { return painted.seen; }, 10000);
  const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  qApp->removeEventFilter(&painted);
  app.panel().hide();
  return ok ? ms : -1;
}

// The logs that change between the refreshes of --resident: a line is appended to one Claude
// Code and one Codex log, and `touchPerRefresh` of the others (in turn) are touched.
struct GrowingLogs {
  fs::path claude;
  fs::path codex;
  std::vector<std::string> touchable;
  int touchPerRefresh = 0;
};

// Runs `refreshes` refreshes, the logs changed before each; the number of logs touched, or -1
// when a refresh did not finish. `refreshesDone` counts the refreshes that ended.
int refreshWithGrowingLogs(UsageStore& store, const int& refreshesDone, int refreshes,
                           const GrowingLogs& logs) {
  std::size_t nextTouch = 0;
  int touched = 0;
  for (int i = 0; i < refreshes; ++i) {
    std::ofstream(logs.claude, std::ios::app | std::ios::binary) << claudeLine(i);
    std::ofstream(logs.codex, std::ios::app | std::ios::binary) << codexLine(i);
    // A corpus of one log per tool has no other log to touch.
    for (int t = 0; t < logs.touchPerRefresh && !logs.touchable.empty(); ++t) {
      const std::string& p = logs.touchable[nextTouch++ % logs.touchable.size()];
      utimensat(AT_FDCWD, p.c_str(), nullptr, 0);  // now
      ++touched;
    }
    const int before = refreshesDone;
    store.refresh();
    if (!waitFor([&] { return refreshesDone >= before + 1 && !store.isRefreshing(); }, 300000)) {
      std::fprintf(stderr, "refresh %d did not finish\n", i);
      return -1;
    }
  }
  return touched;
}

// Builds the token detail reports of Claude Code's and Codex's logs from their 32-day lists, as
// the token detail page does; the peak resident memory meanwhile.
double buildBothReports(UsageStore& store) {
  bool claudeDone = false, codexDone = false;
  double peak = residentMiB(0);
  store.loadTokenDetail(ProviderKind::claude, true, [&] { claudeDone = true; });
  store.loadTokenDetail(ProviderKind::codex, true, [&] { codexDone = true; });
  waitFor([&] {
    peak = std::max(peak, residentMiB(0));
    return claudeDone && codexDone;
  }, 300000);
  return peak;
}

int resident(int refreshes, const fs::path& claudeDir, const fs::path& codexDir, int touchPerRefresh) {
  ensureResources();
  QApplication::setApplicationName(QStringLiteral("Meterly"));
  QApplication::setQuitOnLastWindowClosed(false);
  MeterlyApp app;
  UsageStore& store = app.store();
  int refreshesDone = 0;
  QObject::connect(&store, &UsageStore::lastRefreshChanged, [&] { ++refreshesDone; });
  auto refreshed = [&](int count) { return refreshesDone >= count && !store.isRefreshing(); };
  // The automatic first refresh.
  if (!waitFor([&] { return refreshed(1); }, 300000)) {
    std::fprintf(stderr, "the first refresh did not finish\n");
    return 1;
  }
  waitFor([] { return false; }, 2000);  // the panel is built a moment after the icon
  const double first = residentMiB(0);
  const double openMs = panelOpenMs(app);
  // Once the panel is closed: the pages of the fonts it drew are let go a second later.
  waitFor([] { return false; }, 1500);
  const double panelClosed = residentMiB(0);

  const auto claudeLogs = logsUnder(claudeDir);
  const auto codexLogs = logsUnder(codexDir);
  if (claudeLogs.empty() || codexLogs.empty()) {
    std::fprintf(stderr, "no logs under the corpus folders\n");
    return 1;
  }
  const fs::path claudeGrows = claudeLogs.front();
  const fs::path codexGrows = codexLogs.front();
  // The two logs are cut back to these sizes at the end: a second run appending to the same
  // corpus at the same time would cut them back to sizes that hold the other's lines, or extend
  // them with zeros. One run at a time, then.
  const UniqueFd appending(::open(claudeGrows.c_str(), O_RDONLY | O_CLOEXEC));
  if (!appending || ::flock(appending.get(), LOCK_EX | LOCK_NB) != 0) {
    std::fprintf(stderr, "another run is appending to %s; run one at a time\n", claudeGrows.c_str());
    return 1;
  }
  const auto claudeSize = fs::file_size(claudeGrows);
  const auto codexSize = fs::file_size(codexGrows);
  std::vector<std::string> touchable;
  for (const auto& list : {claudeLogs, codexLogs}) {
    for (const auto& p : list) {
      if (p != claudeGrows && p != codexGrows) touchable.push_back(p);
    }
  }
  const GrowingLogs logs{claudeGrows, codexGrows, std::move(touchable), touchPerRefresh};
  const int touched = refreshWithGrowingLogs(store, refreshesDone, refreshes, logs);
  if (touched < 0) return 1;
  // As between refreshes: once the app let go of what the last refresh no longer needs.
  waitFor([] { return false; }, MemoryTrim::delayMs + 1000);
  const double afterRefreshes = residentMiB(0);

  // The token detail page: both reports built from the 32-day lists.
  const double peakWhileBuilding = buildBothReports(store);
  const double withReports = residentMiB(0);
  waitFor([] { return false; }, 1000);
  const double afterReports = residentMiB(0);

  std::error_code ec;
  fs::resize_file(claudeGrows, claudeSize, ec);
  fs::resize_file(codexGrows, codexSize, ec);
  std::printf("{\"refreshes\": %d, \"touchedFiles\": %d, \"residentAfterFirstRefreshMiB\": %.1f, "
              "\"residentAfterPanelClosedMiB\": %.1f, \"residentAfterRefreshesMiB\": %.1f, "
              "\"residentPeakWhileReportsBuildMiB\": %.1f, "
              "\"residentWithReportsMiB\": %.1f, \"residentAfterReportsMiB\": %.1f, "
              "\"panelOpenMs\": %.1f}\n",
              refreshes, touched, first, panelClosed, afterRefreshes, peakWhileBuilding, withReports,
              afterReports, openMs);
  std::fflush(stdout);
  return 0;
}


// Paints of named widgets below the panel's window, by name, with the time they arrived.
struct PaintLog : QObject {
  QElapsedTimer clock;
  std::map<QString, std::vector<double>> painted;  // object name -> ms since the clock started
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !watched->objectName().isEmpty()) {
      painted[watched->objectName()].push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    return false;
  }
  bool seen(const char* name) const { return painted.count(QString::fromLatin1(name)) > 0; }
  double first(const char* name) const {
    const auto it = painted.find(QString::fromLatin1(name));
    return it == painted.end() ? -1 : it->second.front();
  }
};

double median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The pointer over every bar of the month, back and forth, each move timed until the chart is
// painted again.
std::vector<double> hoverEveryBar(TokenDetailPage& page, PaintLog& log) {
  page.pickPeriod(TokenPeriod::month);
  waitFor([] { return false; }, 200);
  TokenBarChart* chart = page.chartCard()->chart();
  std::vector<double> hover;
  const int columns = static_cast<int>(chart->input().bars.size());
  int previous = -1;
  for (int round = 0; round < 10 && columns > 1; ++round) {
    for (int step = 0; step < columns; ++step) {
      const int column = round % 2 == 0 ? step : columns - 1 - step;
      if (column == previous) continue;  // the same bar again: nothing to draw
      previous = column;
      const QPointF at = chart->columnRect(column).center();
      const std::size_t paints = log.painted[QStringLiteral("chart")].size();
      QElapsedTimer move;
      move.start();
      QMouseEvent event(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(chart, &event);
      waitFor([&] { return log.painted[QStringLiteral("chart")].size() > paints; }, 1000);
      hover.push_back(static_cast<double>(move.nsecsElapsed()) / 1e6);
    }
  }
  return hover;
}

// Each period picked in turn, timed until the summary card is painted again.
std::vector<double> switchPeriods(TokenDetailPage& page, PaintLog& log) {
  std::vector<double> switches;
  for (TokenPeriod period : {TokenPeriod::day, TokenPeriod::week, TokenPeriod::month}) {
    const std::size_t paints = log.painted[QStringLiteral("summaryCard")].size();
    QElapsedTimer click;
    click.start();
    page.pickPeriod(period);
    waitFor([&] { return log.painted[QStringLiteral("summaryCard")].size() > paints; }, 1000);
    switches.push_back(static_cast<double>(click.nsecsElapsed()) / 1e6);
  }
  return switches;
}

int tokenPage(const std::string& shotsDir) {
  ensureResources();
  QApplication::setApplicationName(QStringLiteral("Meterly"));
  QApplication::setQuitOnLastWindowClosed(false);
  MeterlyApp app;
  UsageStore& store = app.store();
  bool refreshed = false;
  QObject::connect(&store, &UsageStore::lastRefreshChanged, [&] { refreshed = true; });
  if (!waitFor([&] { return refreshed && !store.isRefreshing(); }, 300000)) {
    std::fprintf(stderr, "the first refresh did not finish\n");
    return 1;
  }
  waitFor([] { return false; }, 2000);  // the panel is built a moment after the icon
  app.openPanel(QRect());
  waitFor([] { return false; }, 1000);
  auto* root = qobject_cast<MenuContentView*>(app.panel().content());
  auto* page = root != nullptr ? qobject_cast<TokenDetailPage*>(root->pageView(PanelPage::tokenDetail)) : nullptr;
  if (page == nullptr) {
    std::fprintf(stderr, "no token detail page in the panel\n");
    return 1;
  }
  const auto shoot = [&](const std::string& name) {
    if (!shotsDir.empty()) app.panel().grab().save(QString::fromStdString(shotsDir + "/" + name + ".png"));
  };
  const double residentStart = residentMiB(0);
  std::printf("{\"residentBeforeMiB\": %.1f}\n", residentStart);

  for (ProviderKind kind : {ProviderKind::claude, ProviderKind::codex}) {
    const std::string name = rawString(kind);
    root->setPage(PanelPage::main);
    root->selectVendor(vendor(kind));
    waitFor([] { return false; }, 300);
    const double before = residentMiB(0);
    PaintLog log;
    qApp->installEventFilter(&log);
    log.clock.start();
    root->openTokenDetail(kind);
    double peak = before;
    const bool ok = waitFor([&] {
      peak = std::max(peak, residentMiB(0));
      return page->holdsReport() && log.seen("summaryCard");
    }, 300000);
    const double loadingPainted = log.first("loadingCard");
    const double reportPainted = log.first("summaryCard");
    shoot("token-" + name);
    waitFor([] { return false; }, 1000);
    const double after = residentMiB(0);

    const std::vector<double> hover = hoverEveryBar(*page, log);
    shoot("token-" + name + "-hover");
    const std::vector<double> switches = switchPeriods(*page, log);
    qApp->removeEventFilter(&log);
    std::printf("{\"source\": \"%s\", \"ok\": %s, \"loadingCardPaintedMs\": %.1f, "
                "\"reportPaintedMs\": %.1f, \"residentBeforeMiB\": %.1f, \"residentPeakMiB\": %.1f, "
                "\"residentAfterMiB\": %.1f, \"hoverMoves\": %zu, \"hoverMedianMs\": %.2f, "
                "\"hoverMaxMs\": %.2f, \"periodSwitchMaxMs\": %.2f}\n",
                name.c_str(), ok ? "true" : "false", loadingPainted, reportPainted, before, peak, after,
                hover.size(), median(hover), hover.empty() ? -1 : *std::max_element(hover.begin(), hover.end()),
                *std::max_element(switches.begin(), switches.end()));
    std::fflush(stdout);
  }
  root->setPage(PanelPage::main);
  waitFor([] { return false; }, 1500);
  const double backOnMain = residentMiB(0);
  // Closed: its window, the pages of the fonts it drew and the heap are let go a second later.
  app.panel().hide();
  waitFor([] { return false; }, MemoryTrim::delayMs + 1500);
  std::printf("{\"residentBackOnMainPageMiB\": %.1f, \"residentPanelClosedMiB\": %.1f}\n", backOnMain,
              residentMiB(0));
  std::fflush(stdout);
  return 0;
}

// As the tray program's main does, before any other thread starts.
void setUpAllocator() {
  if (&MemoryAdvice::limitArenas != nullptr) MemoryAdvice::limitArenas();
  if (&MemoryAdvice::fixAllocatorThresholds != nullptr) MemoryAdvice::fixAllocatorThresholds();
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--watcher" || a == "--token-page") {
      args[a] = "1";
    } else if (i + 1 < argc) {
      args[a] = argv[++i];
    }
  }
  auto number = [&](const char* key, int fallback) {
    return args.count(key) ? std::stoi(args[key]) : fallback;
  };
  if (args.count("--watcher")) {
    QCoreApplication core(argc, argv);
    return watch();
  }
  if (args.count("--icon")) {
    QCoreApplication core(argc, argv);
    return icon(args["--icon"], number("--runs", 5), number("--settle-ms", 3000));
  }
  if (args.count("--token-page")) {
    setUpAllocator();
    QApplication gui(argc, argv);
    return tokenPage(args.count("--shots") ? args["--shots"] : std::string());
  }
  if (args.count("--resident")) {
    setUpAllocator();
    QApplication gui(argc, argv);
    return resident(number("--resident", 100), args["--claude-dir"], args["--codex-dir"],
                    number("--touch-per-refresh", 10));
  }
  std::fprintf(stderr,
               "usage: %s --watcher | --icon PROGRAM [--runs N] [--settle-ms N] | --resident N "
               "--claude-dir DIR --codex-dir DIR [--touch-per-refresh K] | --token-page [--shots DIR]\n",
               argv[0]);
  return 2;
}

#include "meterly-appbench.moc"
