#include <QDir>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/MenuContentView.h"
#include "app/StoreFixture.h"
#include "app/TrayController.h"
#include "app/platform/DesktopColorScheme.h"
#include "app/platform/SymbolIcons.h"
#include "app/views/PanelHeader.h"
#include "PanelTestSupport.h"

namespace meterly::test {
namespace {

// The share of pixels of an image area that are drawn (not transparent).
double coverage(const QImage& image, const QRect& area) {
  int drawn = 0;
  int total = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      ++total;
      if (qAlpha(image.pixel(x, y)) > 0) ++drawn;
    }
  }
  return total == 0 ? 0 : static_cast<double>(drawn) / total;
}

void savePNG(const QImage& image, const QString& name) {
  const QString dir = QStringLiteral(METERLY_TEST_OUTPUT_DIR) + "/tray";
  QDir().mkpath(dir);
  image.save(dir + "/" + name + ".png");
}

TEST(SymbolIconsTest, EverySymbolIsDrawnInTheGivenColour) {
  const char* trayLabel[] = {"gauge.with.dots.needle.0percent", "gauge.with.dots.needle.33percent",
                           "gauge.with.dots.needle.67percent",
                           "gauge.with.dots.needle.100percent", "exclamationmark.triangle",
                           "exclamationmark.triangle.fill"};
  for (const char* name : trayLabel) {
    EXPECT_FALSE(SymbolIcons::resourcePath(name).isEmpty()) << name;
  }
  const QColor red(220, 38, 38);
  for (std::string_view symbol : SymbolIcons::names()) {
    const std::string name(symbol);
    const QImage image = SymbolIcons::image(name, 64, red);
    ASSERT_FALSE(image.isNull()) << name;
    const double share = coverage(image, image.rect());
    EXPECT_GT(share, 0.05) << name;
    EXPECT_LT(share, 0.8) << name;
    // Every drawn pixel has the colour; only its coverage varies.
    const QColor centre = image.pixelColor(32, 32);
    if (centre.alpha() == 255) {
      EXPECT_EQ(centre.rgb(), red.rgb()) << name;
    }
    savePNG(image, QString::fromStdString(name));
  }
  EXPECT_TRUE(SymbolIcons::image("no.such.symbol", 64, red).isNull());
  EXPECT_TRUE(SymbolIcons::resourcePath("no.such.symbol").isEmpty());
}

TEST(SymbolIconsTest, TheNeedleMovesWithTheGauge) {
  // The needle points low left when nothing is used and low right when all is.
  const QImage empty = SymbolIcons::image("gauge.with.dots.needle.0percent", 64, Qt::black);
  const QImage full = SymbolIcons::image("gauge.with.dots.needle.100percent", 64, Qt::black);
  EXPECT_GT(coverage(empty, QRect(16, 34, 14, 14)), coverage(full, QRect(16, 34, 14, 14)));
  EXPECT_GT(coverage(full, QRect(34, 34, 14, 14)), coverage(empty, QRect(34, 34, 14, 14)));
}

TEST(TrayIconTest, ShortTextIsDrawnUnderTheSymbolAndLongTextIsLeftToTheTooltip) {
  const std::string symbol = "gauge.with.dots.needle.67percent";
  EXPECT_TRUE(TrayController::textFits("剩28%", 64));
  EXPECT_FALSE(TrayController::textFits("GPT 剩40%", 64));
  EXPECT_FALSE(TrayController::textFits("G70 C20!", 64));
  EXPECT_FALSE(TrayController::textFits("", 64));

  const QImage withText = TrayController::renderIcon(symbol, "剩28%", Qt::black, 64);
  const QImage alone = TrayController::renderIcon(symbol, "G70 C20!", Qt::black, 64);
  EXPECT_EQ(alone, SymbolIcons::image(symbol, 64, Qt::black));
  EXPECT_GT(coverage(withText, QRect(0, 44, 64, 20)), 0.05);
  savePNG(withText, "icon-with-text");
  savePNG(alone, "icon-alone");
}

