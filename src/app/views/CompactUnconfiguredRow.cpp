/*
 * Builds one clickable line for a source kind: a key symbol, the kind's title, flexible space and
 * an action text, all left uncoloured by the plain constructor. The theme-taking constructor first
 * runs the plain one, so the widgets exist, and then calls setTheme. setTheme sets the rounded
 * card fill and outline and the three colours, and can be called again to recolour the row.
 */
#include "app/views/CompactUnconfiguredRow.h"

#include "app/views/kit/Layout.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"
#include "core/model/SourceTraits.h"

namespace meterly {

CompactUnconfiguredRow::CompactUnconfiguredRow(ProviderKind kind, QWidget* parent)
    : HoverButton(parent), kind_(kind) {
  auto* line = hstack(this, 6);
  line->setContentsMargins(10, 7, 10, 7);
  key_ = new SymbolIcon(QStringLiteral("key.horizontal"), 11, {});
  line->addWidget(key_);
  // The title is kept to one line, so a long title cannot make the row taller than its fixed
  // height.
  title_ = (new TextLabel(qs(meterly::title(kind)), panelFont(11.5, Weight::medium), {}))->oneLine();
  title_->setObjectName("title");
  line->addWidget(title_);
  // The flexible space pushes the action text to the right edge.
  addFlexibleSpace(line);
  action_ = new TextLabel(QStringLiteral("未配置 · 去填写 →"), panelFont(10.5, Weight::semibold), {});
  action_->setObjectName("action");
  line->addWidget(action_);
  // The row draws its texts itself: together they name it for screen readers.
  setAccessibleName(title_->text() + QStringLiteral(" · ") + action_->text());
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Delegating means the layout is built before setTheme touches key_, title_ and action_.
CompactUnconfiguredRow::CompactUnconfiguredRow(ProviderKind kind, const Theme& theme, QWidget* parent)
    : CompactUnconfiguredRow(kind, parent) {
  setTheme(theme);
}

void CompactUnconfiguredRow::setTheme(const Theme& theme) {
  SurfaceLook look;
  look.fill = theme.cardBg();
  look.outline = theme.hairline();
  look.radius = 8;
  setLook(look);
  key_->setColor(theme.textMuted());
  title_->setColor(theme.textSecondary());
  action_->setColor(theme.info());
}

}  // namespace meterly
