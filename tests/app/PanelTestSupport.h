#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/TrackedLinks.h"
#include "app/views/kit/PanelClock.h"
#include "app/views/kit/TextLabel.h"
#include "app/views/kit/Ticker.h"
#include "core/model/ProviderSnapshot.h"
#include "support/FixedClock.h"

namespace meterly::test {

// Records the pages the panel asks to open instead of starting a browser.
struct FakeOpener : UrlOpener {
  std::vector<std::string> opened;
  bool open(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
};

// Records the clicks the panel reports instead of sending them.
struct FakeReporter : ClickReporter {
  struct Cta {
    AnalyticsAction action;
    Vendor vendor;
    std::optional<std::string> planType;
    std::string destination;
  };
  std::vector<Cta> ctas;
  std::vector<std::pair<std::string, std::string>> updates;
  std::vector<Vendor> panelOpens;
  void panelOpen(Vendor vendor) override { panelOpens.push_back(vendor); }
  void ctaClick(AnalyticsAction action, Vendor vendor, const std::optional<std::string>& planType,
                const std::string& destination) override {
    ctas.push_back({action, vendor, planType, destination});
  }
  void updateClick(const std::string& from, const std::string& to) override {
    updates.emplace_back(from, to);
  }
};

// A fake browser and analytics sink for the length of one test.
struct LinkSpy {
  FakeOpener opener;
  FakeReporter reporter;
  ScopedLinkBackend backend{opener, reporter};
};

// A fixed clock for the panel's views.
struct PanelTime {
  FixedClock clock;
  PanelClock::Override override_;
  explicit PanelTime(std::string_view iso)
      : clock(iso), override_([this] { return clock.now; }) {}
  Date now() const { return clock.now; }
};

// The named child of a widget, or nullptr.
template <typename T = QWidget>
T* find(const QWidget* root, const char* name) {
  return root->findChild<T*>(QString::fromLatin1(name));
}

// Every text that a widget tree shows (hidden parts left out), in tree order.
inline std::vector<QString> shownTexts(const QWidget* root) {
  std::vector<QString> texts;
  for (TextLabel* label : root->findChildren<TextLabel*>()) {
    bool hidden = false;
    for (const QWidget* w = label; w != nullptr && w != root; w = w->parentWidget()) {
      if (w->isHidden()) hidden = true;
    }
    if (!hidden) texts.push_back(label->text());
  }
  return texts;
}

inline bool showsText(const QWidget* root, const QString& text) {
  for (const QString& shown : shownTexts(root)) {
    if (shown == text) return true;
  }
  return false;
}

// The label's text of a named TextLabel below `root`.
inline QString textOf(const QWidget* root, const char* name) {
  const TextLabel* label = find<TextLabel>(root, name);
  return label != nullptr ? label->text() : QStringLiteral("<missing %1>").arg(name);
}

// Fires every view clock below `root` once.
inline void tickAll(QObject* root) {
  for (Ticker* ticker : root->findChildren<Ticker*>()) ticker->fire();
  QCoreApplication::processEvents();
}

// Lays a widget out at the panel's content width.
inline void layOut(QWidget* widget, int width = 288) {
  widget->setFixedWidth(width);
  widget->adjustSize();
  QCoreApplication::processEvents();
}

// Draws a widget into a PNG under the build folder's test output; the file's path.
inline QString renderToPng(QWidget* widget, const QString& name) {
  const QString dir = QStringLiteral(METERLY_TEST_OUTPUT_DIR) + QStringLiteral("/panel");
  QDir().mkpath(dir);
  const qreal ratio = 2.0;
  QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  widget->render(&image);
  const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
  image.save(path, "PNG", 80);  // light compression: quick to write
  return path;
}

}  // namespace meterly::test
