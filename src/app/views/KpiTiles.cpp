#include "app/views/KpiTiles.h"

#include <QEvent>
#include <QStringList>

#include "app/views/AccountDetailsCard.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"
#include "app/views/kit/UnitLineLabel.h"

namespace meterly {
namespace {

// A row's look, a little rounder.
SurfaceLook tileLook(const Theme& theme) {
  SurfaceLook look = insetRowLook(theme);
  look.radius = 8;
  return look;
}

}  // namespace

KpiTile::KpiTile(QWidget* parent) : HoverButton(parent) {
  auto* stack = vstack(this, 2);
  stack->setContentsMargins(9, 7, 9, 7);
  QHBoxLayout* titleLine = nullptr;
  stack->addWidget(row(3, &titleLine));
  title_ = (new TextLabel({}, panelFont(10.5, Weight::medium), {}))->oneLine();
  title_->setObjectName("title");
  titleLine->addWidget(title_);
  addFlexibleSpace(titleLine, 2);
  QHBoxLayout* hintLine = nullptr;
  hint_ = row(1, &hintLine);
  hint_->setObjectName("hint");
  hintText_ = new TextLabel(QStringLiteral("详情"), panelFont(9.5, Weight::semibold), {});
  chevron_ = new SymbolIcon(QStringLiteral("chevron.right"), 8, {});
  hintLine->addWidget(hintText_);
  hintLine->addWidget(chevron_);
  titleLine->addWidget(hint_);

  value_ = (new TextLabel({}, panelFont(20, Weight::bold, true), {}))->oneLine(Qt::ElideRight, 0.75);
  value_->setObjectName("value");
  stack->addWidget(value_);
  // A note of several figures ("估 $7.42 · 近 7 天 940.23M") takes a second line, broken between
  // them, before any figure is cut.
  subtitle_ = new UnitLineLabel(QStringLiteral(" · "), 2, panelFont(10));
  subtitle_->setObjectName("subtitle");
  stack->addWidget(subtitle_);
  stack->addStretch();
  // Tiles side by side take the height of the tallest, their texts at the top.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

  connect(this, &HoverButton::hoveredChanged, this, [this] { restyle(); });
  setInput(input_);
}

KpiTile::KpiTile(const KpiTileContent& content, const Theme& theme, QWidget* parent)
    : KpiTile(parent) {
  setInput({content, theme, false, {}});
}

void KpiTile::setInput(const KpiTileInput& input) {
  input_ = input;
  const Theme& theme = input.theme;
  SurfaceLook hovered = tileLook(theme);
  if (input.clickable) {
    hovered.fill = theme.tint(input.accent, 0.13, 0.08);
    hovered.outline = withOpacity(input.accent, 0.55);
  }
  setLooks(tileLook(theme), hovered);
  setPointingHand(input.clickable);
  // A plain tile is no control: Tab passes it by.
  setFocusPolicy(input.clickable ? Qt::TabFocus : Qt::NoFocus);
  if (!input.clickable && hasFocus()) clearFocus();
  hint_->setVisible(input.clickable);

  title_->setText(input.content.title);
  // A tile is a button that draws its own texts: its title names it for screen readers.
  if (accessibleName() != title_->text()) setAccessibleName(title_->text());
  title_->setColor(theme.textSecondary());
  value_->setText(input.content.value);
  value_->setColor(input.content.valueColor);
  subtitle_->setText(input.content.subtitle);
  subtitle_->setColor(theme.textMuted());
  restyle();
}

QColor KpiTile::hintColor() const { return hintText_->color(); }

void KpiTile::setValueSize(double points) {
  const QFont font = panelFont(points, Weight::bold, true);
  if (value_->font() != font) value_->setFont(font);
}

void KpiTile::restyle() {
  const QColor hint = isHovered() && input_.clickable ? input_.accent : input_.theme.textMuted();
  hintText_->setColor(hint);
  chevron_->setColor(hint);
}

QString KpiTile::currentToolTip() const {
  QStringList lines;
  if (subtitle_->isCut()) lines << subtitle_->text();
  if (input_.clickable) lines << QString::fromUtf8(detailHelp);
  return lines.join(QLatin1Char('\n'));
}

bool KpiTile::event(QEvent* event) {
  // The labels take no pointer events, so the tile answers for them.
  if (event->type() == QEvent::ToolTip) setPlainToolTip(this, currentToolTip());
  return HoverButton::event(event);
}

bool KpiTile::hitButton(const QPoint& pos) const {
  return input_.clickable && HoverButton::hitButton(pos);
}

}  // namespace meterly
