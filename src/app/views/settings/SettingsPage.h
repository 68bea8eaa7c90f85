#pragma once

#include <QPointer>

#include <memory>
#include <optional>

#include "app/views/PanelPageView.h"
#include "app/views/kit/SymbolTextButton.h"
#include "app/views/settings/SettingsServices.h"

namespace meterly {

class AdminKeyRows;
class AlertNotifier;
class AlertSection;
class AppSettings;
class DisplaySection;
class FeedbackSection;
class RadarSection;
class SettingsCard;
class SourcesSection;
class TextLabel;
class UpdateSection;
class UsageStore;

// The settings page: seven section cards, the footnote on the default forecast sources and the
// quit button. Every control writes straight into the settings; the page adds only what a change
// needs besides: a refresh after a change of what is fetched (the radar switch, a source, the
// key saved or cleared, the budget or radar address submitted with Return), the keyring and
// start at login, the notifier's permission and test, the update check and the links.
//
// Built once; `enter` starts its view state over (an unsaved key, the login error, the test's
// outcome, the copied mark) and reads start at login and the notification permission again. The
// permission is read again too whenever the page comes on screen with the panel (a panel reopened
// on this page). Above the cards a warning line tells of the settings file: once, that an
// unreadable file was kept aside; and for as long as it lasts, that changes are not being saved.
class SettingsPage : public PanelPageView {
  Q_OBJECT

 public:
  SettingsPage(UsageStore* store, AppSettings* settings,
               SettingsServices services = SettingsServices::live(), QWidget* parent = nullptr);
  ~SettingsPage() override;

  void setInput(const PageInput& input) override;
  void enter() override;
  QSize sizeHint() const override;

  DisplaySection* display() const { return display_; }
  AlertSection* alerts() const { return alerts_; }
  SourcesSection* sources() const { return sources_; }
  AdminKeyRows* adminKey() const { return adminKey_; }
  RadarSection* radar() const { return radar_; }
  UpdateSection* update() const { return update_; }
  FeedbackSection* feedback() const { return feedback_; }
  TextLabel* footnote() const { return footnote_; }
  TextLabel* fileNotice() const { return fileNotice_; }
  HoverButton* quitButton() const { return quit_; }

 signals:
  void quitRequested();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void render();
  void showFileNotice();
  void takeKeptAside();
  void refresh();
  void showQuitButton(const QColor& color);

  QPointer<UsageStore> store_;
  QPointer<AppSettings> settings_;
  QPointer<AlertNotifier> notifier_;
  std::unique_ptr<SettingsServices> services_;
  Theme theme_;

  std::vector<SettingsCard*> cards_;
  DisplaySection* display_;
  AlertSection* alerts_;
  SourcesSection* sources_;
  AdminKeyRows* adminKey_;
  RadarSection* radar_;
  UpdateSection* update_;
  FeedbackSection* feedback_;
  TextLabel* footnote_;
  TextLabel* fileNotice_;
  std::optional<QString> keptAsideNotice_;  // for this visit of the page
  SymbolTextButton* quit_;
};

}  // namespace meterly
