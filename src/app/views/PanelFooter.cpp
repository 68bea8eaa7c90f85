#include "app/views/PanelFooter.h"

#include <QPainter>

#include "app/views/kit/Layout.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"
#include "core/update/UpdateChecker.h"

namespace meterly {
namespace {

// A small round light with a soft glow of its own colour.
class GlowDot : public QWidget {
 public:
  explicit GlowDot(const QColor& color) : color_(color) { setFixedSize(12, 12); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre = QRectF(rect()).center();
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

bool isAbnormal(const OfficialServiceStatus& status) {
  return status.indicator != "none" || !status.degradedComponents.empty();
}

}  // namespace

FooterStatusIndicator::Info FooterStatusIndicator::info(
    const std::optional<OfficialRadarSnapshot>& radar, const Theme& theme) {
  if (!radar) return {theme.textMuted(), QStringLiteral("正在检测官方状态…")};
  if (radar->level == RadarLevel::active) {
    return {theme.safe(), QStringLiteral("检测到官方重置 · 详情")};
  }
  const std::optional<double> p24 = radar->prob24hPercent;
  const QString n = p24 ? QString::number(roundAway(*p24)) : QString();
  const QString chance = p24 ? QStringLiteral(" · 重置") + n + QStringLiteral("%") : QString();
  const std::optional<OfficialServiceStatus>& status = radar->serviceStatus;
  const auto official = [&] { return QStringLiteral("官方") + qs(status->summary) + chance; };
  if (status && isAbnormal(*status) &&
      (status->indicator == "major" || status->indicator == "critical")) {
    return {theme.danger(), official()};
  }
  if (p24 && *p24 >= 70) return {theme.warning(), QStringLiteral("可能重置 · 24h ") + n + QStringLiteral("%")};
  if (status && isAbnormal(*status)) return {theme.danger(), official()};
  if (!p24 && status) return {theme.safe(), QStringLiteral("官方服务正常")};
  if (!p24 && radar->errorMessage) return {theme.danger(), QStringLiteral("官方状态查询失败")};
  if (!p24) return {theme.safe(), qs(radar->verdict)};
  return {theme.safe(), QStringLiteral("官方正常 · 重置") + n + QStringLiteral("%")};
}

FooterStatusIndicator::FooterStatusIndicator(const std::optional<OfficialRadarSnapshot>& radar,
                                             const Theme& theme, std::function<void()> onTap,
                                             QWidget* parent)
    : HoverButton(parent), info_(info(radar, theme)) {
  SurfaceLook look;
  look.fill = theme.quietFill();
  look.radius = 6;
  setLook(look);
  setToolTip(QStringLiteral("点击滑到底部查看官方重置雷达与服务详情"));
  auto* line = hstack(this, 6);
  line->setContentsMargins(7, 3, 7, 3);
  line->addWidget(new GlowDot(info_.dot));
  auto* text = (new TextLabel(info_.text, panelFont(11, Weight::medium), theme.textSecondary()))
                   ->oneLine(Qt::ElideRight, 0.9);
  text->setObjectName("text");
  line->addWidget(text);
  line->addWidget(new SymbolIcon(QStringLiteral("chevron.down"), 8.5, theme.textMuted()));
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  if (onTap) connect(this, &QAbstractButton::clicked, this, [onTap] { onTap(); });
}

QString PanelFooter::versionText() { return QStringLiteral("v") + qs(UpdateChecker::currentVersion()); }

QString PanelFooter::versionToolTip() {
  return QStringLiteral("当前版本 v") + qs(UpdateChecker::currentVersion()) + QStringLiteral(" (") +
         QString::number(UpdateChecker::currentBuild()) + QStringLiteral(")");
}

PanelFooter::PanelFooter(const PanelFooterInput& input, QWidget* parent) : QWidget(parent) {
  const Theme& theme = input.theme;
  auto* line = hstack(this, 8);
  if (input.page == PanelPage::main && input.showRadar && input.activeVendor) {
    auto* pill = new FooterStatusIndicator(input.radar, theme, input.onPillTap);
    pill->setObjectName("statusPill");
    line->addWidget(pill, 1);
  } else if (input.page == PanelPage::tokenDetail || input.page == PanelPage::diagnostics) {
    auto* back = new HoverButton;
    back->setObjectName("back");
    SurfaceLook look;
    look.fill = theme.quietFill();
    look.radius = 6;
    back->setLook(look);
    auto* label = hstack(back, 4);
    label->setContentsMargins(7, 3, 7, 3);
    label->addWidget(new SymbolIcon(QStringLiteral("chevron.left"), 9, theme.textSecondary()));
    label->addWidget(new TextLabel(QStringLiteral("返回额度面板"), panelFont(11, Weight::medium),
                                   theme.textSecondary()));
    back->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (input.onBack) {
      const auto onBack = input.onBack;
      connect(back, &QAbstractButton::clicked, this, [onBack] { onBack(); });
    }
    line->addWidget(back);
  } else {
    auto* note = new TextLabel(QStringLiteral("本机读取 · 直连查询"), panelFont(11), theme.textMuted());
    note->setObjectName("note");
    line->addWidget(note);
  }
  addFlexibleSpace(line, 4);
  auto* version = new TextLabel(versionText(), panelFont(11, Weight::medium, true), theme.textMuted());
  version->setObjectName("version");
  version->setContentsMargins(4, 0, 4, 0);
  version->setToolTip(versionToolTip());
  line->addWidget(version);
}

}  // namespace meterly
