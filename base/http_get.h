#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace nimbrel {

struct HttpProxy
{
    std::string Host; // empty: no proxy
    int Port = 0;
    std::string UserName;
    std::string Password;
    bool Basic = false;
};

// One HTTP/1.1 GET. Only the given header lines are sent, besides what HTTP/1.1 itself
// requires (Host); no proxy from the environment, no cookies, no compression.
struct HttpRequestSpec
{
    std::string Url;
    std::vector<std::string> HeaderLines;
    bool FollowRedirects = false;
    HttpProxy Proxy;
    long ConnectTimeoutSeconds = 20;
    // A connection that delivers nothing for this long is given up.
    long ReadTimeoutSeconds = 60;
    std::size_t MaxBodyBytes = 16u * 1024 * 1024;
};

struct HttpResult
{
    bool Failed = false;
    std::string FailureText; // the error's message when Failed
    std::string Body;        // exactly as received
    long Status = 0;
};

// Blocking; call it off the UI thread.
HttpResult HttpGet(const HttpRequestSpec& request);

} // namespace nimbrel
