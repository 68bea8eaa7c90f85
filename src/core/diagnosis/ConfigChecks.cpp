/*
 * Builds the configuration block of a diagnosis. evaluateConfigChecks picks one vendor's builder,
 * which reads the local tool config, the session-log summary or the quota snapshot and turns each
 * finding into a DiagnosticCheckItem through checkItem. The GPT and Claude builders always emit an
 * endpoint item first, then effort or thinking and model items only when their inputs supply the
 * facts; Antigravity yields exactly one item. Outside text passes through localText before it
 * enters an item, so key-like strings are masked. Model strength is compared through modelTier,
 * which dominantModel also uses to break ties.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "base/Ascii.h"
#include "base/OutsideText.h"
#include "base/Whitespace.h"
#include "core/diagnosis/DiagnosisChecks.h"
#include "core/diagnosis/DiagnosisText.h"
#include "core/model/VendorTable.h"
#include "core/util/Secrets.h"
#include "core/util/Url.h"

namespace meterly::DegradationDiagnostics {
namespace {

// Lowercase effort names that count as shallow reasoning. Callers lowercase the value before the
// lookup, so a configured "Low" matches too.
constexpr std::array<std::string_view, 3> kWeakCodexEfforts{"none", "minimal", "low"};
constexpr std::array<std::string_view, 3> kWeakClaudeEfforts{"low", "minimal", "none"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// True when any part occurs anywhere in text, so "gpt-5-mini" matches "mini". This is a plain byte
// search without case folding, so callers pass lowercased text.
bool containsAny(std::string_view text, std::initializer_list<std::string_view> parts) {
  return std::any_of(parts.begin(), parts.end(), [text](std::string_view part) {
    return text.find(part) != std::string_view::npos;
  });
}

// An absent base URL means no override and reads as direct. Only a present URL that isOfficialHost
// rejects counts as a relay, and that includes a URL whose host cannot be parsed at all.
bool usesRelay(const std::optional<std::string>& baseURL, Vendor vendor) {
  return baseURL && !isOfficialHost(*baseURL, vendor);
}

// Codex items: always one cfg.endpoint item, then cfg.effort and cfg.model only when the session
// or the config supplies a value for them.
std::vector<DiagnosticCheckItem> gptChecks(
    const std::optional<LocalCodexConfig>& codex,
    const std::optional<SessionDiagnosticsSummary>& session) {
  std::vector<DiagnosticCheckItem> items;
  const ItemText endpointTitle = "接口路由与中转核验";
  if (codex && usesRelay(codex->baseURL, Vendor::gpt)) {
    items.push_back(checkItem(DiagnosticCategory::config, "cfg.endpoint", endpointTitle, DiagnosticSeverity::danger,
                               DiagnosticEvidence::confirmed, relayHost(*codex->baseURL),
                               ItemText("检测到自定义第三方中转地址（来自 ") +
                                   localText(codex->baseURLSource.value_or(
                                       ShownText::literal("本地配置"))) +
                                   "），非官方中转站是模型掺水、裁切上下文和关闭推理的高发区。",
                               "如怀疑降智，建议临时切回官方直连对比输出质量。"));
  } else if (codex && codex->isAPIKeyMode) {
    // This branch is reached only when no relay was found, so it differs from the fallback below
    // only in its text.
    items.push_back(checkItem(DiagnosticCategory::config, "cfg.endpoint", endpointTitle, DiagnosticSeverity::pass,
                               DiagnosticEvidence::normal, "官方直连",
                               "使用官方端点（当前为 API Key 模式）。"));
  } else {
    items.push_back(checkItem(DiagnosticCategory::config, "cfg.endpoint", endpointTitle, DiagnosticSeverity::pass,
                               DiagnosticEvidence::normal, "官方直连",
                               "未发现第三方中转覆盖，直连 OpenAI 官方通道。"));
  }

  // The newest session's effort is what actually ran, so it wins over the configured one.
  // config.toml is the fallback only when the session recorded none.
  std::optional<ShownText> effort = session ? session->latestEffort : std::nullopt;
  if (!effort && codex) effort = codex->reasoningEffort;
  if (effort) {
    // The shown value is lowercased as well as masked, so a configured "Minimal" is reported as
    // "minimal".
    const ShownText shown = localText(ShownText::clean(asciiLowercased(*effort)));
    const ItemText title = "思考深度（Reasoning Effort）";
    if (contains(kWeakCodexEfforts, asciiLowercased(*effort))) {
      items.push_back(checkItem(DiagnosticCategory::config, 
          "cfg.effort", title, DiagnosticSeverity::danger, DiagnosticEvidence::confirmed, shown,
          ItemText("当前 Codex 推理深度设为 `") + shown + "`，复杂编程与多步推理能力会大幅缩水。",
          "在 `~/.codex/config.toml` 将 `model_reasoning_effort` 调至 `medium` 或 `high`。"));
    } else {
      items.push_back(checkItem(DiagnosticCategory::config, "cfg.effort", title, DiagnosticSeverity::pass,
                                 DiagnosticEvidence::normal, shown,
                                 ItemText("当前推理档位为 `") + shown + "`，处于正常或高推理档位。"));
    }
  }

  // Session and config models are kept apart rather than merged, so that a mismatch between them
  // can still be reported below.
  const std::optional<ShownText> sessionModel = session ? session->latestModel : std::nullopt;
  const std::optional<ShownText> configModel = codex ? codex->model : std::nullopt;
  if (const auto& model = sessionModel ? sessionModel : configModel) {
    const ShownText shown = localText(*model);
    const ItemText title = "当前使用模型档位";
    // The light test comes first, so a light session model is flagged even when it only overrode a
    // heavier default. The mismatch note is reached only for tiers 0, 2 and 3.
    if (modelTier(*model) == 1) {
      items.push_back(checkItem(DiagnosticCategory::config, 
          "cfg.model", title, DiagnosticSeverity::warning, DiagnosticEvidence::confirmed, shown,
          ItemText("检测到当前活跃模型为轻量档（`") + shown + "`），复杂任务表现明显弱于旗舰模型。",
          "如需高智商代码推理，建议切回主力旗舰模型。"));
    } else if (sessionModel && configModel && *sessionModel != *configModel) {
      // Example: config "gpt-5" with session "gpt-5-codex" gives an info note rather than a pass.
      items.push_back(
          checkItem(DiagnosticCategory::config, "cfg.model", title, DiagnosticSeverity::info, DiagnosticEvidence::note, shown,
                     ItemText("最近会话使用 `") + localText(*sessionModel) +
                         "`（与 config.toml 默认 `" + localText(*configModel) +
                         "` 不同，可能被会话参数覆盖）。"));
    } else {
      items.push_back(checkItem(DiagnosticCategory::config, "cfg.model", title, DiagnosticSeverity::pass,
                                 DiagnosticEvidence::normal, shown,
                                 ItemText("当前模型为 `") + shown + "`，未发现被降级至轻量小模型。"));
    }
  }
  return items;
}

// Claude items: always cfg.endpoint, at most one cfg.thinking, and a cfg.model item when a session
// model or a configured model exists.
std::vector<DiagnosticCheckItem> claudeChecks(
    const std::optional<LocalClaudeConfig>& claude,
    const std::optional<SessionDiagnosticsSummary>& session) {
  std::vector<DiagnosticCheckItem> items;
  const ItemText endpointTitle = "接口路由与中转核验";
  if (claude && usesRelay(claude->baseURL, Vendor::claude)) {
    items.push_back(checkItem(DiagnosticCategory::config, "cfg.endpoint", endpointTitle, DiagnosticSeverity::danger,
                               DiagnosticEvidence::confirmed, relayHost(*claude->baseURL),
                               ItemText("检测到非官方中转接口（") +
                                   localText(claude->baseURLSource.value_or(
                                       ShownText::literal("本地配置"))) +
                                   "），部分低价中转会暗中将 Opus 替换为低配模型或关闭思考。",
                               "建议暂时移除 `ANTHROPIC_BASE_URL` 切回官方直连核对效果。"));
  } else {
    items.push_back(checkItem(DiagnosticCategory::config, "cfg.endpoint", endpointTitle, DiagnosticSeverity::pass,
                               DiagnosticEvidence::normal, "官方直连",
                               "未配置第三方 `ANTHROPIC_BASE_URL`，直连 Anthropic 官方接口。"));
  }

  if (claude) {
    // Any one of the three settings reading as thinking switched off is enough. This branch
    // outranks a weak effort, so at most one cfg.thinking item is made and the effort item only
    // appears while thinking is on.
    const bool thinkingOff = claude->alwaysThinkingEnabled == false ||
                             claude->disableInterleavedThinking || claude->maxThinkingTokens == 0;
    const std::string effort =
        asciiLowercased(claude->effortLevel ? claude->effortLevel->view() : std::string_view());
    if (thinkingOff) {
      items.push_back(
          checkItem(DiagnosticCategory::config, "cfg.thinking", "扩展思考开关", DiagnosticSeverity::warning,
                     DiagnosticEvidence::confirmed, "已关闭",
                     "本地 Claude Code 配置显式关闭了思考模式（`alwaysThinkingEnabled=false` "
                     "或思考预算为 0），复杂逻辑准确率会下降。",
                     "在 `~/.claude/settings.json` 中重新开启思考模式后再试。"));
    } else if (claude->effortLevel && contains(kWeakClaudeEfforts, effort)) {
      const ShownText shown = localText(ShownText::clean(effort));
      items.push_back(
          checkItem(DiagnosticCategory::config, "cfg.thinking", "推理努力度（Effort）", DiagnosticSeverity::warning,
                     DiagnosticEvidence::confirmed, shown,
                     ItemText("当前 Claude Code `effortLevel` 设为 `") + shown + "`，思考深度偏浅。",
                     "将 `effortLevel` 调回 `medium` 或 `high`。"));
    }
  }

  const std::optional<ShownText> configModel = claude ? claude->model : std::nullopt;
  if (session && session->latestModel) {
    const ShownText& latest = *session->latestModel;
    // The expectation is the configured model, else the model that led the baseline session
    // counts.
    const std::optional<ShownText> expected =
        configModel ? configModel : dominantModel(session->baselineModelCounts);
    const ShownText shown = localText(latest);
    const ItemText title = "服务端实际返回模型";
    const int latestTier = modelTier(latest);
    // Only a rated latest model strictly below the expected tier counts as a fallback. Expected
    // "claude-opus-4" (3) with latest "claude-sonnet-4" (2) is danger, while an unrated latest (0)
    // never is. A latest haiku under an opus expectation lands here, not in the light branch.
    if (expected && latestTier > 0 && latestTier < modelTier(*expected)) {
      items.push_back(checkItem(DiagnosticCategory::config, 
          "cfg.model", title, DiagnosticSeverity::danger, DiagnosticEvidence::confirmed, shown,
          ItemText("抓到模型回退！期望/近 7 天主力为 `") + localText(*expected) +
              "`，但最近会话服务端实际返回 `" + shown + "`。",
          "请检查 Claude Code 中 `/model` 设置，或确认 Opus 窗口额度是否已耗尽被自动回退。"));
    } else if (latestTier == 1) {
      // Reached for a light latest model only when there is no expectation, or the expectation is
      // itself light or unrated.
      items.push_back(
          checkItem(DiagnosticCategory::config, "cfg.model", title, DiagnosticSeverity::warning, DiagnosticEvidence::confirmed,
                     shown,
                     ItemText("最近会话实际运行的是轻量模型 `") + shown +
                         "`，不适合复杂架构与排错。",
                     "在 Claude Code 执行 `/model` 切换回 Sonnet 或 Opus。"));
    } else {
      items.push_back(checkItem(DiagnosticCategory::config, "cfg.model", title, DiagnosticSeverity::pass,
                                 DiagnosticEvidence::normal, shown,
                                 ItemText("最近日志确认服务端实际返回 `") + shown +
                                     "`，与预期档位一致。"));
    }
  } else if (configModel) {
    const ShownText shown = localText(*configModel);
    const bool light = modelTier(*configModel) == 1;
    items.push_back(checkItem(DiagnosticCategory::config, 
        "cfg.model", "默认模型配置", light ? DiagnosticSeverity::warning : DiagnosticSeverity::pass,
        light ? DiagnosticEvidence::confirmed : DiagnosticEvidence::normal, shown,
        ItemText("本地配置模型为 `") + shown + "`（暂无近 7 天本地回复日志交叉核验）。"));
  }
  return items;
}

// The single Antigravity item. When the snapshot is ok it reports used-up model groups; in any
// other case it is an info note that no snapshot is synced.
DiagnosticCheckItem antigravityItem(const std::optional<ProviderSnapshot>& snapshot) {
  if (snapshot && snapshot->state == SnapshotState::ok) {
    std::vector<ShownText> exhausted;
    for (const QuotaWindow& window : snapshot->windows) {
      // A window's remaining share is 100 minus its used percent. For example, usedPercent 97
      // leaves 3, and the window counts as exhausted when isUsedUp accepts that remainder.
      if (isUsedUp(100.0 - window.usedPercent)) exhausted.push_back(window.title);
    }
    if (exhausted.empty()) {
      return checkItem(DiagnosticCategory::config, "cfg.agy_models", "模型组额度路由", DiagnosticSeverity::pass,
                        DiagnosticEvidence::normal, "均可用",
                        "Antigravity 各模型组均未耗尽，未检测到因配额耗尽触发的模型回退。");
    }
    // Only the first two exhausted titles are named, while the value still counts all of them.
    // Three exhausted groups show a count of 3 with two names.
    const std::vector<ShownText> named(
        exhausted.begin(), exhausted.begin() + std::min<std::size_t>(2, exhausted.size()));
    return checkItem(DiagnosticCategory::config, "cfg.agy_models", "模型组额度路由", DiagnosticSeverity::danger,
                      DiagnosticEvidence::confirmed,
                      DiagnosisText::figure(static_cast<std::int64_t>(exhausted.size())) + " 组耗尽",
                      ItemText("模型组已触发耗尽冷却：") + ItemText::list(named, "、") +
                          "，客户端可能会切往备用弱模型。",
                      "等待该模型组窗口重置，或手动切换到仍有余量的模型组。");
  }
  // A missing snapshot, or one in any state other than ok, ends here. The snapshot's own message,
  // when present, replaces the default hint.
  ItemText summary = "尚未获取到 Antigravity 本地配额快照，请先打开 Antigravity 并刷新。";
  if (snapshot && snapshot->message) summary = *snapshot->message;
  return checkItem(DiagnosticCategory::config, "cfg.agy_models", "本地运行环境", DiagnosticSeverity::info,
                    DiagnosticEvidence::note, "未同步", std::move(summary));
}

}  // namespace

bool isOfficialHost(std::string_view url, Vendor vendor) {
  // The host the tools' HTTP clients connect to, read by the URL Standard's rules, with the root
  // domain's trailing dot left out (DNS resolves "api.openai.com." as "api.openai.com").
  auto parsed = whatwgHost(trimWhitespace(url));
  // A URL whose host cannot be parsed is never official, so usesRelay treats it as a relay.
  if (!parsed) return false;
  // At most one trailing dot is dropped, and a lone "." is kept as it is.
  if (parsed->size() > 1 && parsed->back() == '.') parsed->pop_back();
  const std::string host = asciiLowercased(*parsed);
  // A host is official by exact match or by suffix. The suffix test is a plain ends_with, so each
  // suffix entry matches exactly as written, with or without a leading dot.
  const std::span<const std::string_view> exact = vendorInfo(vendor).officialHosts;
  const std::span<const std::string_view> suffixes = vendorInfo(vendor).officialHostSuffixes;
  return std::any_of(exact.begin(), exact.end(), [&](std::string_view e) { return host == e; }) ||
         std::any_of(suffixes.begin(), suffixes.end(),
                     [&](std::string_view s) { return host.ends_with(s); });
}

// The light test runs first and wins over any other marker. So "gpt-5-mini" and "o3-mini" are 1,
// while "o3" is 3 and "claude-sonnet-4" is 2.
int modelTier(std::string_view model) {
  const std::string name = asciiLowercased(model);
  // "gemini" holds "mini": the light test looks at the name without it.
  std::string withoutGemini;
  std::size_t from = 0;
  // Each "gemini" is replaced by a space. "gemini-2.5-flash" becomes " -2.5-flash", which is still
  // light through "flash". "gemini-3-pro" becomes " -3-pro", is not light, and is then rated 3
  // from the full name.
  for (std::size_t at = name.find("gemini"); at != std::string::npos;
       at = name.find("gemini", from)) {
    withoutGemini.append(name, from, at - from).push_back(' ');
    from = at + 6;
  }
  withoutGemini.append(name, from);
  if (containsAny(withoutGemini, {"haiku", "mini", "nano", "flash", "lite", "spark"})) return 1;
  // The flagship and standard tests read the full lowercased name. "gemini-2.5-pro" has no
  // flagship marker and rates 2 through "pro".
  if (containsAny(name, {"opus", "ultra", "gpt-6", "gpt-5", "gemini-3"}) ||
      name.starts_with("o1") || name.starts_with("o3") || name.starts_with("o4")) {
    return 3;
  }
  if (containsAny(name, {"sonnet", "codex", "pro", "gpt-4"})) return 2;
  return 0;
}

// The map iterates in key order, and replacing the best needs strictly more turns or, on equal
// turns, a strictly higher tier, so a full tie keeps the earliest key. {a: 3 turns tier 2, b: 3
// turns tier 3} gives b; an empty map gives nullopt.
std::optional<ShownText> dominantModel(const std::map<ShownText, int>& counts) {
  const std::pair<const ShownText, int>* best = nullptr;
  for (const auto& entry : counts) {
    if (best == nullptr || entry.second > best->second ||
        (entry.second == best->second && modelTier(entry.first) > modelTier(best->first))) {
      best = &entry;
    }
  }
  if (best == nullptr) return std::nullopt;
  return best->first;
}

namespace {

// A host as a report shows it: cleaned, and ending where a line break or a blank of the base URL
// was (every line break is a space once cleaned), as a reader would take the host to end.
ShownText shownHost(std::string_view text) {
  // Cleaning turns every line break into a space, so cutting at the first space ends the host
  // where a break or blank stood. With no space, find gives npos and the whole text is kept.
  const std::string cleaned = cleanOutsideText(text);
  const std::string_view host = std::string_view(cleaned).substr(0, cleaned.find(' '));
  // An empty host is shown as a fixed placeholder rather than an empty value.
  if (host.empty()) return ShownText::literal("未知地址");
  return localText(ShownText::clean(host));
}

}  // namespace

ShownText relayHost(std::string_view baseURL) {
  // A non-special scheme's host is kept as written, so it may hold a line break (U+0085) too.
  if (const auto host = whatwgHost(baseURL)) return shownHost(*host);
  std::string_view text = baseURL;
  const std::string trimmed = trimWhitespace(text);
  text = trimmed;
  if (const std::size_t scheme = text.find("://"); scheme != std::string_view::npos) {
    text.remove_prefix(scheme + 3);
  }
  text = text.substr(0, text.find_first_of("/?#\\ \t"));
  // The last '@' is used, so a user part that itself holds '@' is dropped whole.
  if (const std::size_t at = text.rfind('@'); at != std::string_view::npos)
    text.remove_prefix(at + 1);
  // A bracketed IPv6 literal is kept through its closing bracket, colons included, since cutting
  // at ':' would split it. An unclosed bracket keeps the whole rest.
  if (!text.empty() && text.front() == '[') {
    text =
        text.substr(0, text.find(']') == std::string_view::npos ? text.size() : text.find(']') + 1);
  } else {
    text = text.substr(0, text.find(':'));
  }
  return shownHost(text);
}

DiagnosticCheckItem checkItem(DiagnosticCategory category, std::string id, ItemText title,
                              DiagnosticSeverity severity, DiagnosticEvidence evidence,
                              ItemText value, ItemText summary, ItemText advice) {
  std::optional<ItemText> given;
  // An empty advice becomes no advice at all, so items without a suggestion carry nullopt.
  if (!advice.empty()) given = std::move(advice);
  return {std::move(id), category,         std::move(title),   severity,
          evidence,      std::move(value), std::move(summary), std::move(given)};
}

std::string localText(std::string_view text) {
  return maskKeyLikeStrings(text);
}

ShownText localText(const ShownText& text) {
  // The masked text is cleaned again, so this overload returns a ShownText held to the same
  // cleaning rules as any other.
  return ShownText::clean(maskKeyLikeStrings(text.view()));
}

std::vector<DiagnosticCheckItem> evaluateConfigChecks(
    Vendor vendor, const std::optional<LocalCodexConfig>& codexConfig,
    const std::optional<LocalClaudeConfig>& claudeConfig,
    const std::optional<SessionDiagnosticsSummary>& session,
    const std::optional<ProviderSnapshot>& snapshot) {
  switch (vendor) {
    case Vendor::gpt:
      return gptChecks(codexConfig, session);
    case Vendor::claude:
      return claudeChecks(claudeConfig, session);
    case Vendor::antigravity:
      // Antigravity always yields exactly one item.
      return {antigravityItem(snapshot)};
  }
  // Reached only for a value outside the named vendors, which gets no configuration items.
  return {};
}

}  // namespace meterly::DegradationDiagnostics
