#include "providers/anthropic/AnthropicAPIProvider.h"

#include "core/model/ProviderError.h"

namespace meterly::AnthropicAPIProvider {

ProviderSnapshot fetch(const std::optional<std::string>& key, double budget, Date now) {
  (void)budget;
  (void)now;
  if (!key || key->empty()) {
    throw ProviderError::notConfigured("未配置 Anthropic Admin Key（点右上角齿轮填写）");
  }
  throw ProviderError::failed("该数据源暂未接入");
}

}  // namespace meterly::AnthropicAPIProvider
