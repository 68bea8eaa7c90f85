#include "app/views/CompactUnconfiguredRow.h"

#include "app/views/kit/Layout.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"

namespace meterly {

CompactUnconfiguredRow::CompactUnconfiguredRow(ProviderKind kind, const Theme& theme,
                                               std::function<void()> onConfigure, QWidget* parent)
    : HoverButton(parent), kind_(kind) {
  SurfaceLook look;
  look.fill = theme.cardBg();
  look.outline = theme.hairline();
  look.radius = 8;
  setLook(look);

  auto* line = hstack(this, 6);
  line->setContentsMargins(10, 7, 10, 7);
  line->addWidget(new SymbolIcon(QStringLiteral("key.horizontal"), 11, theme.textMuted()));
  auto* title = (new TextLabel(qs(meterly::title(kind)), panelFont(11.5, Weight::medium),
                               theme.textSecondary()))
                    ->oneLine();
  title->setObjectName("title");
  line->addWidget(title);
  addFlexibleSpace(line);
  auto* action = new TextLabel(QStringLiteral("未配置 · 去填写 →"),
                               panelFont(10.5, Weight::semibold), theme.info());
  action->setObjectName("action");
  line->addWidget(action);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  if (onConfigure) connect(this, &QAbstractButton::clicked, this, [onConfigure] { onConfigure(); });
}

}  // namespace meterly
