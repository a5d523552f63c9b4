#include "upstream.h"

#include "civil_time.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

namespace nimbrel::service {

namespace {

// A refused document larger than this is not a forecast.
constexpr std::size_t kMaxBody = 8 * 1024 * 1024;

struct Transfer
{
    UpstreamAnswer* answer;
    bool tooLarge = false;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (t->answer->body.size() + n > kMaxBody) {
        t->tooLarge = true;
        return 0;
    }
    t->answer->body.append(data, n);
    return n;
}

std::string trim(std::string_view text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
        --e;
    return std::string(text.substr(b, e - b));
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    const std::string_view line(data, n);
    // A redirect's headers come first: each new status line starts over.
    if (line.substr(0, 5) == "HTTP/") {
        t->answer->retryAfter.clear();
        t->answer->lastModified.clear();
        t->answer->expires.clear();
        return n;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return n;
    std::string name(line.substr(0, colon));
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string value = trim(line.substr(colon + 1));
    if (name == "retry-after")
        t->answer->retryAfter = value;
    else if (name == "last-modified")
        t->answer->lastModified = value;
    else if (name == "expires")
        t->answer->expires = value;
    return n;
}

struct GlobalInit
{
    GlobalInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

} // namespace

Upstream::Upstream(UpstreamOptions options) : m_options(std::move(options))
{
    static GlobalInit init;
    for (int i = 0; i < std::max(1, m_options.maxParallel); ++i)
        m_handles.push_back(curl_easy_init());
}

Upstream::~Upstream()
{
    for (void* h : m_handles)
        curl_easy_cleanup(static_cast<CURL*>(h));
}

void* Upstream::take() const
{
    std::unique_lock lock(m_mutex);
    m_free.wait(lock, [this] { return !m_handles.empty(); });
    void* h = m_handles.back();
    m_handles.pop_back();
    return h;
}

void Upstream::give(void* handle) const
{
    {
        std::lock_guard lock(m_mutex);
        m_handles.push_back(handle);
    }
    m_free.notify_one();
}

UpstreamAnswer Upstream::get(const std::string& url, const std::vector<std::string>& headers) const
{
    UpstreamAnswer answer;
    CURL* curl = static_cast<CURL*>(take());
    curl_easy_reset(curl);
    Transfer transfer{&answer};
    curl_slist* list = nullptr;
    for (const std::string& h : headers)
        list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, m_options.userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, ""); // every encoding libcurl decodes
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(m_options.connectTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(m_options.totalTimeout.count()));
    // A read time-out: less than one byte a second for that long ends the transfer.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                     std::max(1L, static_cast<long>(m_options.readTimeout.count() / 1000)));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(list);
    give(curl);
    answer.reached = status != 0;
    if (rc != CURLE_OK) {
        answer.status = 0;
        answer.error = transfer.tooLarge ? "answer larger than 8 MiB" : curl_easy_strerror(rc);
        answer.body.clear();
        return answer;
    }
    answer.status = static_cast<int>(status);
    return answer;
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
