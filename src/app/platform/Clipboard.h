#pragma once

#include <string>

namespace meterly::Clipboard {

// Empties the desktop's clipboard, then puts `text` on it as plain text. A clipboard that
// refuses it is not reported.
void copyText(const std::string& text);

}  // namespace meterly::Clipboard
