// The panel is built once: what is on screen lives through refreshes, settings changes and
// changes of the desktop's colour scheme, and nothing grows or is remade while it is open.
#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

#include "PanelFixtures.h"
#include "PanelTestSupport.h"
#include "StoreFixture.h"
#include "app/MenuContentView.h"
#include "app/platform/DesktopColorScheme.h"
#include "app/views/CoreUsageCard.h"
#include "app/views/KpiTiles.h"
#include "app/views/OfficialRadarCard.h"
#include "app/views/PanelFooter.h"
#include "app/views/PanelHeader.h"
#include "app/views/QuotaRow.h"
#include "app/views/VendorMainPage.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/PillLabel.h"

namespace meterly::test {
namespace {

// A page with a text field and more content than the page area holds: the pages to come (the
// settings page with its key field) in miniature.
class FieldPage : public PanelPageView {
 public:
  FieldPage() {
    auto* stack = vstack(this, 0);
    field = new QLineEdit;
    field->setObjectName("field");
    stack->addWidget(field);
    auto* filler = new QWidget;
    filler->setFixedHeight(1500);
    stack->addWidget(filler);
  }
  void setInput(const PageInput& input) override {
    ++inputs;
    last = input;
  }
  void enter() override { ++entered; }

  QLineEdit* field;
  int inputs = 0;
  int entered = 0;
  PageInput last;
};

void type(QWidget* target, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(target, &release);
  }
}

void pointAt(QWidget* target) {
  QEnterEvent enter(QPointF(2, 2), target->mapToGlobal(QPointF(2, 2)), target->mapToGlobal(QPointF(2, 2)));
  QCoreApplication::sendEvent(target, &enter);
}

// Counts the widgets below a root that are shown or hidden while it lives: an update that keeps
// the structure of a page must not blink any part of it.
class BlinkCounter : public QObject {
 public:
  explicit BlinkCounter(QWidget* root) : root_(root) { qApp->installEventFilter(this); }
  int blinks = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched->isWidgetType() &&
        root_->isAncestorOf(static_cast<QWidget*>(watched))) {
      ++blinks;
    }
    return false;
  }

 private:
  QWidget* root_;
};

// Every object below the panel, and the items of every layout there.
struct Tree {
  QSet<QObject*> objects;
  int layoutItems = 0;
};

Tree treeOf(QObject* root) {
  Tree tree;
  for (QObject* object : root->findChildren<QObject*>()) tree.objects.insert(object);
  for (QLayout* layout : root->findChildren<QLayout*>()) tree.layoutItems += layout->count();
  return tree;
}

class PanelLifetimeTest : public StoreFixture {
 protected:
  void SetUp() override {
    DesktopColorScheme::shared().overrideDark(true);
    // Claude's two cards make a page taller than the page area.
    cannedSnapshots[ProviderKind::claude] = fullClaude(clock.now);
    cannedSnapshots[ProviderKind::anthropicAPI] = fullAnthropicAPI(clock.now);
    settings->set<Setting::selectedVendor>(Vendor::claude);
    makeStore();
    publish();
    panel = std::make_unique<MenuContentView>(store.get(), settings.get());
    panel->show();
    QApplication::setActiveWindow(panel.get());
    deliverPosted();
  }
  void TearDown() override {
    panel.reset();
    DesktopColorScheme::shared().overrideDark(std::nullopt);
  }

  void publish() {
    store->refresh();
    runAll();
  }

  // The three kinds of change the panel follows while it is open.
  void refreshWithNewFigures(double shift) {
    ProviderSnapshot claude = fullClaude(clock.now);
    claude.windows[0].usedPercent += shift;
    claude.todayTokens->input += static_cast<std::int64_t>(shift * 1000000);
    cannedSnapshots[ProviderKind::claude] = claude;
    publish();
  }
  void changeASetting(int warning) { settings->set<Setting::warningThresholdPercent>(warning); }
  void switchTheDesktop(bool dark) { DesktopColorScheme::shared().overrideDark(dark); }

  PanelTime time{"2026-03-14T12:00:00Z"};
  LinkSpy spy;
  std::unique_ptr<MenuContentView> panel;
};

