#pragma once

#include <QWidget>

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

// The first line of a check item: severity icon, title, evidence badge and the value at the
// right edge. The title wraps rather than being cut, so the words give way to the value, which
// keeps its whole width. While the title needs at most two lines beside the value, the value
// stays there; otherwise it stands on a line of its own below, at the right edge, where only a
// value wider than the line is cut (in the middle, whole in its tooltip). The parts are placed by
// hand for each width, so the height for a width is the one it takes at that width.
class CheckItemHeader : public QWidget {
  Q_OBJECT

 public:
  explicit CheckItemHeader(QWidget* parent = nullptr);

  // Whether the value leaves the title's line for one of its own, by the lines the title would
  // need beside it.
  static bool valueOnItsOwnLine(int titleLinesBeside);
  bool valueStandsAlone() const;

  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class CheckItemRow;

  static constexpr int gap = 5;
  static constexpr int leastSpace = 4;  // between the badge (or title) and the value

  struct Placement {
    QRect icon, title, badge, value;
    bool ownLine = false;
    int height = 0;
  };
  Placement place(int width) const;
  int titleWidth(int room) const;  // the title's width within `room`: its own, or wrapped
  void arrange();

  SymbolIcon* icon_;
  TextLabel* title_;
  PillLabel* badge_;
  TextLabel* value_;
};

// One check item: its header (CheckItemHeader), summary and advice. Warnings and dangers are
// raised: tinted in their colour, with a badge whatever their evidence; a pass or info item
// carries a badge only when its finding is confirmed. Every text is shown as it is, never as
// markup.
class CheckItemRow : public Surface {
  Q_OBJECT

 public:
  explicit CheckItemRow(QWidget* parent = nullptr);

  void setInput(const DiagnosticCheckItem& item, const Theme& theme);
  const DiagnosticCheckItem& item() const { return item_; }

  // Whether the evidence badge shows for an item.
  static bool showsBadge(const DiagnosticCheckItem& item);
  // Whether the value stands on a line of its own at the current width.
  bool valueStandsAlone() const;

 private:
  DiagnosticCheckItem item_;
  CheckItemHeader* header_;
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
