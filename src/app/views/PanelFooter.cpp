/*
 * Draws the panel's bottom row: a status pill that sums up the active vendor's radar, or a back
 * button or a fixed note in its place, then the version label at the trailing edge.
 * PanelFooter::setInput picks the leading element from the current page's row in PanelPages. It
 * passes the snapshot to the pill only while the pill is shown. FooterStatusIndicator::info turns
 * a snapshot into a dot colour and one line of text through a fixed order of checks, and GlowDot
 * paints that colour. Clicks on the pill and the back button are re-emitted as the footer's own
 * signals.
 */
#include "app/views/PanelFooter.h"

#include <QPainter>

#include "app/views/PanelPages.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"
#include "core/update/UpdateChecker.h"

namespace meterly {

// A small round light with a soft glow of its own colour.
class GlowDot : public QWidget {
 public:
  // A 12 px square, so the outer glow ring of radius 6 fits exactly.
  GlowDot() { setFixedSize(12, 12); }

  void setColor(const QColor& color) {
    // An unchanged colour skips the repaint.
    if (color == color_) return;
    color_ = color;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre = QRectF(rect()).center();
    // Paints from the outside in: radius 6 at 0.45 × 1/4 ≈ 0.11 opacity, then radius 5 at 0.45 ×
    // 2/4 = 0.225, then the solid core of radius 4 on top.
    for (int ring = 2; ring >= 1; --ring) {
      painter.setBrush(withOpacity(color_, 0.45 * (3 - ring) / 4.0));
      painter.drawEllipse(centre, 4.0 + ring, 4.0 + ring);
    }
    painter.setBrush(color_);
    painter.drawEllipse(centre, 4.0, 4.0);
  }

