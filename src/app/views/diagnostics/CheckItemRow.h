#pragma once

#include <memory>
#include <vector>

#include "app/Theme.h"
#include "app/views/kit/Surface.h"
#include "core/diagnosis/DiagnosticReport.h"

namespace meterly {

class AdviceLine;
class PillLabel;
class SymbolIcon;
class TextLabel;
template <typename Row>
class RowList;

// One check item: severity icon, title, evidence badge, value at the right edge, summary and
// advice. Warnings and dangers are raised: tinted in their colour, with a badge whatever their
// evidence; a pass or info item carries a badge only when its finding is confirmed. Every text
// is shown as it is, never as markup.
class CheckItemRow : public Surface {
  Q_OBJECT

 public:
  explicit CheckItemRow(QWidget* parent = nullptr);

  void setInput(const DiagnosticCheckItem& item, const Theme& theme);
  const DiagnosticCheckItem& item() const { return item_; }

  // Whether the evidence badge shows for an item.
  static bool showsBadge(const DiagnosticCheckItem& item);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitValue();

  DiagnosticCheckItem item_;
  SymbolIcon* icon_;
  TextLabel* title_;
  PillLabel* badge_;
  TextLabel* value_;
  TextLabel* summary_;
  AdviceLine* advice_;
};

// The card of one check category: its icon and title, a badge when its worst item is a warning
// ("需留意") or a danger ("发现异常"), and one row per item in report order. The icon and the
// badge take the colour of the worst item; the outline stays neutral.
class DiagnosisCategoryCard : public Surface {
  Q_OBJECT

 public:
  explicit DiagnosisCategoryCard(QWidget* parent = nullptr);
  ~DiagnosisCategoryCard() override;

  void setInput(DiagnosticCategory category, const std::vector<DiagnosticCheckItem>& items,
                const Theme& theme);

  // The highest severity among the items; pass for none.
  static DiagnosticSeverity worst(const std::vector<DiagnosticCheckItem>& items);
  // The badge of a worst severity; empty for pass and info.
  static QString badgeText(DiagnosticSeverity worst);

  // The rows shown, in order.
  std::vector<CheckItemRow*> rows() const;

 private:
  SymbolIcon* icon_;
  TextLabel* title_;
  PillLabel* badge_;
  std::unique_ptr<RowList<CheckItemRow>> rows_;
  std::size_t shown_ = 0;
};

}  // namespace meterly
