#pragma once

#include <QBoxLayout>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <string_view>

#include "base/ShownText.h"

namespace meterly {

// A vertical or horizontal stack on `host` with the given spacing and no margins.
QVBoxLayout* vstack(QWidget* host, int spacing);
QHBoxLayout* hstack(QWidget* host, int spacing);
// A stack inside a plain container widget, for rows inside other stacks.
QWidget* row(int spacing, QHBoxLayout** layout);
QWidget* column(int spacing, QVBoxLayout** layout);
// A stretching gap that is never narrower than `least` pixels.
void addFlexibleSpace(QBoxLayout* layout, int least = 0);

// Lays out every widget below `root` again, innermost first. Qt carries a size change up the
// widget tree only through layout requests to visible widgets; a tree that changed while hidden
// needs this before it is shown or drawn.
void relayout(QWidget* root);

// UTF-8 text from the core as a QString.
inline QString qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline QString qs(const ShownText& text) {
  return qs(text.view());
}
// An optional shown text, or the empty string.
inline QString qs(const std::optional<ShownText>& text) {
  return text ? qs(text->view()) : QString();
}

// The integer nearest to `value`, halves away from zero, saturating; 0 for NaN.
long long roundAway(double value);
// `value` held within lo...hi; NaN gives lo.
double clampPercent(double value, double lo = 0, double hi = 100);

}  // namespace meterly