TEST_F(PanelLifetimeTest, WhatIsOnScreenSurvivesRefreshesSettingsAndTheColourScheme) {
  CoreUsageCard* card = panel->mainPage()->card(ProviderKind::claude);
  QPointer<KpiTile> tile = find<KpiTile>(card, "rightTile");
  QPointer<QuotaRow> row = findShown<QuotaRow>(card).value(0);
  QPointer<QWidget> header = panel->header();
  QPointer<QWidget> pill = panel->footer()->statusPill();
  ASSERT_TRUE(tile && row && tile->isClickable());

  pointAt(tile);
  ASSERT_TRUE(tile->isHovered());
  QScrollBar* scroll = panel->pageArea()->verticalScrollBar();
  ASSERT_GT(scroll->maximum(), 150) << "the page must be taller than its area";
  scroll->setValue(150);

  const QString before = textOf(tile, "value");
  // (The header's refresh button turns into a spinner while the refresh runs, as it should.)
  BlinkCounter blinks(panel->pageArea());
  refreshWithNewFigures(7);
  EXPECT_NE(textOf(tile, "value"), before);  // the new figures are shown ...
  settings->set<Setting::menuBarStyle>(MenuBarStyle::maxOnly);
  changeASetting(15);
  switchTheDesktop(false);
  deliverPosted();
  EXPECT_EQ(blinks.blinks, 0);  // ... without any part of the page going away and coming back ...

  // ... by the same widgets, still under the pointer, at the same place in the page.
  ASSERT_TRUE(tile && row && header && pill);
  EXPECT_EQ(find<KpiTile>(card, "rightTile"), tile.data());
  EXPECT_TRUE(tile->isHovered());
  EXPECT_EQ(tile->hintColor(), panel->theme().vendorAccent(Vendor::claude));  // lit, in the light accent
  EXPECT_EQ(scroll->value(), 150);
  EXPECT_EQ(panel->pageArea()->verticalScrollBar(), scroll);
  EXPECT_FALSE(panel->theme().isDark);
  EXPECT_EQ(find<TextLabel>(panel->header(), "title")->color(), panel->theme().textPrimary());
  EXPECT_EQ(textOf(row, "pill"), QStringLiteral("剩 21%"));  // 72 + 7 used
}

TEST_F(PanelLifetimeTest, TextTypedIntoAPageKeepsItsFocusAndPlace) {
  auto* page = new FieldPage;
  panel->installPage(PanelPage::settings, page);
  panel->setPage(PanelPage::settings);
  EXPECT_EQ(page->entered, 1);
  QPointer<QLineEdit> field = page->field;
  field->setFocus();
  deliverPosted();
  ASSERT_TRUE(field->hasFocus());
  type(field, QStringLiteral("sk-ant-"));
  QScrollBar* scroll = panel->pageArea()->verticalScrollBar();
  scroll->setValue(200);
  const int inputsBefore = page->inputs;

  refreshWithNewFigures(3);
  changeASetting(30);
  switchTheDesktop(false);
  type(field, QStringLiteral("123"));

  ASSERT_TRUE(field);
  EXPECT_EQ(field->text(), QStringLiteral("sk-ant-123"));
  EXPECT_TRUE(field->hasFocus());
  EXPECT_EQ(scroll->value(), 200);
  EXPECT_GT(page->inputs, inputsBefore);  // the page was told of every change ...
  EXPECT_FALSE(page->last.theme.isDark);  // ... the colour scheme included
  EXPECT_EQ(page->entered, 1);            // and was not started over
}

TEST_F(PanelLifetimeTest, NothingIsMadeOrLostAcrossManyUpdates) {
  // Every state the main page can pass through, once, so that every part exists.
  const auto cycle = [this](int i) {
    ProviderSnapshot claude = fullClaude(clock.now);
    if (i % 2 == 1) {
      // Fewer windows, no token figures (the right tile turns into a reset countdown), an
      // exhausted window (a call-to-action banner), no expiry and no account headline.
      claude.windows.pop_back();
      claude.windows[0].usedPercent = 100;
      claude.todayTokens.reset();
      claude.periodTokens.reset();
      claude.expiries.clear();
    }
    cannedSnapshots[ProviderKind::claude] = claude;
    publish();
    changeASetting(i % 3 == 0 ? 25 : 20);
    switchTheDesktop(i % 2 == 0);
    // The views' own clocks: the countdowns move on.
    time.clock.advance(31);
    clock.advance(31);
    tickAll(panel.get());
  };
  for (int i = 0; i < 4; ++i) cycle(i);
  deliverPosted();
  const Tree settled = treeOf(panel.get());

  QSet<QObject*> lost;
  QObject watch;  // ends the watching with the test
  for (QObject* object : settled.objects) {
    QObject::connect(object, &QObject::destroyed, &watch, [&lost](QObject* gone) { lost.insert(gone); });
  }
  for (int i = 0; i < 30; ++i) cycle(i);
  deliverPosted();
  const Tree after = treeOf(panel.get());
  EXPECT_TRUE(lost.isEmpty()) << lost.size() << " objects were deleted";
  EXPECT_EQ(after.objects.size(), settled.objects.size());
  EXPECT_TRUE(after.objects == settled.objects) << "no object was made";
  EXPECT_EQ(after.layoutItems, settled.layoutItems);
}