 private:
  QColor color_;
};

namespace {

bool isAbnormal(const OfficialServiceStatus& status) {
  // Abnormal means any indicator other than "none", or degraded components listed under "none".
  return status.indicator != "none" || !status.degradedComponents.empty();
}

}  // namespace

FooterStatusIndicator::Info FooterStatusIndicator::info(
    const std::optional<OfficialRadarSnapshot>& radar, const Theme& theme) {
  // The checks run in priority order, and the first match decides both colour and text.
  if (!radar) return {theme.textMuted(), QStringLiteral("正在检测官方状态…")};
  if (radar->level == RadarLevel::active) {
    return {theme.safe(), QStringLiteral("检测到官方重置 · 详情")};
  }
  const std::optional<double> p24 = radar->prob24hPercent;
  // Both n and chance are empty when there is no 24h percent.
  const QString n = p24 ? QString::number(roundAway(*p24)) : QString();
  const QString chance = p24 ? QStringLiteral(" · 重置") + n + QStringLiteral("%") : QString();
  const std::optional<OfficialServiceStatus>& status = radar->serviceStatus;
  // Dereferences status, so it is only called after status has been checked.
  const auto official = [&] { return QStringLiteral("官方") + qs(status->summary) + chance; };
  // A major or critical status outranks a high reset chance: "major" with 80 % gives danger, with
  // the official summary and the chance appended, not the warning text.
  if (status && isAbnormal(*status) &&
      (status->indicator == "major" || status->indicator == "critical")) {
    return {theme.danger(), official()};
  }
  // 70 % or more wins over a lesser abnormal status; "minor" at 40 % reaches the next check and
  // gives danger.
  if (p24 && *p24 >= 70) return {theme.warning(), QStringLiteral("可能重置 · 24h ") + n + QStringLiteral("%")};
  if (status && isAbnormal(*status)) return {theme.danger(), official()};
  // Reached only under a normal status, since abnormal ones have returned above, and with no 24h
  // percent.
  if (!p24 && status) return {theme.safe(), QStringLiteral("官方服务正常")};
  if (!p24 && radar->errorMessage) return {theme.danger(), QStringLiteral("官方状态查询失败")};
  // The verdict alone says nothing about health at the information level (the status page
  // could not be read, or the vendor has none): it is not drawn as healthy.
  if (!p24) {
    return {radar->level == RadarLevel::info ? theme.textMuted() : theme.safe(), qs(radar->verdict)};
  }
  // What remains is a 24h percent below 70 under a normal or absent status.
  return {theme.safe(), QStringLiteral("官方正常 · 重置") + n + QStringLiteral("%")};
}

FooterStatusIndicator::FooterStatusIndicator(QWidget* parent)
    : HoverButton(parent), dot_(new GlowDot) {
  setToolTip(QStringLiteral("点击滑到底部查看官方重置雷达与服务详情"));
  auto* line = hstack(this, 6);
  line->setContentsMargins(7, 3, 7, 3);
  line->addWidget(dot_);
  text_ = (new TextLabel({}, panelFont(11, Weight::medium), {}))->oneLine(Qt::ElideRight, 0.9);
  text_->setObjectName("text");
  line->addWidget(text_);
  chevron_ = new SymbolIcon(QStringLiteral("chevron.down"), 8.5, {});
  line->addWidget(chevron_);
  // Maximum lets the pill shrink below its hint but not grow past it, despite its stretch in the
  // footer.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void FooterStatusIndicator::setInput(const std::optional<OfficialRadarSnapshot>& radar,
                                     const Theme& theme) {
  // Kept so shown() reports the line actually drawn.
  info_ = info(radar, theme);
  SurfaceLook look;
  look.fill = theme.quietFill();
  look.radius = 6;
  setLook(look);
  dot_->setColor(info_.dot);
  text_->setText(info_.text);
  // The accessible name is set only when it differs from the shown text.
  if (accessibleName() != info_.text) setAccessibleName(info_.text);
  text_->setColor(theme.textSecondary());
  chevron_->setColor(theme.textMuted());
}

QString PanelFooter::versionText() { return QStringLiteral("v") + qs(UpdateChecker::currentVersion()); }

QString PanelFooter::versionToolTip() {
  return QStringLiteral("当前版本 v") + qs(UpdateChecker::currentVersion()) + QStringLiteral(" (") +
         QString::number(UpdateChecker::currentBuild()) + QStringLiteral(")");
}

PanelFooter::PanelFooter(QWidget* parent) : QWidget(parent) {
  auto* line = hstack(this, 8);
  pill_ = new FooterStatusIndicator;
  pill_->setObjectName("statusPill");
  // Stretch 1 gives the pill the spare width that the flexible space would otherwise take.
  line->addWidget(pill_, 1);
  connect(pill_, &QAbstractButton::clicked, this, &PanelFooter::pillClicked);

  back_ = new HoverButton;
  back_->setObjectName("back");
  auto* label = hstack(back_, 4);
  label->setContentsMargins(7, 3, 7, 3);
  backChevron_ = new SymbolIcon(QStringLiteral("chevron.left"), 9, {});
  label->addWidget(backChevron_);
  backText_ = new TextLabel(QStringLiteral("返回额度面板"), panelFont(11, Weight::medium), {});
  label->addWidget(backText_);
  back_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  back_->setAccessibleName(backText_->text());
  connect(back_, &QAbstractButton::clicked, this, &PanelFooter::backClicked);
  line->addWidget(back_);

  note_ = new TextLabel(QStringLiteral("本机读取 · 直连查询"), panelFont(11), {});
  note_->setObjectName("note");
  line->addWidget(note_);

  // The flexible space pushes the version label to the trailing edge.
  addFlexibleSpace(line, 4);
  version_ = new TextLabel(versionText(), panelFont(11, Weight::medium, true), {});
  version_->setObjectName("version");
  version_->setContentsMargins(4, 0, 4, 0);
  setPlainToolTip(version_, versionToolTip());
  line->addWidget(version_);
}

PanelFooter::PanelFooter(const PanelFooterInput& input, QWidget* parent) : PanelFooter(parent) {
  setInput(input);
}

void PanelFooter::setInput(const PanelFooterInput& input) {
  const Theme& theme = input.theme;
  // The left element as the page's row asks: the pill while the radar is on and a vendor is
  // active, a way back, or the note.
  bool pill = false;
  bool back = false;
  switch (PanelPages::of(input.page).footer) {
    // On a statusPill page, the pill needs the radar on and an active vendor; without either, the
    // note shows instead.
    case FooterLead::statusPill: pill = input.showRadar && input.activeVendor; break;
    case FooterLead::back: back = true; break;
    case FooterLead::note: break;
  }
  pill_->setVisible(pill);
  back_->setVisible(back);
  note_->setVisible(!pill && !back);
  // Refilled only while shown, so a hidden pill keeps its last info until it shows again.
  if (pill) pill_->setInput(input.radar, theme);

  // The back button's look and colours are set on every call, even while it is hidden.
  SurfaceLook look;
  look.fill = theme.quietFill();
  look.radius = 6;
  back_->setLook(look);
  backChevron_->setColor(theme.textSecondary());
  backText_->setColor(theme.textSecondary());
  note_->setColor(theme.textMuted());
  version_->setColor(theme.textMuted());
}

}  // namespace meterly
