#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "app/Theme.h"
#include "app/views/PanelPage.h"
#include "app/views/kit/HoverButton.h"
#include "core/model/Date.h"

namespace meterly {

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
  std::function<void()> onBack;
  std::function<void()> onDiagnostics;
  std::function<void()> onRefresh;
  std::function<void()> onSettings;
};

// A square icon button of the header: tinted while active, with an optional spinner in place of
// its symbol and a small dot at its corner.
class HeaderIconButton : public HoverButton {
  Q_OBJECT

 public:
  HeaderIconButton(const Theme& theme, const QString& help, bool active, bool disabled,
                   const QString& symbol, bool spinning, std::optional<QColor> dot,
                   QWidget* parent = nullptr);

  bool isActive() const { return active_; }
  QString symbol() const { return symbol_; }
  bool isSpinning() const { return spinning_; }
  std::optional<QColor> dot() const { return dot_; }

 private:
  bool active_;
  QString symbol_;
  bool spinning_;
  std::optional<QColor> dot_;
};

// The top row of the panel: page icon and title, the last refresh time, and the diagnostics,
// refresh and settings buttons (with a back button on the token detail page).
class PanelHeader : public QWidget {
  Q_OBJECT

 public:
  explicit PanelHeader(const PanelHeaderInput& input, QWidget* parent = nullptr);

  static QString title(PanelPage page);
  static QString iconName(PanelPage page, const std::string& menuBarIcon);
  static QColor iconColor(const PanelHeaderInput& input);
  static bool isBusy(const PanelHeaderInput& input);
  static QString refreshHelp(PanelPage page);
  // The time of day in the user's locale, without a date.
  static QString timeOfDay(Date date);

  HeaderIconButton* diagnosticsButton() const { return diagnostics_; }
  HeaderIconButton* refreshButton() const { return refresh_; }
  HeaderIconButton* settingsButton() const { return settings_; }
  HoverButton* backButton() const { return back_; }

 private:
  HoverButton* back_ = nullptr;
  HeaderIconButton* diagnostics_ = nullptr;
  HeaderIconButton* refresh_ = nullptr;
  HeaderIconButton* settings_ = nullptr;
};

}  // namespace meterly
