#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/MenuContentView.h"
#include "app/TrackedLinks.h"
#include "app/views/kit/Layout.h"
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

// The contrast ratio of two opaque colours as WCAG reckons it: 1 (alike) to 21 (black on white).
inline double contrastRatio(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& color) {
    const auto channel = [](double value) {
      return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `top`, translucent or not, laid over the opaque `below`.
inline QColor over(const QColor& top, const QColor& below) {
  const double a = top.alphaF();
  const auto mix = [a](double t, double b) { return t * a + b * (1 - a); };
  return QColor::fromRgbF(static_cast<float>(mix(top.redF(), below.redF())),
                          static_cast<float>(mix(top.greenF(), below.greenF())),
                          static_cast<float>(mix(top.blueF(), below.blueF())));
}

// A fixed clock for the panel's views.
struct PanelTime {
  FixedClock clock;
  PanelClock::Override override_;
  explicit PanelTime(std::string_view iso)
      : clock(iso), override_([this] { return clock.now; }) {}
  Date now() const { return clock.now; }
};

// Whether a widget below `root` is shown with it (it and its parents up to `root` not hidden).
inline bool isShownIn(const QWidget* widget, const QWidget* root) {
  return widget == root || widget->isVisibleTo(root);
}

// The named child of a widget that is shown with it, or nullptr. Views keep the parts they are
// not showing, hidden; for a test those are not there.
template <typename T = QWidget>
T* find(const QWidget* root, const char* name) {
  for (T* child : root->findChildren<T*>(QString::fromLatin1(name))) {
    if (isShownIn(child, root)) return child;
  }
  return nullptr;
}

// Every child of a type (and name, when given) shown with `root`, in tree order.
template <typename T = QWidget>
QList<T*> findShown(const QWidget* root, const QString& name = {}) {
  QList<T*> shown;
  for (T* child : root->findChildren<T*>(name)) {
    if (isShownIn(child, root)) shown.push_back(child);
  }
  return shown;
}

// Every text that a widget tree shows (hidden parts left out), in tree order.
inline std::vector<QString> shownTexts(const QWidget* root) {
  std::vector<QString> texts;
  for (TextLabel* label : findShown<TextLabel>(root)) texts.push_back(label->text());
  return texts;
}

inline bool showsText(const QWidget* root, const QString& text) {
  for (const QString& shown : shownTexts(root)) {
    if (shown == text) return true;
  }
  return false;
}

// The labels shown below `root` that hold a figure (any digit) and cut their text at their width,
// each as "whole text → shown text". A figure is never to be cut apart from its unit: the words
// around it give way, the text wraps, or a shorter form of the figure is shown. Words that give
// way (a model name beside a figure) are cut with their whole text in a tooltip, the label's own
// or that of the row holding it: those pass.
inline std::vector<std::string> cutFigures(const QWidget* root) {
  std::vector<std::string> cut;
  const auto wholeInToolTip = [root](const TextLabel* label) {
    if (label->showsToolTipWhenCut()) return true;
    for (const QWidget* w = label; w != nullptr && w != root; w = w->parentWidget()) {
      if (w->toolTip().contains(label->text())) return true;
    }
    return false;
  };
  for (TextLabel* label : findShown<TextLabel>(root)) {
    if (wholeInToolTip(label)) continue;
    const QString text = label->text();
    const bool holdsFigure = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    if (holdsFigure && label->isCut()) cut.push_back((text + QStringLiteral(" → ") + label->shownText()).toStdString());
  }
  return cut;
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

// Ends the fade-in of the page shown by every panel that holds `widget` or is held by it, so
// that what is drawn next is the page as it looks once shown.
inline void finishPageFades(QWidget* widget) {
  for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (auto* panel = qobject_cast<MenuContentView*>(w)) panel->finishFadeIn();
  }
  for (MenuContentView* panel : widget->findChildren<MenuContentView*>()) panel->finishFadeIn();
}

// Draws a widget into a PNG under the build folder's test output; the file's path. A panel is
// drawn with its page shown whole: right after a change of page or vendor the page would still
// be fading in.
inline QString renderToPng(QWidget* widget, const QString& name) {
  const QString dir = QStringLiteral(METERLY_TEST_OUTPUT_DIR) + QStringLiteral("/panel");
  QDir().mkpath(dir);
  finishPageFades(widget);
  relayout(widget);
  widget->adjustSize();
  // A window is kept within a part of the screen; a tall page is drawn whole.
  if (widget->hasHeightForWidth()) widget->resize(widget->width(), widget->heightForWidth(widget->width()));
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
