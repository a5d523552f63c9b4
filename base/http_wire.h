#pragma once

#include "base/http_get.h"

#include <optional>
#include <string>
#include <string_view>

namespace nimbrel {

// What goes between the program and its HTTP helper: the request on the helper's standard
// input, the result on its standard output. Every field is a netstring ("5:hello,"), in a
// fixed order after a first field naming the format, so a helper of another version is
// refused instead of misread. The proxy password travels here, never on a command line.

std::string EncodeRequest(const HttpRequestSpec& request);
std::optional<HttpRequestSpec> DecodeRequest(std::string_view bytes);

std::string EncodeResult(const HttpResult& result);
std::optional<HttpResult> DecodeResult(std::string_view bytes);

} // namespace nimbrel
