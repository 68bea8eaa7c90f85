/*
 * Announces a newer version as a tinted strip with a title, an update capsule, a dismiss button
 * and up to three lines of notes. The constructor builds the widgets once, and setInput stores the
 * info and restyles them. Whether the update is forced decides the colours: danger and red when
 * forced, info and blue otherwise. Forcing also hides the dismiss button. Button clicks are
 * re-emitted as the view's own signals for the owner to act on.
 */
#include "app/views/UpdateBannerView.h"

#include <QStringList>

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
  // The forced flag picks the prefix and the version is appended, e.g. version "2.1", not forced,
  // gives "发现新版本 v2.1".
  return (info.force ? QStringLiteral("需要升级至 v") : QStringLiteral("发现新版本 v")) +
         qs(info.version);
}

QString UpdateBannerView::notesText(const std::string& notes) {
  // Splits on line feeds only; mid returns fewer items when there are fewer lines, so "a\nb\nc\nd"
  // gives "a\nb\nc" and "a" stays "a".
  const QStringList lines = qs(notes).split(QLatin1Char('\n'));
  return lines.mid(0, 3).join(QLatin1Char('\n'));
}

UpdateBannerView::UpdateBannerView(QWidget* parent) : Surface({}, parent) {
  auto* stack = vstack(this, 6);
  pad(9, 7);
  QHBoxLayout* line = nullptr;
  stack->addWidget(row(6, &line));
  icon_ = new SymbolIcon(QStringLiteral("arrow.down.circle.fill"), 13, {});
  line->addWidget(icon_);
  title_ = (new TextLabel({}, panelFont(12, Weight::bold), {}))->oneLine();
  title_->setObjectName("title");
  line->addWidget(title_);
  addFlexibleSpace(line);

  download_ = new HoverButton;
  download_->setObjectName("download");
  // Set explicitly because the visible label lives in child widgets, not in the button's own text.
  download_->setAccessibleName(QStringLiteral("更新"));
  auto* label = hstack(download_, 2);
  label->setContentsMargins(8, 3, 8, 3);
  downloadText_ = new TextLabel(QStringLiteral("更新"), panelFont(10.5, Weight::bold), {});
  label->addWidget(downloadText_);
  downloadArrow_ = new SymbolIcon(QStringLiteral("arrow.up.right"), 9, {});
  label->addWidget(downloadArrow_);
  // Fixed size keeps the capsule at its label's width instead of stretching along the row.
  download_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(download_, &QAbstractButton::clicked, this, &UpdateBannerView::downloadClicked);
  line->addWidget(download_);

  dismissMark_ = new SymbolIcon(QStringLiteral("xmark"), 9.5, {});
  dismiss_ = symbolButton(dismissMark_, 18);
  dismiss_->setObjectName("dismiss");
  dismiss_->setToolTip(QStringLiteral("暂不提示此版本"));
  // The tooltip doubles as the accessible name of this icon-only button.
  dismiss_->setAccessibleName(dismiss_->toolTip());
  connect(dismiss_, &QAbstractButton::clicked, this, &UpdateBannerView::dismissClicked);
  line->addWidget(dismiss_);

  notes_ = (new TextLabel({}, panelFont(10.5), {}))->wrapping();
  notes_->setObjectName("notes");
  notes_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Three lines' height plus a small margin, matching notesText, so long wrapped lines cannot grow
  // the banner.
  notes_->setMaximumHeight(notes_->fontMetrics().lineSpacing() * 3 + 2);
  stack->addWidget(notes_);
}

UpdateBannerView::UpdateBannerView(const UpdateInfo& info, const Theme& theme, QWidget* parent)
    : UpdateBannerView(parent) {
  setInput(info, theme);
}

void UpdateBannerView::setInput(const UpdateInfo& info, const Theme& theme) {
  info_ = info;
  const QColor tone = accent(info.force, theme);
  SurfaceLook banner;
  banner.fill = theme.tint(tone, 0.16, 0.10);
  banner.outline = withOpacity(tone, 0.38);
  banner.radius = 8;
  setLook(banner);
  icon_->setColor(tone);
  title_->setText(title(info));
  title_->setColor(theme.textPrimary());

  SurfaceLook capsule;
  capsule.fill = buttonFill(info.force, theme);
  capsule.capsule = true;
  download_->setLook(capsule);
  downloadText_->setColor(theme.white());
  downloadArrow_->setColor(theme.white());
  // A forced update offers no way to dismiss it.
  dismiss_->setVisible(!info.force);
  dismissMark_->setColor(theme.textMuted());

  notes_->setVisible(info.releaseNotes.has_value());
  // Cleared as well as hidden, so notes from an earlier update never linger.
  notes_->setText(info.releaseNotes ? notesText(*info.releaseNotes) : QString());
  notes_->setColor(theme.textSecondary());
}

}  // namespace meterly
