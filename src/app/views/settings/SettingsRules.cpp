#include "app/views/settings/SettingsRules.h"

#include <cmath>

#include "app/views/kit/Layout.h"
#include "base/Utf8.h"
#include "base/Whitespace.h"
#include "core/util/Plausible.h"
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

BudgetEntry readBudget(const QString& text, const QLocale& locale) {
  using Refusal = BudgetEntry::Refusal;
  const auto refused = [](Refusal why) { return BudgetEntry{0, why}; };
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return refused(Refusal::empty);
  bool ok = false;
  double value = locale.toDouble(trimmed, &ok);
  if (!ok) {
    // Without grouping, and as plain C digits, which every locale's users also type.
    bool plainOk = false;
    const double plain = QLocale::c().toDouble(trimmed, &plainOk);
    // A number past the largest double reads as an infinity that is not ok: still a number.
    if (plainOk || std::isinf(plain)) {
      value = plain;
    } else if (!std::isinf(value)) {
      return refused(Refusal::notNumber);
    }
  }
  if (std::isnan(value)) return refused(Refusal::notNumber);
  if (value < 0) return refused(Refusal::negative);
  if (value > Plausible::maxAmount) return refused(Refusal::tooLarge);
  if (value > 0 && value < Plausible::minBudget) return refused(Refusal::belowMinimum);
  return BudgetEntry{value, Refusal::none};
}

QString budgetText(double budget, const QLocale& locale) {
  return locale.toString(budget, 'f', QLocale::FloatingPointShortest);
}

QString budgetRefusal(BudgetEntry::Refusal refusal, double stored, const QLocale& locale) {
  using Refusal = BudgetEntry::Refusal;
  QString why;
  bool zeroMeansNone = true;  // worth saying where 0 is what the user may have meant
  switch (refusal) {
    case Refusal::none:
      return {};
    case Refusal::empty:
      why = QStringLiteral("未填写预算");
      break;
    case Refusal::notNumber:
      why = QStringLiteral("预算须是数字");
      zeroMeansNone = false;
      break;
    case Refusal::negative:
      why = QStringLiteral("预算不能为负数");
      break;
    case Refusal::belowMinimum:
      why = QStringLiteral("预算至少为 %1 美元").arg(budgetText(Plausible::minBudget, locale));
      break;
    case Refusal::tooLarge:
      why = QStringLiteral("预算不能超过 %1 美元").arg(budgetText(Plausible::maxAmount, locale));
      zeroMeansNone = false;
      break;
  }
  const QString kept = stored == 0 ? QStringLiteral("仍不设预算")
                                   : QStringLiteral("仍为 %1 美元").arg(budgetText(stored, locale));
  return why + QStringLiteral("，") + kept +
         (zeroMeansNone ? QStringLiteral("（填 0 即不设预算）") : QString()) + QStringLiteral("。");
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

QString keptAsideNotice(const std::string& keptAs) {
  const std::string name = keptAs.substr(keptAs.find_last_of('/') + 1);
  return QStringLiteral("设置文件无法读取，已另存为 ") + QString::fromStdString(name) +
         QStringLiteral("，各项设置已恢复默认。");
}

QString saveFailureNotice(DefaultsStore::Failure failure) {
  QString reason;
  switch (failure) {
    case DefaultsStore::Failure::none:
      return {};
    case DefaultsStore::Failure::tooLarge:
      reason = QStringLiteral("设置文件将超过 1 MiB 上限");
      break;
    case DefaultsStore::Failure::permission:
      reason = QStringLiteral("没有写入设置文件夹的权限");
      break;
    case DefaultsStore::Failure::readOnly:
      reason = QStringLiteral("设置文件夹所在的文件系统是只读的");
      break;
    case DefaultsStore::Failure::noSpace:
      reason = QStringLiteral("磁盘空间不足");
      break;
    case DefaultsStore::Failure::busy:
      reason = QStringLiteral("设置文件正被其他 Meterly 进程占用");
      break;
    case DefaultsStore::Failure::notStorable:
      reason = QStringLiteral("数值无法保存");
      break;
    case DefaultsStore::Failure::notRegular:
      reason = QStringLiteral("设置文件不是普通文件");
      break;
    case DefaultsStore::Failure::other:
      reason = QStringLiteral("写入设置文件失败");
      break;
  }
  return QStringLiteral("设置更改未能保存（") + reason +
         QStringLiteral("）：本次运行中仍然有效，退出后将丢失。");
}

std::optional<QString> keyringReadNotice(SecretStore::Lookup::Status status) {
  switch (status) {
    case SecretStore::Lookup::Status::found:
    case SecretStore::Lookup::Status::absent:
      return std::nullopt;
    case SecretStore::Lookup::Status::noService:
      return QStringLiteral("无法读取系统钥匙环（未找到 Secret Service）：已保存的 Key 暂不可用。");
    case SecretStore::Lookup::Status::locked:
      return QStringLiteral("无法读取系统钥匙环（钥匙环已锁定）：已保存的 Key 暂不可用。");
    case SecretStore::Lookup::Status::failed:
      return QStringLiteral("无法读取系统钥匙环（D-Bus 出错）：已保存的 Key 暂不可用。");
  }
  return std::nullopt;
}

}  // namespace meterly::SettingsRules
