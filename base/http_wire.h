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

// One helper serves all the requests of a burst, side by side, over one stream each way:
// every request and every result travels in a frame, a netstring holding the request's
// number (a netstring too) and then the encoded request or result.
std::string EncodeFrame(long long id, std::string_view payload);

struct Frame
{
    long long Id = 0;
    std::string Payload;
};

enum class FrameRead
{
    Whole,     // `frame` holds it, and it is gone from the front of the buffer
    NeedMore,  // the buffer holds the start of a frame at most
    Malformed, // the bytes can never be a frame
    TooLarge,  // its length says more than `limit` bytes
};

FrameRead TakeFrame(std::string& buffer, std::size_t limit, Frame& frame);

} // namespace nimbrel
