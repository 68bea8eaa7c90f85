#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

#include "app/Theme.h"
#include "app/views/PanelPage.h"
#include "app/views/kit/HoverButton.h"
#include "core/model/OfficialRadarSnapshot.h"

namespace meterly {

class GlowDot;
class SymbolIcon;
class TextLabel;

// The status pill of the footer: one line on the vendor's official status and reset chance.
class FooterStatusIndicator : public HoverButton {
  Q_OBJECT

 public:
  struct Info {
    QColor dot;
    QString text;
  };
  static Info info(const std::optional<OfficialRadarSnapshot>& radar, const Theme& theme);

  explicit FooterStatusIndicator(QWidget* parent = nullptr);
  void setInput(const std::optional<OfficialRadarSnapshot>& radar, const Theme& theme);

  const Info& shown() const { return info_; }

 private:
  Info info_;
  GlowDot* dot_;
  TextLabel* text_;
  SymbolIcon* chevron_;
};

// What the footer row is drawn from.
struct PanelFooterInput {
  PanelPage page = PanelPage::main;
  bool showRadar = true;
  std::optional<Vendor> activeVendor;
  std::optional<OfficialRadarSnapshot> radar;  // the active vendor's
  Theme theme;
};

// The bottom row: the status pill, a back button or a fixed note, and the version.
class PanelFooter : public QWidget {
  Q_OBJECT

 public:
  explicit PanelFooter(QWidget* parent = nullptr);
  explicit PanelFooter(const PanelFooterInput& input, QWidget* parent = nullptr);

  void setInput(const PanelFooterInput& input);

  static QString versionText();     // "v0.1.0"
  static QString versionToolTip();  // "当前版本 v0.1.0 (1)"

  FooterStatusIndicator* statusPill() const { return pill_; }
  HoverButton* backButton() const { return back_; }

 signals:
  void pillClicked();
  void backClicked();

 private:
  FooterStatusIndicator* pill_;
  HoverButton* back_;
  SymbolIcon* backChevron_;
  TextLabel* backText_;
  TextLabel* note_;
  TextLabel* version_;
};

}  // namespace meterly