TEST_F(PanelLifetimeTest, TwoTapsOnThePillLightTheRadarOnce) {
  OfficialRadarCard* radar = panel->mainPage()->radarSection();
  auto* fade = radar->findChild<QAbstractAnimation*>(QStringLiteral("highlightFade"));
  ASSERT_NE(fade, nullptr);
  int fades = 0;
  QObject::connect(fade, &QAbstractAnimation::stateChanged, [&fades](QAbstractAnimation::State now) {
    if (now == QAbstractAnimation::Running) ++fades;
  });
  // Each tap's end of the highlight, 1.2 s after it, fired as its time comes.
  const auto fire = [](QTimer* end) {
    EXPECT_TRUE(end->isActive());
    EXPECT_EQ(end->interval(), MenuContentView::highlightMs);
    end->stop();
    QMetaObject::invokeMethod(end, "timeout");
    deliverPosted();
  };
  panel->footer()->statusPill()->click();
  EXPECT_TRUE(panel->highlightRadar());
  deliverPosted();
  EXPECT_GT(radar->look().outlineWidth, 1.7);
  panel->footer()->statusPill()->click();  // a second tap while it is lit
  const QList<QTimer*> ends = panel->findChildren<QTimer*>(QStringLiteral("radarHighlightEnd"));
  ASSERT_EQ(ends.size(), 2);

  // The first tap's time ends the highlight: the second tap does not draw it out.
  fire(ends[0]);
  EXPECT_FALSE(panel->highlightRadar());
  EXPECT_EQ(fades, 1);
  // The second tap's time finds it ended.
  fire(ends[1]);
  EXPECT_FALSE(panel->highlightRadar());
  EXPECT_EQ(fades, 1);
  fade->setCurrentTime(fade->duration());
  EXPECT_DOUBLE_EQ(radar->look().outlineWidth, 1);
}

TEST(CutTextTest, TheVerdictBadgeAndTheTileNoteShowTheWholeTextAsTooltip) {
  Theme theme;
  const auto hoverHelp = [](QWidget* widget) {
    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), widget->mapToGlobal(QPoint(1, 1)));
    QCoreApplication::sendEvent(widget, &help);
    return widget->toolTip();
  };

  OfficialRadarSnapshot radar;
  radar.level = RadarLevel::high;
  radar.verdict =
      ShownText::literal("官方服务异常（可能影响限额），第三方预测站点正在核实重置情况");
  OfficialRadarCard card(Vendor::claude, radar, false, theme);
  layOut(&card, 230);
  relayout(&card);
  ASSERT_TRUE(card.badge()->isCut());
  EXPECT_EQ(hoverHelp(card.badge()), qs(radar.verdict));
  radar.verdict = ShownText::literal("正常");
  card.setInput({Vendor::claude, radar, false, theme});
  relayout(&card);
  EXPECT_FALSE(card.badge()->isCut());
  EXPECT_EQ(hoverHelp(card.badge()), QString());

  KpiTile tile;
  tile.setInput({{"今日 Token", "1.2M", theme.textPrimary(), "估 $12.34 · 近 7 天 25.40M · 本月 310.00M"},
                 theme, true, theme.vendorAccent(Vendor::claude)});
  layOut(&tile, 130);
  relayout(&tile);
  EXPECT_EQ(hoverHelp(&tile), QStringLiteral("估 $12.34 · 近 7 天 25.40M · 本月 310.00M\n") +
                                  QString::fromUtf8(KpiTile::detailHelp));
  tile.setInput({{"今日 Token", "1.2M", theme.textPrimary(), "本机日志"}, theme, true,
                 theme.vendorAccent(Vendor::claude)});
  relayout(&tile);
  EXPECT_EQ(hoverHelp(&tile), QString::fromUtf8(KpiTile::detailHelp));
  tile.setInput({{"剩余额度", "28%", theme.safe(), "每周"}, theme, false, {}});
  EXPECT_EQ(hoverHelp(&tile), QString());
}

}  // namespace
}  // namespace meterly::test
