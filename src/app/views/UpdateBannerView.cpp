#include "app/views/UpdateBannerView.h"

#include "app/views/kit/HoverButton.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"

namespace meterly {

QColor UpdateBannerView::accent(bool force, const Theme& theme) {
  return force ? theme.danger() : theme.info();
}

QColor UpdateBannerView::buttonFill(bool force, const Theme& theme) {
  return force ? theme.ctaRed() : theme.ctaBlue();
}

QString UpdateBannerView::title(const UpdateInfo& info) {
  return (info.force ? QStringLiteral("需要升级至 v") : QStringLiteral("发现新版本 v")) +
         qs(info.version);
}

UpdateBannerView::UpdateBannerView(const UpdateInfo& info, const Theme& theme,
                                   std::function<void()> onDownload,
                                   std::function<void()> onDismiss, QWidget* parent)
    : Surface({}, parent) {
  const QColor tone = accent(info.force, theme);
  SurfaceLook banner;
  banner.fill = theme.tint(tone, 0.16, 0.10);
  banner.outline = withOpacity(tone, 0.38);
  banner.radius = 8;
  setLook(banner);

  auto* stack = vstack(this, 6);
  pad(9, 7);
  QHBoxLayout* line = nullptr;
  stack->addWidget(row(6, &line));
  line->addWidget(new SymbolIcon(QStringLiteral("arrow.down.circle.fill"), 13, tone));
  auto* heading = (new TextLabel(title(info), panelFont(12, Weight::bold), theme.textPrimary()))
                      ->oneLine();
  heading->setObjectName("title");
  line->addWidget(heading);
  addFlexibleSpace(line);

  download_ = new HoverButton;
  download_->setObjectName("download");
  SurfaceLook capsule;
  capsule.fill = buttonFill(info.force, theme);
  capsule.capsule = true;
  download_->setLook(capsule);
  auto* label = hstack(download_, 2);
  label->setContentsMargins(8, 3, 8, 3);
  label->addWidget(new TextLabel(QStringLiteral("更新"), panelFont(10.5, Weight::bold), theme.white()));
  label->addWidget(new SymbolIcon(QStringLiteral("arrow.up.right"), 9, theme.white()));
  download_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  if (onDownload) connect(download_, &QAbstractButton::clicked, this, [onDownload] { onDownload(); });
  line->addWidget(download_);

  if (onDismiss) {
    dismiss_ = new HoverButton;
    dismiss_->setObjectName("dismiss");
    dismiss_->setToolTip(QStringLiteral("暂不提示此版本"));
    dismiss_->setFixedSize(18, 18);
    auto* box = hstack(dismiss_, 0);
    box->setAlignment(Qt::AlignCenter);
    box->addWidget(new SymbolIcon(QStringLiteral("xmark"), 9.5, theme.textMuted()));
    connect(dismiss_, &QAbstractButton::clicked, this, [onDismiss] { onDismiss(); });
    line->addWidget(dismiss_);
  }

  if (info.releaseNotes) {
    auto* notes = new TextLabel(qs(*info.releaseNotes), panelFont(10.5), theme.textSecondary());
    notes->setObjectName("notes");
    // At most three lines of the notes.
    const QStringList lines = notes->text().split(QLatin1Char('\n'));
    if (lines.size() > 3) notes->setText(lines.mid(0, 3).join(QLatin1Char('\n')));
    notes->wrapping();
    notes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const int lineHeight = notes->fontMetrics().lineSpacing();
    notes->setMaximumHeight(lineHeight * 3 + 2);
    stack->addWidget(notes);
  }
}

}  // namespace meterly
