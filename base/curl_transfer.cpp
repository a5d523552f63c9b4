#include "base/curl_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace nimbrel {

namespace {

struct Transfer
{
    CurlAnswer* answer;
    std::size_t limit;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (t->answer->Body.size() + bytes > t->limit) {
        t->answer->TooLarge = true;
        return 0; // ends the transfer
    }
    t->answer->Body.append(data, bytes);
    return bytes;
}

std::string Trim(std::string_view text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
        --e;
    return std::string(text.substr(b, e - b));
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    CurlAnswer& answer = *static_cast<Transfer*>(user)->answer;
    const std::size_t bytes = size * count;
    const std::string_view line(data, bytes);
    // Each response, a redirect's too, starts with its status line: the last one counts.
    if (line.substr(0, 5) == "HTTP/") {
        answer.StatusLine = std::string(line);
        while (!answer.StatusLine.empty() &&
               (answer.StatusLine.back() == '\r' || answer.StatusLine.back() == '\n'))
            answer.StatusLine.pop_back();
        answer.Headers.clear();
        return bytes;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return bytes;
    std::string name(line.substr(0, colon));
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    answer.Headers.emplace_back(std::move(name), Trim(line.substr(colon + 1)));
    return bytes;
}

bool GlobalInit()
{
    static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return done;
}

void SetProxy(CURL* curl, const CurlPolicy& policy)
{
    const CurlProxy& proxy = policy.Proxy;
    if (!policy.UnixSocket.empty() || (proxy.Host.empty() && !policy.ProxyFromEnvironment)) {
        // Neither a given proxy nor http_proxy and friends: this request goes direct.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        return;
    }
    if (proxy.Host.empty())
        return;
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.Host.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYTYPE, CURLPROXY_HTTP);
    if (proxy.Port > 0)
        curl_easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(proxy.Port));
    if (!proxy.UserName.empty() || !proxy.Password.empty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.UserName.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.Password.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYAUTH, proxy.Basic ? CURLAUTH_BASIC : CURLAUTH_ANY);
    }
}

} // namespace

std::string CurlAnswer::Header(const std::string& name) const
{
    std::string found;
    for (const auto& [key, value] : Headers)
        if (key == name)
            found = value;
    return found;
}

CurlHandle::CurlHandle()
{
    if (GlobalInit())
        m_curl = curl_easy_init();
}

CurlHandle::~CurlHandle()
{
    if (m_curl)
        curl_easy_cleanup(static_cast<CURL*>(m_curl));
}

CurlAnswer CurlHandle::Get(const std::string& url, const std::vector<std::string>& headerLines,
                           const CurlPolicy& policy)
{
    CurlAnswer answer;
    auto* curl = static_cast<CURL*>(m_curl);
    if (!curl) {
        answer.Code = CURLE_FAILED_INIT;
        answer.ErrorName = curl_easy_strerror(CURLE_FAILED_INIT);
        answer.ErrorText = "could not create an HTTP client";
        return answer;
    }
    curl_easy_reset(curl);
    Transfer transfer{&answer, policy.MaxBodyBytes};
    curl_slist* headers = nullptr;
    for (const std::string& line : headerLines)
        headers = curl_slist_append(headers, line.c_str());

    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    if (policy.Http11Only)
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (!policy.UserAgent.empty())
        curl_easy_setopt(curl, CURLOPT_USERAGENT, policy.UserAgent.c_str());
    if (policy.Decompress)
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, ""); // every encoding libcurl decodes
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, policy.MaxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, std::max(0L, policy.MaxRedirects));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(policy.ConnectTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(policy.TotalTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(policy.LowSpeedTime.count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    if (!policy.UnixSocket.empty())
        curl_easy_setopt(curl, CURLOPT_UNIX_SOCKET_PATH, policy.UnixSocket.c_str());
    SetProxy(curl, policy);

    const CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.Status);
    if (code != CURLE_OK) {
        answer.Code = code;
        answer.ErrorName = curl_easy_strerror(code);
        answer.ErrorText = errorBuffer[0] ? errorBuffer : answer.ErrorName;
    }
    // Nothing of this request stays on the handle for the next.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(headers);
    return answer;
}

} // namespace nimbrel
