#pragma once

#include <QColor>
#include <QString>

#include <vector>

#include "app/Theme.h"
#include "app/views/kit/Surface.h"

namespace meterly {

class HoverButton;
class TextLabel;

// How the selected segment is outlined.
enum class SegmentOutline { none, hairline, accent };  // accent: the accent at 0.45

// How a segmented control looks.
struct SegmentStyle {
  double fontSize = 11;
  double minScale = 0.85;    // how far a title's font may shrink before it is elided
  int padX = 0;              // around each title
  int padY = 5;
  int spacing = 3;           // between segments
  int inset = 2;             // between the track and the segments
  double trackRadius = 8;
  double trackOutlineWidth = 1;  // 0: the track has no outline
  double segmentRadius = 6;
  bool equalWidths = true;   // segments share the width; else each fits its title
  bool selectedShadow = true;
  bool boldSelected = true;  // the selected title in bold, the others in medium
  SegmentOutline selectedOutline = SegmentOutline::none;
  bool quietTitles = false;    // unselected titles in the muted colour instead of the secondary
};

// A row of segments on a track, one of them selected. Segments can be hidden; clicks come out as
// the segment's index (also on the selected one).
class SegmentedControl : public Surface {
  Q_OBJECT

 public:
  SegmentedControl(const SegmentStyle& style, const std::vector<QString>& titles,
                   QWidget* parent = nullptr);

  void setInput(int selected, const Theme& theme, const QColor& accent);
  void setSegmentVisible(int index, bool visible);
  int selected() const { return selected_; }
  HoverButton* segment(int index) const { return segments_.at(static_cast<std::size_t>(index)); }
  int count() const { return static_cast<int>(segments_.size()); }

 signals:
  void segmentClicked(int index);

 private:
  SegmentStyle style_;
  std::vector<HoverButton*> segments_;
  std::vector<TextLabel*> titles_;
  int selected_ = -1;
};

}  // namespace meterly
