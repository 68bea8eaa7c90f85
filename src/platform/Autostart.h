#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace meterly::Autostart {

// Start at login, the freedesktop way: a desktop entry in $XDG_CONFIG_HOME/autostart (else
// ~/.config/autostart) that the desktop session starts when the user logs in.

// $XDG_CONFIG_HOME/autostart/meterly.desktop.
std::string entryPath();

// Whether our entry is there and not switched off (Hidden=true, or
// X-GNOME-Autostart-enabled=false as GNOME's own settings write it).
bool isEnabled();

// Writes the entry starting `program` (atomically, mode 0644; the folder is made when missing).
// Nothing on success, else the text that says what went wrong, for the user.
[[nodiscard]] std::optional<std::string> enable(const std::string& program);

// Removes the entry; an entry that is not there is no failure. Nothing on success, else the text
// that says what went wrong.
[[nodiscard]] std::optional<std::string> disable();

// The entry's text for `program`; absent when the path cannot be written into a desktop entry
// (not UTF-8, or control characters other than tab and line feed).
std::optional<std::string> entryText(const std::string& program);

// One argument of an Exec= key, quoted as the Desktop Entry specification asks (double quotes
// around an argument with reserved characters, a backslash before ", `, $ and \ inside them,
// "%%" for a literal %), then escaped as a string value of the file (\\, \n, \t, \r).
std::string execArgument(std::string_view argument);

// The program an entry starts: the `meterly` command when the running program sits in an
// installed prefix (`commandFromProgram` is the command's path relative to the running program's
// folder: ../../bin/meterly for libexec/meterly/meterly-gui), else the running program itself.
std::string programFor(const std::string& runningProgram, std::string_view commandFromProgram);

// The same for this process (its file from /proc/self/exe) and the build's installed layout.
std::string programForThisProcess();

// The text for a failed file operation on `path`: what was done, where, and why (`error` is an
// errno value).
std::string failureText(std::string_view action, const std::string& path, int error);

}  // namespace meterly::Autostart