// WCAG's contrast ratio of two opaque colours.
double contrast(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast between the icon, laid on a panel of one colour, and that panel.
double strongestContrast(const QImage& icon, const QColor& panel) {
  QImage laid(icon.size(), QImage::Format_ARGB32);
  laid.fill(panel);
  QPainter painter(&laid);
  painter.drawImage(0, 0, icon);
  painter.end();
  double best = 1;
  for (int y = 0; y < laid.height(); ++y) {
    for (int x = 0; x < laid.width(); ++x) best = std::max(best, contrast(laid.pixelColor(x, y), panel));
  }
  return best;
}

TEST(TrayIconTest, TheIconFollowsTheDesktopAndStaysLegibleOnEitherPanel) {
  const QColor darkPanel(32, 32, 36);
  const QColor lightPanel(240, 240, 242);
  for (bool dark : {true, false}) {
    const QImage icon = TrayController::desktopIcon("gauge.with.dots.needle.67percent", "", dark, 22);
    savePNG(icon, dark ? "icon-dark-desktop" : "icon-light-desktop");
    // Drawn for the desktop's own panel, it stands out clearly ...
    EXPECT_GE(strongestContrast(icon, dark ? darkPanel : lightPanel), 7.0) << dark;
    // ... and a panel of the other kind still shows it (its halo).
    EXPECT_GE(strongestContrast(icon, dark ? lightPanel : darkPanel), 3.0) << dark;
  }
  // A light drawing on a dark desktop, a dark one on a light desktop.
  EXPECT_GT(TrayController::inkFor(true).glyph.lightness(), 200);
  EXPECT_LT(TrayController::inkFor(false).glyph.lightness(), 60);
}

// The relative luminance of an opaque colour (WCAG).
double luminance(const QColor& c) {
  const auto channel = [](double v) {
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The pixels of the needle of the 33 % gauge at a size: mostly drawn there and hardly at all in
// the other gauges, whose needles point elsewhere (so the dial, the dots and the hub drop out).
std::vector<QPoint> needlePixels(int size) {
  const QImage needle = SymbolIcons::image("gauge.with.dots.needle.33percent", size, Qt::black);
  std::vector<QImage> others;
  for (const char* other : {"gauge.with.dots.needle.0percent", "gauge.with.dots.needle.67percent",
                            "gauge.with.dots.needle.100percent"}) {
    others.push_back(SymbolIcons::image(other, size, Qt::black));
  }
  std::vector<QPoint> pixels;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      if (qAlpha(needle.pixel(x, y)) < 160) continue;
      const bool shared = std::any_of(others.begin(), others.end(),
                                      [&](const QImage& o) { return qAlpha(o.pixel(x, y)) > 32; });
      if (!shared) pixels.emplace_back(x, y);
    }
  }
  return pixels;
}

TEST(TrayIconTest, TheNeedleStandsOutOnAnyPanelInEitherScheme) {
  // Panels of every kind, whatever the desktop's preference says: the needle must stand out
  // from what lies right around it (within two pixels, where the gauge draws nothing).
  const QColor panels[] = {QColor(0, 0, 0), QColor(128, 128, 128), QColor(255, 255, 255)};
  const std::string symbol = "gauge.with.dots.needle.33percent";
  for (int size : {16, 22, 32}) {
    const std::vector<QPoint> needle = needlePixels(size);
    ASSERT_GE(needle.size(), 2u) << size;
    const QImage glyph = SymbolIcons::image(symbol, size, Qt::black);
    std::vector<QPoint> around;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        if (qAlpha(glyph.pixel(x, y)) > 0) continue;
        const bool near = std::any_of(needle.begin(), needle.end(), [&](const QPoint& p) {
          return std::max(std::abs(p.x() - x), std::abs(p.y() - y)) <= 2;
        });
        if (near) around.emplace_back(x, y);
      }
    }
    ASSERT_GE(around.size(), 4u) << size;
    for (bool dark : {true, false}) {
      const QImage icon = TrayController::desktopIcon(symbol, "", dark, size);
      for (const QColor& panel : panels) {
        SCOPED_TRACE(::testing::Message() << size << " px, " << (dark ? "dark" : "light")
                                          << " desktop, panel " << panel.red());
        QImage laid(size, size, QImage::Format_ARGB32);
        laid.fill(panel);
        QPainter painter(&laid);
        painter.drawImage(0, 0, icon);
        painter.end();
        const auto mean = [&](const std::vector<QPoint>& pixels) {
          double sum = 0;
          for (const QPoint& p : pixels) sum += luminance(laid.pixelColor(p));
          return sum / static_cast<double>(pixels.size());
        };
        const double a = mean(needle);
        const double b = mean(around);
        EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 4.5);
        // The whole surrounding, not just its average: no pixel next to the needle matches it.
        for (const QPoint& p : around) {
          const double c = luminance(laid.pixelColor(p));
          EXPECT_GE((std::max(a, c) + 0.05) / (std::min(a, c) + 0.05), 2.0) << p.x() << "," << p.y();
        }
      }
    }
  }
  // A sheet of every case, enlarged, for a person to look at.
  const int scale = 6;
  QImage sheet(6 * 40 * scale, 3 * 40 * scale, QImage::Format_ARGB32);
  sheet.fill(QColor(255, 0, 255));
  QPainter painter(&sheet);
  int column = 0;
  for (bool dark : {true, false}) {
    for (const QColor& panel : panels) {
      int row = 0;
      for (int size : {16, 22, 32}) {
        QImage laid(size + 8, size + 8, QImage::Format_ARGB32);
        laid.fill(panel);
        QPainter on(&laid);
        on.drawImage(4, 4, TrayController::desktopIcon(symbol, "", dark, size));
        on.end();
        painter.drawImage(QPoint(column * 40 * scale, row * 40 * scale), laid.scaled(laid.size() * scale));
        ++row;
      }
      ++column;
    }
  }
  painter.end();
  savePNG(sheet, "icon-on-every-panel");
}

