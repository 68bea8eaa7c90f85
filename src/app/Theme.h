#pragma once

#include <QColor>

#include "core/alerts/UsageAlertConfig.h"
#include "core/alerts/UsageAlertSeverity.h"
#include "core/model/ProviderKind.h"

namespace meterly {

// The panel's palette and colour rules. A small value built by the root view for every render
// and handed to every card, row and page; views take every colour from here and only add
// opacity of their own.
struct Theme {
  bool isDark = true;
  UsageAlertConfig alertConfig;

  // Palette roles, each one fixed sRGB colour per appearance.
  QColor panelBg() const;
  QColor subtleBg() const;
  QColor segmentTrackBg() const;
  QColor textPrimary() const;
  QColor textSecondary() const;
  QColor textMuted() const;
  QColor trackBg() const;
  QColor safe() const;
  QColor warning() const;
  QColor info() const;
  QColor warningBtnBg() const;
  QColor danger() const;

  // Colour rules.
  QColor remainingColor(double remainingPercent) const;
  QColor alertColor(UsageAlertSeverity severity) const;
  QColor vendorAccent(Vendor vendor) const;
  QColor modelColor(int index, Vendor vendor) const;

  // Surfaces shared by the panel's cards, tiles and rows.
  QColor cardBg() const;        // the fill of a card
  QColor selectedSegmentBg() const;  // the fill of the selected segment of a switcher
  QColor hairline() const;      // 1-pt outlines: white 0.12 / black 0.10
  QColor divider() const;       // rules between parts: white 0.10 / black 0.08
  QColor quietFill() const;     // small buttons: white 0.08 / black 0.06
  QColor shadow() const;        // black 0.28 / 0.06
  QColor warningLabel() const;  // the label on a warningBtnBg button
  QColor white() const;         // labels on the fixed red and blue buttons
  QColor ctaRed() const;        // the renew button, forced update: 220, 38, 38 in both
  QColor ctaBlue() const;       // the update button: 37, 99, 235 in both
  // The keyboard focus ring: a deep navy in the light appearance, a pale blue in the dark one, at
  // least 3:1 against every surface a control stands on and against the filled buttons.
  QColor focusRing() const;

  // `color` at the opacity that suits this appearance.
  QColor tint(const QColor& color, double darkOpacity, double lightOpacity) const;
  // White at darkOpacity in the dark appearance, black at lightOpacity in the light one.
  QColor translucent(double darkOpacity, double lightOpacity) const;

  bool operator==(const Theme&) const = default;
};

// `color` with its alpha set to `opacity` (0...1).
QColor withOpacity(QColor color, double opacity);

}  // namespace meterly
