#pragma once

#include "answer_cache.h"
#include "base/curl_transfer.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::service {

struct UpstreamAnswer
{
    int status = 0;       // 0: no HTTP answer at all, or a broken one (see error)
    bool reached = false; // the server began an answer (a status line came), whatever followed
    std::string error;    // one line: why there is no usable answer
    std::string body;
    std::string retryAfter;   // the answer's Retry-After, as sent
    std::string lastModified; // Last-Modified
    std::string expires;      // Expires
    // An answer kept on disk (see answerCacheDir) is this old; one asked for now is new.
    std::chrono::seconds age{0};
};

// The person's proxy, as the program passes it (see takeProxyFromEnvironment).
struct UpstreamProxy
{
    std::string host; // empty: libcurl's own rules (http_proxy and friends)
    int port = 0;
    std::string userName;
    std::string password;
    bool basic = false; // Basic only; else whatever the proxy offers
};

struct UpstreamOptions
{
    std::string userAgent;
    UpstreamProxy proxy;
    // Set: unconditional answers with status 200 are kept here on disk for answerLifetime
    // (see AnswerCache) and served from there.
    std::string answerCacheDir;
    std::chrono::seconds answerLifetime{15 * 60};
    std::chrono::milliseconds connectTimeout{10000};
    // No byte for this long ends the request, as does the whole request taking `totalTimeout`.
    std::chrono::milliseconds readTimeout{15000};
    std::chrono::milliseconds totalTimeout{30000};
    int maxParallel = 4;
};

// GET over libcurl (base/curl_transfer.h): TLS, gzip, redirects and time-outs. At most maxParallel
// requests run at once; each reuses one of as many connection handles, so a busy refresh keeps its
// connections alive instead of opening one per request.
class Upstream
{
public:
    explicit Upstream(UpstreamOptions options);
    ~Upstream();
    Upstream(const Upstream&) = delete;
    Upstream& operator=(const Upstream&) = delete;

    UpstreamAnswer get(const std::string& url, const std::vector<std::string>& headers = {}) const;

private:
    std::unique_ptr<CurlHandle> take() const;
    void give(std::unique_ptr<CurlHandle> handle) const;

    UpstreamOptions m_options;
    UpstreamAnswer fetch(const std::string& url, const std::vector<std::string>& headers) const;

    CurlPolicy m_policy;
    mutable AnswerCache m_answers;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_free;
    mutable std::vector<std::unique_ptr<CurlHandle>> m_handles;
};

// The proxy in NIMBREL_PROXY_HOST, _PORT, _USER, _PASSWORD and _BASIC ("1"), where the
// program puts it so that the password is on no command line (a process's environment is
// readable by its user only). The variables are removed once read.
UpstreamProxy takeProxyFromEnvironment();

// Seconds to wait from a Retry-After value (seconds or an HTTP date), or -1 when unreadable.
long long retryAfterSeconds(const std::string& value, std::chrono::system_clock::time_point now);
// An HTTP date ("Sun, 13 Dec 2026 02:40:00 GMT") as a time point, or nothing.
std::optional<std::chrono::system_clock::time_point> parseHttpDate(const std::string& text);

} // namespace nimbrel::service