TEST(TrayIconTest, LettersUnderTheGaugeOnlyWhereTheyCanBeRead) {
  const std::string symbol = "gauge.with.dots.needle.67percent";
  // At 16 and 22 px letters would be about 5 px high: the symbol alone (the tooltip has the text).
  for (int size : {16, 22, 24}) {
    for (const char* text : {"G70", "C5", "剩28%"}) {
      SCOPED_TRACE(::testing::Message() << size << " " << text);
      EXPECT_FALSE(TrayController::textFits(text, size));
      EXPECT_EQ(TrayController::renderIcon(symbol, text, Qt::black, size), SymbolIcons::image(symbol, size, Qt::black));
    }
  }
  // Where they are drawn, capitals are at least 8 px high.
  for (int size : {32, 48, 64}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(TrayController::textFits("G70", size));
    const QImage icon = TrayController::renderIcon(symbol, "G70", Qt::black, size);
    const QImage alone = TrayController::renderIcon(symbol, "", Qt::black, size);
    EXPECT_NE(icon, alone);
    // The text's rows: the lower part of the icon, below the smaller symbol.
    const int textTop = size - static_cast<int>(size * 0.36);
    int first = -1;
    int last = -1;
    for (int y = textTop; y < size; ++y) {
      if (coverage(icon, QRect(0, y, size, 1)) > 0) {
        if (first < 0) first = y;
        last = y;
      }
    }
    ASSERT_GE(first, 0);
    EXPECT_GE(last - first + 1, 8);
  }
}

using TrayStoreTest = StoreFixture;

// The colour of the most opaque pixels of the tray's icon.
QColor drawnColour(const QIcon& icon) {
  const QImage image = icon.pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() == 255) return c;
    }
  }
  return {};
}

TEST_F(TrayStoreTest, TheIconTurnsWithTheDesktopAtOnce) {
  makeStore();
  DesktopColorScheme::shared().overrideDark(true);
  TrayController tray(store.get(), settings.get(), [](const QRect&) {});
  EXPECT_EQ(drawnColour(tray.currentIcon()).rgb(), TrayController::inkFor(true).glyph.rgb());
  DesktopColorScheme::shared().overrideDark(false);
  EXPECT_EQ(drawnColour(tray.currentIcon()).rgb(), TrayController::inkFor(false).glyph.rgb());
  DesktopColorScheme::shared().overrideDark(std::nullopt);
}

TEST_F(TrayStoreTest, TooltipAndPanelFollowTheStore) {
  cannedSnapshots[ProviderKind::codex] = snapshotWith(ProviderKind::codex, {{"5h", 60}});
  makeStore();
  int opened = 0;
  TrayController tray(store.get(), settings.get(), [&](const QRect&) { ++opened; });
  MenuContentView panel(store.get(), settings.get());
  EXPECT_EQ(tray.toolTip(), "GPT");
  EXPECT_EQ(find(&panel, "lastRefresh"), nullptr);

  panel.header()->refreshButton()->click();
  EXPECT_TRUE(store->isRefreshing());
  EXPECT_FALSE(panel.header()->refreshButton()->isEnabled());
  runAll();
  EXPECT_EQ(tray.toolTip(), "GPT 剩40%");
  EXPECT_TRUE(panel.header()->refreshButton()->isEnabled());
  EXPECT_NE(find(&panel, "lastRefresh"), nullptr);

  settings->set<Setting::menuBarStyle>(MenuBarStyle::iconOnly);
  EXPECT_EQ(tray.toolTip(), "Meterly");
  EXPECT_FALSE(tray.currentIcon().isNull());
  panel.resize(panel.sizeHint());
  savePNG(panel.grab().toImage(), "panel");
}

}  // namespace
}  // namespace meterly::test
