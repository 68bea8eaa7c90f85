/*
 * A row of text buttons on a rounded track. The constructor makes one button per title and wires
 * its click to segmentClicked with the button's index. setInput then sets the looks of the track
 * and every segment from the theme: the selected segment gets a fill, an optional shadow and
 * outline, and its title a stronger weight and colour. No look shows until setInput is called.
 */
#include "app/views/kit/SegmentedControl.h"

#include "app/views/kit/HoverButton.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/TextLabel.h"

namespace meterly {

SegmentedControl::SegmentedControl(const SegmentStyle& style, const std::vector<QString>& titles,
                                   QWidget* parent)
    : Surface({}, parent), style_(style) {
  auto* line = hstack(this, style.spacing);
  line->setContentsMargins(style.inset, style.inset, style.inset, style.inset);
  for (std::size_t i = 0; i < titles.size(); ++i) {
    auto* title = new TextLabel(titles[i], panelFont(style.fontSize, Weight::medium), {});
    title->oneLine(Qt::ElideRight, style.minScale);
    title->setAlignment(Qt::AlignCenter);
    title->setObjectName("title");
    auto* button = textButton(title, style.padX, style.padY);
    // Expanding with stretch 1 gives every segment an equal share of the width. Otherwise each
    // button keeps its natural width and the whole control is fixed (line below the loop).
    if (style.equalWidths) {
      button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      line->addWidget(button, 1);
    } else {
      line->addWidget(button);
    }
    const int index = static_cast<int>(i);
    // The index is captured by value, so each lambda keeps its own segment number.
    connect(button, &QAbstractButton::clicked, this, [this, index] { emit segmentClicked(index); });
    segments_.push_back(button);
    titles_.push_back(title);
  }
  if (!style.equalWidths) setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SegmentedControl::setInput(int selected, const Theme& theme, const QColor& accent) {
  selected_ = selected;
  SurfaceLook track;
  track.fill = theme.segmentTrackBg();
  track.outline = theme.hairline();
  track.outlineWidth = style_.trackOutlineWidth;
  track.radius = style_.trackRadius;
  setLook(track);
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    // A `selected` outside 0…count-1, such as -1, leaves every segment unselected.
    const bool on = static_cast<int>(i) == selected;
    SurfaceLook look;
    look.radius = style_.segmentRadius;
    if (on) {
      look.fill = theme.selectedSegmentBg();
      if (style_.selectedShadow) look.shadow = theme.shadow();
      switch (style_.selectedOutline) {
        case SegmentOutline::none: break;
        case SegmentOutline::hairline: look.outline = theme.hairline(); break;
        // The accent outline is drawn at 45% opacity.
        case SegmentOutline::accent: look.outline = withOpacity(accent, 0.45); break;
      }
    }
    segments_[i]->setLook(look);
    TextLabel* title = titles_[i];
    const Weight weight = on && style_.boldSelected ? Weight::bold : Weight::medium;
    const QFont font = panelFont(style_.fontSize, weight);
    // The font is compared first, so an unchanged weight does not set the font again on every
    // setInput.
    if (title->font() != font) title->setFont(font);
    title->setColor(on ? theme.textPrimary()
                       : (style_.quietTitles ? theme.textMuted() : theme.textSecondary()));
  }
}

void SegmentedControl::setSegmentVisible(int index, bool visible) {
  HoverButton* button = segment(index);
  // The visibility changes only when the state differs: a hidden button with visible true is
  // shown, and an already shown one is left alone.
  if (button->isHidden() == visible) button->setVisible(visible);
}

}  // namespace meterly
