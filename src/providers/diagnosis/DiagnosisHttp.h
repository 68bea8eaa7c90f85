#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/Http.h"
#include "platform/Endpoints.h"

// The one network session of a diagnosis and the request every outside question of it sends.
namespace meterly::DegradationDiagnostics {

// 6 s without progress or 10 s in all end any request of a diagnosis.
const HttpSession& probeSession();

// "Meterly/1.0 (+<application site>)".
std::string diagnosisUserAgent();

// A GET of `url` with the diagnosis's User-Agent and the given Accept header (none when empty),
// accepting at most `maxBodyBytes` of answer (absent: the HTTP layer's own bound).
HttpRequest diagnosisRequest(std::string url, std::string_view accept,
                             std::optional<std::size_t> maxBodyBytes = std::nullopt);

// The configured origin of `name` joined with `path`; absent when the origin is empty, so that
// no request is made.
std::optional<std::string> endpointURL(Endpoints::Name name, std::string_view path);

// The host of the configured origin of `name`, else of its built-in default, else the name.
std::string endpointHost(Endpoints::Name name);

}  // namespace meterly::DegradationDiagnostics
