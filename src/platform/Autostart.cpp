/*
 * Manages the freedesktop autostart entry of the app. enable builds the entry's text with
 * entryText, quoting the program through execArgument, and writes it atomically. disable unlinks
 * the entry. isEnabled reads the entry back with a small parser of the [Desktop Entry] group.
 * programFor picks which program the entry should start, and failureText turns errno values into
 * text for the user.
 */
#include "platform/Autostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/Utf8.h"
#include "platform/Files.h"
#include "platform/Paths.h"

#ifndef METERLY_COMMAND_FROM_GUI
#define METERLY_COMMAND_FROM_GUI "../../bin/meterly"
#endif

namespace meterly::Autostart {
namespace {

// Characters that force an Exec argument into double quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// Only a trailing "\r" is removed, so lines ending in CRLF are read like lines ending in LF.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// The value of `key` in the [Desktop Entry] group of an entry's text, as written.
std::optional<std::string> valueOf(std::string_view text, std::string_view key) {
  // Comments are skipped and group headers are tracked. The first line in [Desktop Entry] whose
  // key matches exactly is returned. Localized keys such as "Hidden[de]" never match, and escapes
  // are not undone.
  bool inMainGroup = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trimmed(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // A later group header turns matching off again.
      inMainGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inMainGroup) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || trimmed(line.substr(0, equals)) != key) continue;
    return std::string(trimmed(line.substr(equals + 1)));
  }
  return std::nullopt;
}

// Common errno values get short texts, and any other value falls back to strerror.
std::string reason(int error) {
  switch (error) {
    case EACCES:
    case EPERM: return "没有写入权限";
    case EROFS: return "文件系统只读";
    case ENOSPC:
    case EDQUOT: return "磁盘空间不足";
    case ENOTDIR: return "路径中有一项不是文件夹";
    case EISDIR: return "该位置是一个文件夹";
    case ENAMETOOLONG: return "路径过长";
    default: return std::strerror(error);
  }
}

}  // namespace

std::string entryPath() { return Paths::joinPath(Paths::configHome(), "autostart/meterly.desktop"); }

bool isEnabled() {
  const std::optional<std::string> text = Files::readRegularFile(entryPath());
  if (!text) return false;
  // A missing key yields an absent value, which is unequal to both strings, so an entry without
  // Hidden or X-GNOME-Autostart-enabled counts as enabled.
  return valueOf(*text, "Hidden") != "true" && valueOf(*text, "X-GNOME-Autostart-enabled") != "false";
}

std::string execArgument(std::string_view argument) {
  std::string quoted;
  // Empty arguments are quoted too, so they stay one argument: "" becomes "\"\"".
  const bool needsQuotes = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
  if (needsQuotes) quoted += '"';
  for (const char c : argument) {
    if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
    // "%" is doubled whether or not the argument is quoted, since field codes are expanded
    // everywhere.
    if (c == '%') quoted += '%';
    quoted += c;
  }
  if (needsQuotes) quoted += '"';
  // The file's own escapes of a string value.
  std::string escaped;
  // Backslashes added by quoting are doubled again: the argument `a b\c` becomes `"a b\\c"` after
  // quoting and `"a b\\\\c"` in the file.
  for (const char c : quoted) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\t': escaped += "\\t"; break;
      case '\r': escaped += "\\r"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::optional<std::string> entryText(const std::string& program) {
  if (!isValidUtf8(program)) return std::nullopt;
  for (const char c : program) {
    const auto byte = static_cast<unsigned char>(c);
    // Tab and line feed pass, since execArgument escapes them as \t and \n; other control bytes
    // and DEL are refused.
    if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7f) return std::nullopt;
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Meterly\n"
         "Comment=查看 AI 编程助手的剩余用量额度\n"
         "Exec=" +
         execArgument(program) +
         "\n"
         "Icon=io.meterly.Meterly\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::optional<std::string> enable(const std::string& program) {
  const std::string path = entryPath();
  const std::optional<std::string> text = entryText(program);
  if (!text) return "程序路径含有启动项无法记录的字符：" + program;
  // The autostart folder is made first, because the atomic replace needs its parent to exist.
  if (const int error = Files::makeFolders(Files::parentOf(path)); error != 0) {
    return failureText("无法写入", path, error);
  }
  if (const int error = Files::replaceAtomically(path, *text, 0644); error != 0) {
    return failureText("无法写入", path, error);
  }
  return std::nullopt;
}

std::optional<std::string> disable() {
  const std::string path = entryPath();
  // A missing entry counts as success.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return failureText("无法删除", path, errno);
  return std::nullopt;
}

// The command path is resolved with realpath, so the entry names the real file. When the command
// is not an executable file, or it cannot be resolved, the running program is used.
std::string programFor(const std::string& runningProgram, std::string_view commandFromProgram) {
  const std::string command = Paths::joinPath(Files::parentOf(runningProgram), commandFromProgram);
  if (Files::isExecutableFile(command)) {
    if (char* real = ::realpath(command.c_str(), nullptr)) {
      std::string resolved(real);
      std::free(real);
      return resolved;
    }
  }
  return runningProgram;
}

std::string programForThisProcess() {
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  // When /proc/self/exe cannot be read, the bare command name is used.
  if (n <= 0) return "meterly";
  return programFor(std::string(buffer.data(), static_cast<std::size_t>(n)), METERLY_COMMAND_FROM_GUI);
}

std::string failureText(std::string_view action, const std::string& path, int error) {
  // The text is the action, the path, and the reason in full-width parentheses.
  return std::string(action) + " " + path + "（" + reason(error) + "）";
}

}  // namespace meterly::Autostart
