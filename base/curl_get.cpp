#include "base/curl_get.h"

#include "base/curl_transfer.h"

#include <strings.h>

namespace nimbrel {

namespace {

// A service that tells why it failed in a short line of text (the weather service's 503
// when no source answers) has that line logged; markup and long pages are left out.
std::string ReasonLine(const std::string& body)
{
    const std::string line = body.substr(0, body.find_first_of("\r\n"));
    if (line.size() > 200 || line.find('<') != std::string::npos)
        return {};
    for (char c : line)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
            return {};
    return line;
}

// The helper's requests: HTTP/1.1 with exactly the profile's header lines, no compression,
// at most ten redirects when asked, the settings' proxy or none (never the environment's).
CurlPolicy HelperPolicy(const HttpRequestSpec& request)
{
    CurlPolicy policy;
    policy.ConnectTimeout = std::chrono::seconds(request.ConnectTimeoutSeconds);
    policy.LowSpeedTime = std::chrono::seconds(request.ReadTimeoutSeconds);
    policy.TotalTimeout = std::chrono::seconds(request.TotalTimeoutSeconds);
    policy.MaxBodyBytes = request.MaxBodyBytes;
    policy.MaxRedirects = request.FollowRedirects ? 10 : 0;
    policy.Http11Only = true;
    policy.Proxy.Host = request.Proxy.Host;
    policy.Proxy.Port = request.Proxy.Port;
    policy.Proxy.UserName = request.Proxy.UserName;
    policy.Proxy.Password = request.Proxy.Password;
    policy.Proxy.Basic = request.Proxy.Basic;
    policy.UnixSocket = request.UnixSocket;
    return policy;
}

} // namespace

HttpResult CurlGet(const HttpRequestSpec& request)
{
    HttpResult result;
    CurlHandle handle;
    if (!handle.Valid()) {
        result.Failed = true;
        result.FailureText = "could not create an HTTP client";
        return result;
    }

    // libcurl adds "Accept: */*" on its own; an empty value removes it unless the
    // profile names an Accept itself.
    std::vector<std::string> headers = request.HeaderLines;
    bool hasAccept = false;
    for (const std::string& line : headers)
        if (line.size() >= 7 && strncasecmp(line.c_str(), "Accept:", 7) == 0)
            hasAccept = true;
    if (!hasAccept)
        headers.emplace_back("Accept:");

    CurlAnswer answer = handle.Get(request.Url, headers, HelperPolicy(request));
    result.Status = answer.Status;
    if (answer.TooLarge) {
        result.Failed = true;
        result.FailureText = "Response larger than " +
                             std::to_string(request.MaxBodyBytes / (1024 * 1024)) +
                             " MB: " + request.Url;
    } else if (answer.Code != 0) {
        result.Failed = true;
        result.FailureText = answer.ErrorText;
    } else if (result.Status < 200 || result.Status > 299) {
        // Redirects are not followed unless asked: a 3xx is a failure like a 404.
        result.Failed = true;
        result.FailureText = answer.StatusLine.empty()
                                 ? "HTTP status " + std::to_string(result.Status)
                                 : answer.StatusLine;
        if (const std::string reason = ReasonLine(answer.Body); !reason.empty())
            result.FailureText += ": " + reason;
    } else {
        result.Body = std::move(answer.Body);
    }
    return result;
}

} // namespace nimbrel
