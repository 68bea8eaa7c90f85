#include "app/views/settings/SettingsRules.h"

#include <cmath>

#include "app/views/kit/Layout.h"
#include "base/Utf8.h"
#include "base/Whitespace.h"
#include "core/util/Url.h"

namespace meterly::SettingsRules {
namespace {

QString hostOrUnset(const std::string& url) {
  const std::optional<Url> parsed = Url::parse(url);
  if (!parsed || parsed->host.empty()) return QStringLiteral("未配置");
  return qs(parsed->host);
}

bool isLineBreak(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// One address for a mail's recipient: local part @ domain, nothing a link would read otherwise.
bool isPlainAddress(std::string_view address) {
  const std::size_t at = address.find('@');
  if (at == 0 || at == std::string_view::npos || at + 1 >= address.size()) return false;
  if (address.find('@', at + 1) != std::string_view::npos) return false;
  for (const char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7f) return false;
    if (std::string_view("?#&%/\\\"<>,;:()[]").find(c) != std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

QString footnote(const std::string& primaryForecastURL, const std::string& fallbackForecastURL,
                 const std::string& statusPageURL) {
  return QStringLiteral("GPT 官方重置预测默认查询 ") + hostOrUnset(primaryForecastURL) +
         QStringLiteral("（备用 ") + hostOrUnset(fallbackForecastURL) + QStringLiteral("）及 ") +
         hostOrUnset(statusPageURL) + QStringLiteral("，仅供参考。");
}

bool keyCanBeSaved(std::string_view input) {
  std::size_t i = 0;
  while (i < input.size()) {
    char32_t c = 0;
    const std::size_t length = decodeUtf8(input, i, c);
    if (length == 0) return true;  // bytes that are no text are still content
    if (!isWhitespace(c) || isLineBreak(c)) return true;
    i += length;
  }
  return false;
}

std::optional<std::string> keyToStore(std::string_view input) {
  std::string key = trimWhitespace(input);
  if (key.empty()) return std::nullopt;
  return key;
}

QString keyPlaceholder(bool configured) {
  return configured ? QStringLiteral("已配置（可替换）") : QStringLiteral("sk-ant-admin...");
}

std::optional<double> parseBudget(const QString& text, const QLocale& locale) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  bool ok = false;
  double value = locale.toDouble(trimmed, &ok);
  if (!ok) {
    // Without grouping, and as plain C digits, which every locale's users also type.
    value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok) return std::nullopt;
  }
  if (!std::isfinite(value) || value < 0) return 0.0;
  return value;
}

QString budgetText(double budget, const QLocale& locale) {
  return locale.toString(budget, 'f', QLocale::FloatingPointShortest);
}

UpdateRow updateRow(const UpdateCheckState& state) {
  UpdateRow row;
  switch (state.kind) {
    case UpdateCheckState::Kind::upToDate:
      row.kind = UpdateRow::Kind::upToDate;
      row.text = QStringLiteral("已是最新版本（v") + qs(state.text) + QStringLiteral("）");
      break;
    case UpdateCheckState::Kind::available:
      if (!state.info) break;
      row.kind = UpdateRow::Kind::available;
      row.text = QStringLiteral("发现新版本 v") + qs(state.info->version);
      if (state.info->releaseNotes) row.notes = qs(*state.info->releaseNotes);
      break;
    case UpdateCheckState::Kind::failed:
      row.kind = UpdateRow::Kind::failed;
      row.text = QStringLiteral("检查失败：") + qs(state.text);
      break;
    case UpdateCheckState::Kind::checking: row.checking = true; break;
    case UpdateCheckState::Kind::idle: break;
  }
  return row;
}

std::optional<std::string> feedbackMailto(std::string_view address) {
  if (!isPlainAddress(address)) return std::nullopt;
  return "mailto:" + std::string(address) + "?subject=" + percentEncode(feedbackSubject);
}

}  // namespace meterly::SettingsRules
