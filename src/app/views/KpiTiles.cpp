#include "app/views/KpiTiles.h"

#include "app/views/kit/Layout.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"

namespace meterly {
namespace {

SurfaceLook tileLook(const Theme& theme) {
  SurfaceLook look;
  look.fill = theme.subtleBg();
  look.outline = theme.hairline();
  look.radius = 8;
  return look;
}

// The figure and the note under a tile's title line.
void addFigure(QVBoxLayout* stack, const KpiTileContent& content, const Theme& theme) {
  auto* value = (new TextLabel(content.value, panelFont(20, Weight::bold, true),
                               content.valueColor))
                    ->oneLine(Qt::ElideRight, 0.75);
  value->setObjectName("value");
  stack->addWidget(value);
  auto* subtitle =
      (new TextLabel(content.subtitle, panelFont(10), theme.textMuted()))->oneLine();
  subtitle->setObjectName("subtitle");
  stack->addWidget(subtitle);
}

TextLabel* titleLabel(const KpiTileContent& content, const Theme& theme) {
  auto* title = (new TextLabel(content.title, panelFont(10.5, Weight::medium),
                               theme.textSecondary()))
                    ->oneLine();
  title->setObjectName("title");
  return title;
}

}  // namespace

KpiTile::KpiTile(const KpiTileContent& content, const Theme& theme, QWidget* parent)
    : Surface(tileLook(theme), parent), content_(content) {
  auto* stack = vstack(this, 2);
  pad(9, 7);
  stack->addWidget(titleLabel(content, theme));
  addFigure(stack, content, theme);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

ClickableTokenKpiTile::ClickableTokenKpiTile(const KpiTileContent& content, const QColor& accent,
                                             const Theme& theme, std::function<void()> onTap,
                                             QWidget* parent)
    : HoverButton(parent), content_(content), accent_(accent), theme_(theme) {
  SurfaceLook hovered = tileLook(theme);
  hovered.fill = theme.tint(accent, 0.13, 0.08);
  hovered.outline = withOpacity(accent, 0.55);
  setLooks(tileLook(theme), hovered);
  setPointingHand(true);
  setToolTip(QStringLiteral("点击查看模型用量、日/周/月柱状图与费用预估"));

  auto* stack = vstack(this, 2);
  stack->setContentsMargins(9, 7, 9, 7);
  QHBoxLayout* titleLine = nullptr;
  stack->addWidget(row(3, &titleLine));
  titleLine->addWidget(titleLabel(content, theme));
  addFlexibleSpace(titleLine, 2);
  QHBoxLayout* hintLine = nullptr;
  QWidget* hint = row(1, &hintLine);
  hint->setObjectName("hint");
  hintLine->setSpacing(1);
  hint_ = new TextLabel(QStringLiteral("详情"), panelFont(9.5, Weight::semibold), theme.textMuted());
  chevron_ = new SymbolIcon(QStringLiteral("chevron.right"), 8, theme.textMuted());
  hintLine->addWidget(hint_);
  hintLine->addWidget(chevron_);
  titleLine->addWidget(hint);
  addFigure(stack, content, theme);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  connect(this, &HoverButton::hoveredChanged, this, [this] { restyle(); });
  if (onTap) connect(this, &QAbstractButton::clicked, this, [onTap] { onTap(); });
}

QColor ClickableTokenKpiTile::hintColor() const { return hint_->color(); }

void ClickableTokenKpiTile::restyle() {
  const QColor hint = isHovered() ? accent_ : theme_.textMuted();
  hint_->setColor(hint);
  chevron_->setColor(hint);
}

}  // namespace meterly
