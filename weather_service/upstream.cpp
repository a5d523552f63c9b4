#include "upstream.h"

#include "civil_time.h"

#include "base/curl_transfer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace nimbrel::service {

namespace {

// A refused document larger than this is not a forecast.
constexpr std::size_t kMaxBody = 8 * 1024 * 1024;

// The service's upstream requests: gzip and the like, a few redirects, the given time-outs,
// and the proxy of the environment (http_proxy and friends).
CurlPolicy policyOf(const UpstreamOptions& options)
{
    CurlPolicy policy;
    policy.ConnectTimeout = options.connectTimeout;
    policy.LowSpeedTime =
        std::chrono::seconds(std::max(1L, static_cast<long>(options.readTimeout.count() / 1000)));
    policy.TotalTimeout = options.totalTimeout;
    policy.MaxBodyBytes = kMaxBody;
    policy.MaxRedirects = 5;
    policy.Decompress = true;
    policy.UserAgent = options.userAgent;
    policy.ProxyFromEnvironment = true;
    policy.Proxy.Host = options.proxy.host;
    policy.Proxy.Port = options.proxy.port;
    policy.Proxy.UserName = options.proxy.userName;
    policy.Proxy.Password = options.proxy.password;
    policy.Proxy.Basic = options.proxy.basic;
    return policy;
}

} // namespace

Upstream::Upstream(UpstreamOptions options)
    : m_options(std::move(options)), m_policy(policyOf(m_options)),
      m_answers(m_options.answerCacheDir, m_options.answerLifetime,
                [] { return std::chrono::system_clock::now(); })
{
    for (int i = 0; i < std::max(1, m_options.maxParallel); ++i)
        m_handles.push_back(std::make_unique<CurlHandle>());
}

Upstream::~Upstream() = default;

std::unique_ptr<CurlHandle> Upstream::take() const
{
    std::unique_lock lock(m_mutex);
    m_free.wait(lock, [this] { return !m_handles.empty(); });
    std::unique_ptr<CurlHandle> h = std::move(m_handles.back());
    m_handles.pop_back();
    return h;
}

void Upstream::give(std::unique_ptr<CurlHandle> handle) const
{
    {
        std::lock_guard lock(m_mutex);
        m_handles.push_back(std::move(handle));
    }
    m_free.notify_one();
}

UpstreamAnswer Upstream::get(const std::string& url, const std::vector<std::string>& headers) const
{
    // A conditional request asks the source itself; so does one without a cache folder.
    const bool cacheable = headers.empty() && !m_options.answerCacheDir.empty();
    if (cacheable) {
        if (std::optional<AnswerCache::Answer> kept = m_answers.find(url)) {
            UpstreamAnswer answer;
            answer.reached = true;
            answer.status = 200;
            answer.body = std::move(kept->body);
            answer.lastModified = std::move(kept->lastModified);
            answer.expires = std::move(kept->expires);
            answer.age = kept->age;
            return answer;
        }
    }
    UpstreamAnswer answer = fetch(url, headers);
    if (cacheable && answer.status == 200)
        m_answers.store(url, {answer.body, answer.lastModified, answer.expires});
    return answer;
}

UpstreamAnswer Upstream::fetch(const std::string& url, const std::vector<std::string>& headers) const
{
    std::unique_ptr<CurlHandle> handle = take();
    CurlAnswer got = handle->Get(url, headers, m_policy);
    give(std::move(handle));
    UpstreamAnswer answer;
    answer.reached = got.Status != 0;
    if (got.Code != 0) {
        answer.status = 0;
        answer.error = got.TooLarge ? "answer larger than 8 MiB" : got.ErrorName;
        return answer;
    }
    answer.status = static_cast<int>(got.Status);
    answer.body = std::move(got.Body);
    answer.retryAfter = got.Header("retry-after");
    answer.lastModified = got.Header("last-modified");
    answer.expires = got.Header("expires");
    return answer;
}

UpstreamProxy takeProxyFromEnvironment()
{
    const auto take = [](const char* name) {
        const char* value = std::getenv(name);
        std::string text = value ? value : "";
        ::unsetenv(name);
        return text;
    };
    UpstreamProxy proxy;
    proxy.host = take("NIMBREL_PROXY_HOST");
    proxy.port = std::atoi(take("NIMBREL_PROXY_PORT").c_str());
    proxy.userName = take("NIMBREL_PROXY_USER");
    proxy.password = take("NIMBREL_PROXY_PASSWORD");
    proxy.basic = take("NIMBREL_PROXY_BASIC") == "1";
    return proxy;
}

std::optional<std::chrono::system_clock::time_point> parseHttpDate(const std::string& text)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char month[4] = {};
    int day, year, h, m, s;
    if (std::sscanf(text.c_str(), "%*3s, %d %3s %d %d:%d:%d GMT", &day, month, &year, &h, &m, &s) !=
        6)
        return std::nullopt;
    for (int i = 0; i < 12; ++i) {
        if (std::string_view(month) == months[i]) {
            const long long seconds =
                static_cast<long long>(daysFromCivil(year, i + 1, day)) * 86400 + h * 3600 +
                m * 60 + s;
            return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
        }
    }
    return std::nullopt;
}

long long retryAfterSeconds(const std::string& value, std::chrono::system_clock::time_point now)
{
    if (!value.empty() && value.find_first_not_of("0123456789") == std::string::npos &&
        value.size() < 10)
        return std::stoll(value);
    if (const auto when = parseHttpDate(value)) {
        const auto wait = std::chrono::duration_cast<std::chrono::seconds>(*when - now).count();
        return std::max<long long>(0, wait);
    }
    return -1;
}

} // namespace nimbrel::service
