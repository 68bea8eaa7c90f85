#pragma once

#include <QColor>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "app/Theme.h"
#include "app/views/kit/HoverButton.h"
#include "app/views/kit/Surface.h"

namespace meterly {

// One tab of the vendor switcher.
struct VendorTab {
  Vendor vendor = Vendor::gpt;
  bool selected = false;
  std::optional<double> remaining;  // 0...100; absent without data
  UsageAlertSeverity alertLevel = UsageAlertSeverity::none;
};

// A vendor's tab: its symbol and name, and a pill with what is left.
class VendorTabButton : public HoverButton {
  Q_OBJECT

 public:
  VendorTabButton(const VendorTab& tab, const Theme& theme, QWidget* parent = nullptr);
  const VendorTab& tab() const { return tab_; }

 private:
  VendorTab tab_;
};

// The segmented control under the header: one tab per vendor with an enabled source.
class VendorTabs : public Surface {
  Q_OBJECT

 public:
  VendorTabs(const std::vector<VendorTab>& tabs, const Theme& theme,
             std::function<void(Vendor)> onSelect, QWidget* parent = nullptr);

  static QString symbol(Vendor vendor);
  // "已用完" at or below 0.5 left, else "剩 N%".
  static QString pillText(double remaining);
  // The alert's colour when there is an alert, else the remaining colour.
  static QColor pillColor(double remaining, UsageAlertSeverity level, const Theme& theme);
  // What is left of a vendor from its highest used percentage, held within 0...100.
  static std::optional<double> remainingFromMaxUsed(std::optional<double> maxUsed);

  std::vector<VendorTabButton*> buttons() const { return buttons_; }

 private:
  std::vector<VendorTabButton*> buttons_;
};

}  // namespace meterly
