#pragma once

#include "base/http_get.h"

namespace nimbrel {

// The request itself, made with libcurl in the calling process. Only the HTTP helper
// program calls it (see HttpGet): the program never loads libcurl.
HttpResult CurlGet(const HttpRequestSpec& request);

} // namespace nimbrel
