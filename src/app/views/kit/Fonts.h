#pragma once

#include <QFont>

namespace meterly {

// Text weights of the panel.
enum class Weight { regular, medium, semibold, bold };

// The panel's font at `size` logical pixels (the sizes of the panel's layout). Chinese text
// uses the CJK face; `monoDigits` takes the digits from a face whose figures share one width,
// so counters and countdowns do not jitter.
QFont panelFont(double size, Weight weight = Weight::regular, bool monoDigits = false);

}  // namespace meterly
