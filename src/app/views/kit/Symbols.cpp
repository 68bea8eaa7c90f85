/*
 * Maps symbol names to paths in the Qt resource system. resource() makes sure the compiled
 * resources are registered once, then scans the fixed name table for an exact match. Callers can
 * test the result with isEmpty() to tell unknown names apart.
 */
#include "app/views/kit/Symbols.h"

#include <QtGlobal>

#include <array>
#include <utility>

// The resources live in a static library: nothing would pull them into a program that does not
// name them once.
static void loadResources() { Q_INIT_RESOURCE(resources); }

namespace meterly::Symbols {
namespace {

// Every symbol the panel and the tray draw, by name, with our drawing of it.
constexpr std::array kTable{
    std::pair<std::string_view, const char*>{"antenna.radiowaves.left.and.right", ":/icons/symbols/antenna.radiowaves.left.and.right.svg"},
    std::pair<std::string_view, const char*>{"arrow.clockwise", ":/icons/symbols/arrow.clockwise.svg"},
    std::pair<std::string_view, const char*>{"arrow.down.circle.fill", ":/icons/symbols/arrow.down.circle.fill.svg"},
    std::pair<std::string_view, const char*>{"arrow.up.circle.fill", ":/icons/symbols/arrow.up.circle.fill.svg"},
    std::pair<std::string_view, const char*>{"arrow.up.right", ":/icons/symbols/arrow.up.right.svg"},
    std::pair<std::string_view, const char*>{"asterisk", ":/icons/symbols/asterisk.svg"},
    std::pair<std::string_view, const char*>{"atom", ":/icons/symbols/atom.svg"},
    std::pair<std::string_view, const char*>{"bell.badge.fill", ":/icons/symbols/bell.badge.fill.svg"},
    std::pair<std::string_view, const char*>{"bolt.circle.fill", ":/icons/symbols/bolt.circle.fill.svg"},
    std::pair<std::string_view, const char*>{"calendar.badge.clock", ":/icons/symbols/calendar.badge.clock.svg"},
    std::pair<std::string_view, const char*>{"chart.bar.xaxis", ":/icons/symbols/chart.bar.xaxis.svg"},
    std::pair<std::string_view, const char*>{"checkmark", ":/icons/symbols/checkmark.svg"},
    std::pair<std::string_view, const char*>{"chevron.down", ":/icons/symbols/chevron.down.svg"},
    std::pair<std::string_view, const char*>{"chevron.left", ":/icons/symbols/chevron.left.svg"},
    std::pair<std::string_view, const char*>{"chevron.right", ":/icons/symbols/chevron.right.svg"},
    std::pair<std::string_view, const char*>{"clock", ":/icons/symbols/clock.svg"},
    std::pair<std::string_view, const char*>{"crown.fill", ":/icons/symbols/crown.fill.svg"},
    std::pair<std::string_view, const char*>{"gearshape", ":/icons/symbols/gearshape.svg"},
    std::pair<std::string_view, const char*>{"info.circle.fill", ":/icons/symbols/info.circle.fill.svg"},
    std::pair<std::string_view, const char*>{"key.fill", ":/icons/symbols/key.fill.svg"},
    std::pair<std::string_view, const char*>{"key.horizontal", ":/icons/symbols/key.horizontal.svg"},
    std::pair<std::string_view, const char*>{"person.text.rectangle", ":/icons/symbols/person.text.rectangle.svg"},
    std::pair<std::string_view, const char*>{"plus.circle.fill", ":/icons/symbols/plus.circle.fill.svg"},
    std::pair<std::string_view, const char*>{"sparkles", ":/icons/symbols/sparkles.svg"},
    std::pair<std::string_view, const char*>{"stethoscope", ":/icons/symbols/stethoscope.svg"},
    std::pair<std::string_view, const char*>{"xmark.octagon.fill", ":/icons/symbols/xmark.octagon.fill.svg"},
    std::pair<std::string_view, const char*>{"xmark", ":/icons/symbols/xmark.svg"},
};

}  // namespace

// Returns the table's path as a QString for Qt's ":/" resource paths, or an empty QString when no
// entry matches.
QString resource(std::string_view name) {
  // A function-local static is initialised once, on the first call, and C++ makes that
  // initialisation thread-safe. So Q_INIT_RESOURCE runs a single time before any path is handed
  // out, and later calls skip it.
  static const bool loaded = (loadResources(), true);
  (void)loaded;
  // This is a linear scan over the table. Names are compared whole, so a name that is a prefix of
  // another, such as xmark, matches only its own entry.
  for (const auto& [symbol, path] : kTable) {
    // fromLatin1 is enough here because these paths are plain ASCII.
    if (symbol == name) return QString::fromLatin1(path);
  }
  // An unknown or empty name falls through to here.
  return {};
}

}  // namespace meterly::Symbols
