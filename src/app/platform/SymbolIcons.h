#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

#include <span>
#include <string_view>

namespace meterly::SymbolIcons {

// Our own drawings of the symbols the app names (for example
// "gauge.with.dots.needle.33percent"), kept as SVG resources and looked up through one table.

// Every symbol name in the table.
std::span<const std::string_view> names();

// The resource path of a symbol; empty for a name that is not in the table.
QString resourcePath(std::string_view name);

// The symbol drawn in one colour on a transparent square of `size` pixels; a null image for a
// name that is not in the table.
QImage image(std::string_view name, int size, const QColor& color);

// The same as an icon with the usual small sizes.
QIcon icon(std::string_view name, const QColor& color);

}  // namespace meterly::SymbolIcons
