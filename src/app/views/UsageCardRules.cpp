// The rules of the usage card: which texts, colours and rows a snapshot gives.
#include <algorithm>

#include "app/views/CoreUsageCard.h"
#include "app/views/kit/Layout.h"
#include "base/Ascii.h"
#include "base/ShownTextForms.h"
#include "core/logs/TokenUsageAnalytics.h"
#include "core/util/Fmt.h"
#include "core/util/Plausible.h"
#include "core/model/SourceTraits.h"

namespace meterly {
namespace {

// Kept as a std::string so its full UTF-8 byte length, more than one byte, is used when stepping
// past it.
const std::string kMiddleDot = "·";

// Text without leading and trailing blanks (spaces and tabs; other white space stays).
std::string trimBlanks(std::string_view text) {
  // Only spaces and tabs count as blanks, so a trailing line feed survives trimming.
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

void eraseAll(std::string& text, std::string_view what) {
  // The search resumes at the erase point, because the remaining text has shifted into that
  // position.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
    text.erase(at, what.size());
  }
}

// A period tally needs both its label and its counts; tokenTileSubtitle dereferences both only
// after this check passes.
bool hasPeriodTally(const ProviderSnapshot& s) { return s.periodTokensLabel && s.periodTokens; }

}  // namespace

QString dollars2(double usd) { return qs("$" + Fmt::fixed(usd, 2)); }

std::optional<std::string> CoreUsageCard::shortPlanTag(const std::optional<std::string>& headline) {
  if (!headline) return std::nullopt;
  // The whole headline stays as the text when every piece between dots is empty.
  std::string text = *headline;
  // The first non-empty piece before a "·", trimmed; the whole headline when there is none.
  std::size_t start = 0;
  // After a trailing dot, start can equal the size; find then returns npos, end equals start, and
  // the loop ends.
  while (start <= headline->size()) {
    const std::size_t dot = headline->find(kMiddleDot, start);
    const std::size_t end = dot == std::string::npos ? headline->size() : dot;
    // A piece of only blanks still counts as non-empty and trims to an empty text, which matches
    // no rule below and gives none. For example, "·套餐：Pro · 月付" skips the empty first piece, takes
    // "套餐：Pro" and returns "Pro".
    if (end > start) {
      text = trimBlanks(std::string_view(*headline).substr(start, end - start));
      break;
    }
    if (dot == std::string::npos) break;
    start = dot + kMiddleDot.size();
  }
  constexpr std::string_view plan = "套餐：";
  if (text.starts_with(plan)) return text.substr(plan.size());
  // One exact headline maps to a fixed tag; any other text without the plan prefix yields no tag.
  if (text == "本月（UTC）") return std::string("按量");
  return std::nullopt;
}

// Each state gives an icon, an accent and a text colour; notConfigured pairs the info accent with
// secondary text, while the other two use their accent for both.
CoreUsageCard::CalloutStyle CoreUsageCard::calloutStyle(SnapshotState state, const Theme& theme) {
  switch (state) {
    case SnapshotState::ok:
      return {QStringLiteral("exclamationmark.triangle.fill"), theme.warning(), theme.warning()};
    case SnapshotState::notConfigured:
      return {QStringLiteral("info.circle.fill"), theme.info(), theme.textSecondary()};
    case SnapshotState::error:
      return {QStringLiteral("xmark.octagon.fill"), theme.danger(), theme.danger()};
  }
  return {};
}

CoreUsageCard::BannerChoice CoreUsageCard::chooseBanner(
    const ProviderSnapshot& snapshot, const std::vector<ActiveWindowAlert>& alerts, Date now) {
  BannerChoice choice;
  // A call to action from the snapshot wins outright, and then no alert is kept.
  choice.action = snapshot.ctaAction(now);
  if (choice.action) return choice;
  int kept = 0;
  // Only warning and critical alerts count; the first in the given order becomes top and the rest
  // are counted. For example, [exhausted, warning, critical] gives the warning as top and
  // extraCount 1.
  for (const ActiveWindowAlert& alert : alerts) {
    if (alert.severity != UsageAlertSeverity::warning &&
        alert.severity != UsageAlertSeverity::critical) {
      continue;
    }
    if (kept++ == 0) choice.top = alert;
  }
  choice.extraCount = kept > 0 ? kept - 1 : 0;
  return choice;
}

CoreUsageCard::ActionBannerDetails CoreUsageCard::actionBannerDetails(QuotaAction action,
                                                                const ProviderSnapshot& snapshot,
                                                                const UsageCardInput& card) {
  const Theme& theme = card.theme;
  ActionBannerDetails details;
  details.planType = snapshot.planType;
  switch (action) {
    case QuotaAction::renew:
      details.icon = QStringLiteral("crown.fill");
      // The free-plan title needs a case-insensitive ASCII match of planType against "free"; any
      // other plan, or none, gets the expired title.
      details.title = snapshot.planType && asciiLowercased(*snapshot.planType) == "free"
                       ? QStringLiteral("当前为 Free 账号")
                       : QStringLiteral("会员已到期");
      details.subtitle = QStringLiteral("前往续费以恢复会员额度");
      details.color = theme.danger();
      // Renew and upgrade both open card.renewURL, while top-up opens card.creditsURL, both as
      // primary and as upgrade's secondary button.
      details.primary = {QStringLiteral("立即续费"), theme.ctaRed(), theme.white(), card.renewURL,
                      AnalyticsAction::renew};
      break;
    case QuotaAction::upgrade:
      details.icon = QStringLiteral("arrow.up.circle.fill");
      details.title = QStringLiteral("额度已用完");
      details.subtitle = QStringLiteral("可升级更高会员（最高 Pro 500）或补充额度");
      details.color = theme.warning();
      details.primary = {QStringLiteral("升级会员"), theme.warningBtnBg(), theme.warningLabel(),
                      card.renewURL, AnalyticsAction::upgrade};
      // Upgrade is the only action that also offers a secondary button.
      details.secondary =
          SecondaryButton{QStringLiteral("补充额度"), card.creditsURL, AnalyticsAction::topup};
      break;
    case QuotaAction::topup:
      details.icon = QStringLiteral("bolt.circle.fill");
      details.title = QStringLiteral("额度已用完");
      details.subtitle = snapshot.isTopTierPlan()
                          ? QStringLiteral("已是 Pro 500 顶配，可补充额度继续使用")
                          : QStringLiteral("当前窗口额度已耗尽，可补充额度继续使用");
      details.color = theme.warning();
      details.primary = {QStringLiteral("补充额度"), theme.warningBtnBg(), theme.warningLabel(),
                      card.creditsURL, AnalyticsAction::topup};
      break;
  }
  return details;
}

CoreUsageCard::LowQuotaDetails CoreUsageCard::lowQuotaDetails(const ActiveWindowAlert& top,
                                                        int extraCount, Date now,
                                                        const Theme& theme) {
  // Only critical is told apart, so every other severity passed in is styled as a warning.
  const bool critical = top.severity == UsageAlertSeverity::critical;
  LowQuotaDetails details;
  details.symbol = critical ? QStringLiteral("bell.badge.fill")
                         : QStringLiteral("exclamationmark.triangle.fill");
  details.color = critical ? theme.danger() : theme.warning();
  // For example, a critical alert with 7.6% left becomes 8 through roundAway; a threshold of 10
  // and two extra windows add "（10%）" and "另有 2 个" to the subtitle.
  const long long left = roundAway(clampPercent(top.remainingPercent));
  details.title = (critical ? QStringLiteral("额度告急 · 剩 ") : QStringLiteral("用量预警 · 剩 ")) +
               QString::number(left) + QStringLiteral("%");
  std::string subtitle = inSentence(top.windowTitle) + " 低于" + (critical ? "紧急线" : "预警线") + "（" +
                         std::to_string(top.thresholdPercent) + "%）";
  // The reset time is appended only when Plausible::date accepts it.
  if (const auto resetsAt = Plausible::date(top.resetsAt, now)) {
    subtitle += " · " + Fmt::resetText(*resetsAt, now);
  }
  if (extraCount > 0) subtitle += "；另有 " + std::to_string(extraCount) + " 个窗口偏低";
  details.subtitle = qs(subtitle);
  return details;
}

bool CoreUsageCard::showsHero(const ProviderSnapshot& s) {
  // The hero is hidden only when the snapshot is not ok and has no windows, no today tally and no
  // month cost; an ok snapshot always shows it, even with nothing in it.
  return !(s.state != SnapshotState::ok && s.windows.empty() && !s.todayTokens && !s.monthCostUSD);
}

KpiTileContent CoreUsageCard::leftTile(const ProviderSnapshot& s, const Theme& theme) {
  // The tightest window's remaining share is preferred, then the month cost, then a waiting
  // placeholder. For example, 63.2% used gives roundAway(36.8), coloured by remainingColor(36.8).
  if (const std::optional<QuotaWindow> tightest = s.tightestWindow()) {
    const double r = clampPercent(100.0 - tightest->usedPercent);
    const QString value =
        isUsedUp(r) ? QStringLiteral("已用完") : QString::number(roundAway(r)) + QStringLiteral("%");
    return {QStringLiteral("剩余额度"), value, theme.remainingColor(r), qs(tightest->title)};
  }
  if (s.monthCostUSD) {
    return {QStringLiteral("本月费用"), dollars2(*s.monthCostUSD), theme.textPrimary(),
            QStringLiteral("UTC 账单月")};
  }
  return {QStringLiteral("剩余额度"), QStringLiteral("—"), theme.textMuted(),
          QStringLiteral("等待同步")};
}

QString CoreUsageCard::tokenTileSubtitle(const ProviderSnapshot& s) {
  // When a window fills the left tile, the month cost moves here; without a window, the left tile
  // already shows that cost.
  if (s.monthCostUSD && s.tightestWindow()) return QStringLiteral("本月 ") + dollars2(*s.monthCostUSD);
  const auto period = [&s] {
    return qs(*s.periodTokensLabel) + QStringLiteral(" ") +
           qs(Fmt::tokens(s.periodTokens->totalTokens()));
  };
  // A positive estimated cost for today comes first, joined with the period tally when both exist;
  // then the tally alone, then today's request count, then a fixed fallback.
  if (s.todayEstimatedCostUSD && *s.todayEstimatedCostUSD > 0) {
    const QString usd = qs(TokenUsageAnalytics::formatUSD(*s.todayEstimatedCostUSD));
    if (hasPeriodTally(s)) return QStringLiteral("估 ") + usd + QStringLiteral(" · ") + period();
    return QStringLiteral("预估 ") + usd;
  }
  if (hasPeriodTally(s)) return period();
  // A missing today tally counts as zero requests, which falls through to the fallback.
  const std::int64_t requests = s.todayTokens ? s.todayTokens->requests : 0;
  if (requests >= 1) return QString::number(requests) + QStringLiteral(" 次请求");
  return QStringLiteral("本机日志");
}

CoreUsageCard::RightTile CoreUsageCard::rightTile(const ProviderSnapshot& s, ProviderKind kind,
                                                  Date now, const Theme& theme) {
  // Today's tokens win; without them the soonest plausible reset is shown, and without that a dash
  // whose flag and hint depend on whether the source offers token history.
  if (s.todayTokens) {
    return {true,
            {QStringLiteral("今日 Token"), qs(Fmt::tokens(s.todayTokens->totalTokens())),
             theme.textPrimary(), tokenTileSubtitle(s)}};
  }
  const std::optional<Date> soonest = Plausible::date(s.soonestResetAt(now), now);
  if (!soonest) {
    if (sourceTraits(kind).offersTokenHistory) {
      return {true, {QStringLiteral("今日 Token"), QStringLiteral("—"), theme.textMuted(),
                     QStringLiteral("点击查看历史统计")}};
    }
    return {false, {QStringLiteral("今日 Token"), QStringLiteral("—"), theme.textMuted(),
                    QStringLiteral("暂无本地日志")}};
  }
  // "2小时5分后重置 · 14:05" → value "2小时5分", subtitle "14:05 重置".
  const std::string text = Fmt::resetText(*soonest, now);
  std::vector<std::string> pieces;
  // Splits at the first middle dot only; empty pieces are then dropped, so "·14:05" leaves the
  // single piece "14:05", which becomes the value.
  const std::size_t dot = text.find(kMiddleDot);
  if (dot == std::string::npos) {
    pieces.push_back(text);
  } else {
    pieces.push_back(text.substr(0, dot));
    pieces.push_back(text.substr(dot + kMiddleDot.size()));
  }
  std::erase_if(pieces, [](const std::string& piece) { return piece.empty(); });
  // These defaults stay when the reset text yields no pieces.
  KpiTileContent content{QStringLiteral("最快重置"), QStringLiteral("—"), theme.info(),
                         QStringLiteral("下次窗口重置")};
  if (!pieces.empty()) {
    std::string value = trimBlanks(pieces[0]);
    // Strips the suffix wherever it occurs, leaving the bare duration as the value.
    eraseAll(value, "后重置");
    content.value = qs(value);
  }
  if (pieces.size() > 1) content.subtitle = qs(trimBlanks(pieces[1]) + " 重置");
  return {false, content};
}

UsageAlertSeverity CoreUsageCard::severityFor(const std::string& windowTitle,
                                              const std::vector<ActiveWindowAlert>& alerts) {
  UsageAlertSeverity highest = UsageAlertSeverity::none;
  for (const ActiveWindowAlert& alert : alerts) {
    // Titles must match exactly; severities are compared by their enumerator order, and none is
    // returned when no alert names the window.
    if (alert.windowTitle == windowTitle && alert.severity > highest) highest = alert.severity;
  }
  return highest;
}

bool CoreUsageCard::heroShows(const ProviderSnapshot& s, MetricFigure figure) {
  switch (figure) {
    // Figure none is never in the hero, so metrics with it are always kept by keptMetrics.
    case MetricFigure::none: return false;
    case MetricFigure::todayTokens: return s.todayTokens.has_value();
    case MetricFigure::periodTokens: return s.periodTokens.has_value();
    case MetricFigure::monthCost: return s.monthCostUSD.has_value();
  }
  return false;
}

std::vector<Metric> CoreUsageCard::keptMetrics(const ProviderSnapshot& s) {
  std::vector<Metric> kept;
  for (const Metric& metric : s.metrics) {
    // A metric is kept only when the hero does not already show its figure, which avoids showing a
    // figure twice.
    if (!heroShows(s, metric.figure)) kept.push_back(metric);
  }
  return kept;
}

CoreUsageCard::EntryLine CoreUsageCard::entryLine(const ProviderSnapshot& s, ProviderKind kind,
                                                  Date now) {
  if (s.todayTokens) {
    // A today tally gives a breakdown line only when it has parts to list.
    return s.todayTokens->breakdown().empty() ? EntryLine::none : EntryLine::breakdown;
  }
  // Without a today tally, the detail link needs both a reset time and a source that offers token
  // history.
  if (s.soonestResetAt(now) && sourceTraits(kind).offersTokenHistory) return EntryLine::detailLink;
  return EntryLine::none;
}

}  // namespace meterly
