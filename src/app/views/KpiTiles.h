#pragma once

#include <QColor>
#include <QString>

#include "app/Theme.h"
#include "app/views/kit/HoverButton.h"

namespace meterly {

class SymbolIcon;
class TextLabel;
class UnitLineLabel;

// What a KPI tile shows.
struct KpiTileContent {
  QString title;
  QString value;
  QColor valueColor;
  QString subtitle;

  bool operator==(const KpiTileContent&) const = default;
};

// What a tile is drawn from: its texts, and whether it is the clickable tile of today's tokens
// with the accent it lights up in.
struct KpiTileInput {
  KpiTileContent content;
  Theme theme;
  bool clickable = false;
  QColor accent;
};

// A KPI tile of a usage card: title, a big figure and a one-line note. The clickable one adds a
// "详情" hint that lights up in the accent colour under the pointer and emits `clicked` (the
// way into the token detail page); the plain one takes no clicks. The note wraps between its
// figures onto a second line; a note cut even so is shown whole as the tooltip.
class KpiTile : public HoverButton {
  Q_OBJECT

 public:
  static constexpr const char* detailHelp = "点击查看模型用量、日/周/月柱状图与费用预估";

  explicit KpiTile(QWidget* parent = nullptr);
  KpiTile(const KpiTileContent& content, const Theme& theme, QWidget* parent = nullptr);

  void setInput(const KpiTileInput& input);
  const KpiTileInput& input() const { return input_; }
  // The big figure's size in points (20 unless set).
  void setValueSize(double points);
  const KpiTileContent& content() const { return input_.content; }
  bool isClickable() const { return input_.clickable; }
  QColor hintColor() const;

  // The tooltip: the whole note when it is cut, then the help of the clickable tile.
  QString currentToolTip() const;

 protected:
  bool event(QEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  void restyle();

  KpiTileInput input_;
  TextLabel* title_;
  QWidget* hint_;
  TextLabel* hintText_;
  SymbolIcon* chevron_;
  TextLabel* value_;
  UnitLineLabel* subtitle_;
};

}  // namespace meterly
