#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/Theme.h"
#include "app/views/PanelPage.h"
#include "app/views/kit/HoverButton.h"
#include "core/model/OfficialRadarSnapshot.h"

namespace meterly {

// The status pill of the footer: one line on the vendor's official status and reset chance.
class FooterStatusIndicator : public HoverButton {
  Q_OBJECT

 public:
  struct Info {
    QColor dot;
    QString text;
  };
  static Info info(const std::optional<OfficialRadarSnapshot>& radar, const Theme& theme);

  FooterStatusIndicator(const std::optional<OfficialRadarSnapshot>& radar, const Theme& theme,
                        std::function<void()> onTap, QWidget* parent = nullptr);

  const Info& shown() const { return info_; }

 private:
  Info info_;
};

// What the footer row is built from.
struct PanelFooterInput {
  PanelPage page = PanelPage::main;
  bool showRadar = true;
  std::optional<Vendor> activeVendor;
  std::optional<OfficialRadarSnapshot> radar;  // the active vendor's
  Theme theme;
  std::function<void()> onPillTap;
  std::function<void()> onBack;
};

// The bottom row: the status pill, a back button or a fixed note, and the version.
class PanelFooter : public QWidget {
  Q_OBJECT

 public:
  explicit PanelFooter(const PanelFooterInput& input, QWidget* parent = nullptr);

  static QString versionText();     // "v0.1.0"
  static QString versionToolTip();  // "当前版本 v0.1.0 (1)"
};

}  // namespace meterly
