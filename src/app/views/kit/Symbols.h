#pragma once

#include <QString>

#include <string_view>

namespace meterly::Symbols {

// The resource path of our own drawing of a symbol, by the symbol name the panel uses
// ("exclamationmark.triangle.fill", "chevron.right", ...); empty for an unknown name.
QString resource(std::string_view name);

}  // namespace meterly::Symbols
