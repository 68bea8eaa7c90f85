#include <QDir>

#include "app/MenuContentView.h"
#include "app/StoreFixture.h"
#include "app/TrayController.h"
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

using TrayStoreTest = StoreFixture;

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
