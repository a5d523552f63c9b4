#include "base/curl_get.h"

#include <curl/curl.h>
#include <strings.h>

namespace nimbrel {

namespace {
struct Transfer
{
    std::string body;
    std::size_t limit = 0;
    bool tooLarge = false;
    std::string statusLine;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (t->body.size() + bytes > t->limit) {
        t->tooLarge = true;
        return 0; // aborts the transfer
    }
    t->body.append(data, bytes);
    return bytes;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const std::string line(data, size * count);
    // Each response (a redirect's too) starts with its status line; keep the last.
    if (line.rfind("HTTP/", 0) == 0) {
        t->statusLine = line;
        while (!t->statusLine.empty() &&
               (t->statusLine.back() == '\r' || t->statusLine.back() == '\n'))
            t->statusLine.pop_back();
    }
    return size * count;
}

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

} // namespace

HttpResult CurlGet(const HttpRequestSpec& request)
{
    HttpResult result;
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    CURL* curl = initialised ? curl_easy_init() : nullptr;
    if (!curl) {
        result.Failed = true;
        result.FailureText = "could not create an HTTP client";
        return result;
    }
    Transfer transfer;
    transfer.limit = request.MaxBodyBytes;

    curl_slist* headers = nullptr;
    // libcurl adds "Accept: */*" on its own; an empty value removes it unless the
    // profile names an Accept itself.
    bool hasAccept = false;
    for (const std::string& line : request.HeaderLines) {
        if (line.size() >= 7 && strncasecmp(line.c_str(), "Accept:", 7) == 0)
            hasAccept = true;
        headers = curl_slist_append(headers, line.c_str());
    }
    if (!hasAccept)
        headers = curl_slist_append(headers, "Accept:");

    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, request.Url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.FollowRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, request.ConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, request.ReadTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.TotalTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    if (request.Proxy.Host.empty()) {
        // Neither the settings nor http_proxy and friends: this request goes direct.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
    } else {
        curl_easy_setopt(curl, CURLOPT_PROXY, request.Proxy.Host.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYTYPE, CURLPROXY_HTTP);
        if (request.Proxy.Port > 0)
            curl_easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(request.Proxy.Port));
        if (!request.Proxy.UserName.empty() || !request.Proxy.Password.empty()) {
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, request.Proxy.UserName.c_str());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, request.Proxy.Password.c_str());
            curl_easy_setopt(curl, CURLOPT_PROXYAUTH,
                             request.Proxy.Basic ? CURLAUTH_BASIC : CURLAUTH_ANY);
        }
    }

    const CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.Status);
    if (transfer.tooLarge) {
        result.Failed = true;
        result.FailureText = "Response larger than " +
                             std::to_string(request.MaxBodyBytes / (1024 * 1024)) +
                             " MB: " + request.Url;
    } else if (code != CURLE_OK) {
        result.Failed = true;
        result.FailureText = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
    } else if (result.Status < 200 || result.Status > 299) {
        // Redirects are not followed unless asked: a 3xx is a failure like a 404.
        result.Failed = true;
        result.FailureText = transfer.statusLine.empty()
                                 ? "HTTP status " + std::to_string(result.Status)
                                 : transfer.statusLine;
        if (const std::string reason = ReasonLine(transfer.body); !reason.empty())
            result.FailureText += ": " + reason;
    } else {
        result.Body = std::move(transfer.body);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}

} // namespace nimbrel
