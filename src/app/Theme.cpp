/*
 * Each palette role picks one of two fixed opaque colours by `isDark`, and the colour rules map a
 * remaining percentage, an alert severity, a vendor or a model index onto those roles or onto
 * small fixed tables. The translucent surfaces are white on the dark appearance and black on the
 * light one, with their alpha set through withOpacity. Every result depends only on `isDark`,
 * `alertConfig` and the arguments, so equal themes give equal colours.
 */
#include "app/Theme.h"

#include "core/model/VendorTable.h"

namespace meterly {
namespace {

// The dark colour comes first, the light one second.
QColor pick(bool dark, QColor darkColor, QColor lightColor) { return dark ? darkColor : lightColor; }

}  // namespace

// The opacity is clamped into 0...1 before it becomes the alpha: 1.4 gives 1, -0.2 gives 0.
QColor withOpacity(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(opacity < 0 ? 0 : opacity > 1 ? 1 : opacity));
  return color;
}

QColor Theme::panelBg() const { return pick(isDark, {20, 23, 28}, {243, 245, 248}); }
QColor Theme::subtleBg() const { return pick(isDark, {38, 43, 53}, {241, 244, 249}); }
QColor Theme::segmentTrackBg() const { return pick(isDark, {13, 15, 19}, {226, 231, 240}); }
QColor Theme::textPrimary() const { return pick(isDark, {244, 246, 250}, {17, 24, 39}); }
QColor Theme::textSecondary() const { return pick(isDark, {184, 194, 212}, {55, 65, 81}); }
QColor Theme::textMuted() const { return pick(isDark, {143, 155, 176}, {91, 100, 116}); }
QColor Theme::trackBg() const { return pick(isDark, {50, 57, 71}, {221, 227, 236}); }
QColor Theme::safe() const { return pick(isDark, {52, 211, 153}, {5, 150, 105}); }
QColor Theme::warning() const { return pick(isDark, {251, 191, 36}, {180, 83, 9}); }
QColor Theme::info() const { return pick(isDark, {96, 165, 250}, {29, 78, 216}); }
QColor Theme::warningBtnBg() const { return pick(isDark, {245, 158, 11}, {180, 83, 9}); }
QColor Theme::danger() const { return pick(isDark, {248, 113, 113}, {220, 38, 38}); }

// With alerts on, the normalized thresholds decide, critical first and with `<=`, so a value equal
// to a threshold already takes the stronger colour: with warning 30 and critical 10, 10 is danger,
// 25 warning, 31 safe. With alerts off, fixed bands apply: 41 is safe, 40 and 16 warning, 15
// danger.
QColor Theme::remainingColor(double remaining) const {
  if (alertConfig.enabled) {
    const UsageAlertConfig normal = alertConfig.normalized();
    if (remaining <= static_cast<double>(normal.criticalThresholdPercent)) return danger();
    if (remaining <= static_cast<double>(normal.warningThresholdPercent)) return warning();
    return safe();
  }
  if (remaining > 40) return safe();
  if (remaining > 15) return warning();
  return danger();
}

// Critical and exhausted share the danger colour; a value outside the listed severities falls
// through to safe.
QColor Theme::alertColor(UsageAlertSeverity severity) const {
  switch (severity) {
    case UsageAlertSeverity::none: return safe();
    case UsageAlertSeverity::warning: return warning();
    case UsageAlertSeverity::critical:
    case UsageAlertSeverity::exhausted: return danger();
  }
  return safe();
}

// The vendor table's accent is read as a QRgb, so the colour comes out opaque whatever the high
// byte holds.
QColor Theme::vendorAccent(Vendor vendor) const {
  const AccentPair& accent = vendorInfo(vendor).accent;
  return QColor(static_cast<QRgb>(isDark ? accent.dark : accent.light));
}

// Index 0 (or below) is the vendor's own accent; from 1 on, the five fixed colours repeat: 1 takes
// the first, 5 the fifth, 6 the first again.
QColor Theme::modelColor(int index, Vendor vendor) const {
  if (index < 1) return vendorAccent(vendor);
  static const QColor dark[] = {{96, 165, 250}, {167, 139, 250}, {251, 191, 36}, {251, 113, 133},
                                {34, 211, 238}};
  static const QColor light[] = {{37, 99, 235}, {124, 58, 237}, {217, 119, 6}, {225, 29, 72},
                                 {8, 145, 178}};
  const int entry = (index - 1) % 5;
  return isDark ? dark[entry] : light[entry];
}

QColor Theme::cardBg() const { return pick(isDark, {30, 34, 42}, {255, 255, 255}); }
QColor Theme::selectedSegmentBg() const { return pick(isDark, {40, 46, 58}, {255, 255, 255}); }
// These three differ only in opacity, taken from translucent() for the current appearance.
QColor Theme::hairline() const { return translucent(0.12, 0.10); }
QColor Theme::divider() const { return translucent(0.10, 0.08); }
QColor Theme::quietFill() const { return translucent(0.08, 0.06); }
// Black in both appearances, only fainter on the light one.
QColor Theme::shadow() const { return withOpacity(QColor(0, 0, 0), isDark ? 0.28 : 0.06); }
QColor Theme::warningLabel() const { return pick(isDark, {17, 24, 39}, {255, 255, 255}); }
QColor Theme::white() const { return {255, 255, 255}; }
QColor Theme::ctaRed() const { return {220, 38, 38}; }
QColor Theme::ctaBlue() const { return {37, 99, 235}; }
QColor Theme::focusRing() const { return pick(isDark, {191, 219, 254}, {12, 24, 64}); }

QColor Theme::tint(const QColor& color, double darkOpacity, double lightOpacity) const {
  return withOpacity(color, isDark ? darkOpacity : lightOpacity);
}

QColor Theme::translucent(double darkOpacity, double lightOpacity) const {
  return isDark ? withOpacity(QColor(255, 255, 255), darkOpacity)
                : withOpacity(QColor(0, 0, 0), lightOpacity);
}

}  // namespace meterly
