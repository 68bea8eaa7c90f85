/*
 * Builds the version header with a manual check button, a row for "up to date", a box for an
 * available update with its title, download button and notes, and a line for a failed check. The
 * check button asks the UsageStore to check. The download button reads the store's update info at
 * click time. setInput turns the store's update state into a SettingsRules::UpdateRow and shows
 * only the part matching its kind, none of them for Kind::none. It sets every colour on each call.
 */
#include "app/views/settings/UpdateSection.h"

#include "app/TrackedLinks.h"
#include "app/UsageStore.h"
#include "app/views/kit/HoverButton.h"
#include "app/views/kit/Layout.h"
#include "app/views/settings/SettingsControls.h"
#include "app/views/kit/Surface.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"
#include "app/views/settings/SettingsRules.h"
#include "core/update/UpdateChecker.h"

namespace meterly {

UpdateSection::UpdateSection(UsageStore* store, QWidget* parent) : QWidget(parent), store_(store) {
  auto* stack = vstack(this, 7);
  QHBoxLayout* header = nullptr;
  stack->addWidget(row(6, &header));
  // The version and build come from UpdateChecker and are fixed when the section is built;
  // setInput only colours the label.
  version_ = (new TextLabel(QStringLiteral("当前版本：v") + qs(UpdateChecker::currentVersion()) +
                                QStringLiteral(" (") + QString::number(UpdateChecker::currentBuild()) +
                                QStringLiteral(")"),
                            panelFont(11.5, Weight::medium, true), {}))
                 ->oneLine();
  version_->setObjectName("version");
  header->addWidget(version_);
  addFlexibleSpace(header);
  check_ = new SpinnerButton(QStringLiteral("检查更新"));
  check_->setObjectName("checkUpdate");
  header->addWidget(check_);

  QHBoxLayout* current = nullptr;
  upToDate_ = row(5, &current);
  upToDate_->setObjectName("upToDate");
  upToDateIcon_ = new SymbolIcon(QStringLiteral("checkmark.circle.fill"), 11, {});
  current->addWidget(upToDateIcon_, 0, Qt::AlignVCenter);
  upToDateText_ = (new TextLabel({}, panelFont(11), {}))->wrapping();
  upToDateText_->setObjectName("text");
  current->addWidget(upToDateText_, 1);
  stack->addWidget(upToDate_);

  box_ = new Surface({});
  box_->setObjectName("updateBox");
  auto* boxStack = vstack(box_, 6);
  box_->pad(8, 8);
  QHBoxLayout* boxHeader = nullptr;
  boxStack->addWidget(row(6, &boxHeader));
  boxTitle_ = (new TextLabel({}, panelFont(11.5, Weight::bold), {}))->oneLine();
  boxTitle_->setObjectName("title");
  boxHeader->addWidget(boxTitle_);
  addFlexibleSpace(boxHeader);
  downloadText_ = (new TextLabel(QStringLiteral("前往下载 ↗"), panelFont(11, Weight::bold), {}))->oneLine();
  download_ = textButton(downloadText_, 9, 3);
  download_->setObjectName("download");
  download_->setPointingHand(true);
  boxHeader->addWidget(download_);
  notes_ = (new TextLabel({}, panelFont(10.5), {}))->wrapping();
  notes_->setObjectName("notes");
  boxStack->addWidget(notes_);
  stack->addWidget(box_);

  failed_ = (new TextLabel({}, panelFont(10.5), {}))->wrapping();
  failed_->setObjectName("failed");
  stack->addWidget(failed_);

  // The click only starts the check; the spinner and the outcome appear once setInput runs again
  // and reads the store's state.
  connect(check_, &QAbstractButton::clicked, this, [this] { store_->checkForUpdates(true); });
  connect(download_, &QAbstractButton::clicked, this, [this] {
    // A click while the store has no update info does nothing.
    if (store_->updateState().info) openUpdateDownload(*store_->updateState().info);
  });
}

void UpdateSection::setInput(const Theme& theme) {
  const SettingsRules::UpdateRow shown = SettingsRules::updateRow(store_->updateState());
  using Kind = SettingsRules::UpdateRow::Kind;
  version_->setColor(theme.textSecondary());

  // The same call sets the label, the spinner and the disabled state from shown.checking.
  check_->setState(shown.checking ? QStringLiteral("检查中") : QStringLiteral("检查更新"),
                   theme.textPrimary(), shown.checking, theme);

  upToDate_->setVisible(shown.kind == Kind::upToDate);
  upToDateIcon_->setColor(theme.safe());
  upToDateText_->setColor(theme.safe());
  // Texts are written only for the matching kind; a hidden label keeps its last text.
  if (shown.kind == Kind::upToDate) upToDateText_->setText(shown.text);

  box_->setVisible(shown.kind == Kind::available);
  // Colours are set even on hidden parts, so a later state appears in the current theme.
  box_->setLook(SurfaceLook{theme.subtleBg(), theme.hairline(), 1, 7});
  boxTitle_->setColor(theme.info());
  SurfaceLook capsule;
  capsule.fill = theme.ctaBlue();
  capsule.capsule = true;
  download_->setLook(capsule);
  downloadText_->setColor(theme.white());
  notes_->setColor(theme.textSecondary());
  if (shown.kind == Kind::available) {
    boxTitle_->setText(shown.text);
    // An update without notes hides the notes label, and value_or leaves it empty.
    notes_->setVisible(shown.notes.has_value());
    notes_->setText(shown.notes.value_or(QString()));
  }

  failed_->setVisible(shown.kind == Kind::failed);
  failed_->setColor(theme.warning());
  if (shown.kind == Kind::failed) failed_->setText(shown.text);
}

}  // namespace meterly
