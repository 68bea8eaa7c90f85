#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <map>
#include <optional>
#include <string>

#include "app/Theme.h"
#include "app/views/PanelPage.h"
#include "app/views/kit/HoverButton.h"
#include "core/model/Date.h"

namespace meterly {

enum class HeaderDot;

// The dot the diagnostics button carries for the vendor's last diagnosis.
enum class DiagnosisDot { none, warning, danger };

// What the header row is built from.
struct PanelHeaderInput {
  PanelPage page = PanelPage::main;
  Theme theme;
  Vendor vendor = Vendor::gpt;  // the active vendor, or gpt
  UsageAlertSeverity alertLevel = UsageAlertSeverity::none;  // the tray label's level
  std::string menuBarIcon = "gauge.with.dots.needle.0percent";
  std::optional<Date> lastRefresh;
  bool isRefreshing = false;
  bool diagnosing = false;     // the vendor's diagnosis is running
  bool tokenLoading = false;   // the token detail source is loading
  DiagnosisDot diagnosisDot = DiagnosisDot::none;
  bool updateAvailable = false;  // an update is available, dismissed or not
};

class Spinner;
class SymbolIcon;
class TextLabel;

// What a header icon button shows.
struct HeaderButtonState {
  QString help;
  bool active = false;
  bool disabled = false;
  QString symbol;
  bool spinning = false;
  std::optional<QColor> dot;
};

// A square icon button of the header: tinted while active, with a spinner in place of its
// symbol while its page works and a small dot at its corner.
class HeaderIconButton : public HoverButton {
  Q_OBJECT

 public:
  explicit HeaderIconButton(QWidget* parent = nullptr);

  void setInput(const HeaderButtonState& state, const Theme& theme);
  bool isActive() const { return state_.active; }
  QString symbol() const { return state_.symbol; }
  bool isSpinning() const { return state_.spinning; }
  std::optional<QColor> dot() const { return state_.dot; }

 private:
  HeaderButtonState state_;
  SymbolIcon* icon_;
  Spinner* spinner_;
  Surface* dot_;
};

// The top row of the panel: page icon and title, the last refresh time, and the refresh button
// between the buttons of the pages that have one (diagnostics, settings), with a back button
// on the pages that ask for it (token detail). What it shows per page is the page's row in
// PanelPages.h.
class PanelHeader : public QWidget {
  Q_OBJECT

 public:
  explicit PanelHeader(QWidget* parent = nullptr);
  explicit PanelHeader(const PanelHeaderInput& input, QWidget* parent = nullptr);

  void setInput(const PanelHeaderInput& input);
  const PanelHeaderInput& input() const { return input_; }

  static QString title(PanelPage page);
  static QString iconName(PanelPage page, const std::string& menuBarIcon);
  static QColor iconColor(const PanelHeaderInput& input);
  static bool isBusy(const PanelHeaderInput& input);
  // The colour of a page button's dot of that kind, or none while there is nothing to tell.
  static std::optional<QColor> dotColor(HeaderDot dot, const PanelHeaderInput& input);
  static QString refreshHelp(PanelPage page);
  // The time of day in the user's locale, without a date.
  static QString timeOfDay(Date date);

  // The button of a page that has one in its row, else null.
  HeaderIconButton* pageButton(PanelPage page) const;
  HeaderIconButton* diagnosticsButton() const { return pageButton(PanelPage::diagnostics); }
  HeaderIconButton* refreshButton() const { return refresh_; }
  HeaderIconButton* settingsButton() const { return pageButton(PanelPage::settings); }
  // Shown on the pages whose row asks for it.
  HoverButton* backButton() const { return back_; }

 signals:
  void backClicked();
  // The button of `page` was clicked (on that page: the way back to the main page).
  void pageButtonClicked(meterly::PanelPage page);
  void refreshClicked();

 private:
  PanelHeaderInput input_;
  HoverButton* back_;
  SymbolIcon* backChevron_;
  SymbolIcon* pageIcon_;
  TextLabel* title_;
  TextLabel* lastRefresh_;
  HeaderIconButton* refresh_;
  std::map<PanelPage, HeaderIconButton*> pageButtons_;
};

}  // namespace meterly
