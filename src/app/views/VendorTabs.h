#pragma once

#include <QColor>
#include <QString>

#include <map>
#include <optional>
#include <vector>

#include "app/Theme.h"
#include "app/views/kit/HoverButton.h"
#include "app/views/kit/Surface.h"

namespace meterly {

class SymbolIcon;
class TextLabel;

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
  explicit VendorTabButton(Vendor vendor, QWidget* parent = nullptr);
  void setInput(const VendorTab& tab, const Theme& theme);
  const VendorTab& tab() const { return tab_; }

 private:
  VendorTab tab_;
  SymbolIcon* symbol_;
  TextLabel* name_;
  TextLabel* noData_;
  Surface* pill_;
  SymbolIcon* alertMark_;
  TextLabel* pillText_;
};

// The segmented control under the header: one tab per vendor with an enabled source.
class VendorTabs : public Surface {
  Q_OBJECT

 public:
  explicit VendorTabs(QWidget* parent = nullptr);
  VendorTabs(const std::vector<VendorTab>& tabs, const Theme& theme, QWidget* parent = nullptr);

  // One tab for each entry; the other vendors' tabs are hidden.
  void setInput(const std::vector<VendorTab>& tabs, const Theme& theme);

  static QString symbol(Vendor vendor);
  // "已用完" at or below 0.5 left, else "剩 N%".
  static QString pillText(double remaining);
  // The alert's colour when there is an alert, else the remaining colour.
  static QColor pillColor(double remaining, UsageAlertSeverity level, const Theme& theme);
  // What is left of a vendor from its highest used percentage, held within 0...100.
  static std::optional<double> remainingFromMaxUsed(std::optional<double> maxUsed);

  // The tabs shown, in order.
  std::vector<VendorTabButton*> buttons() const;

 signals:
  void vendorSelected(meterly::Vendor vendor);

 private:
  std::vector<VendorTabButton*> all_;  // one per vendor, in tab order
};

}  // namespace meterly
