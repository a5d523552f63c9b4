#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace nimbrel {

// A proxy for libcurl requests.
struct CurlProxy
{
    std::string Host; // empty: see CurlPolicy::ProxyFromEnvironment
    int Port = 0;
    std::string UserName;
    std::string Password;
    bool Basic = false; // Basic only; else whatever the proxy offers
};

// How far one GET made with libcurl may go: the one place where the HTTP helper and the
// weather service's upstream requests set time-outs, the size cap, redirects, proxies and
// the protocols allowed. Each caller fills in its own values; what they mean is here.
struct CurlPolicy
{
    std::chrono::milliseconds ConnectTimeout{20000};
    // Less than one byte a second for this long ends the request.
    std::chrono::seconds LowSpeedTime{60};
    // The whole request, connection and redirects included; zero: no such limit.
    std::chrono::milliseconds TotalTimeout{0};
    // A body larger than this ends the request (CurlAnswer::TooLarge).
    std::size_t MaxBodyBytes = 16u * 1024 * 1024;
    // Redirects followed, to http and https only; zero: a 3xx is the answer.
    long MaxRedirects = 0;
    // HTTP/1.1 only, rather than whatever libcurl negotiates.
    bool Http11Only = false;
    // Asks for every content encoding libcurl decodes and decodes the answer.
    bool Decompress = false;
    std::string UserAgent; // empty: no User-Agent line
    CurlProxy Proxy;
    // With no proxy host: true lets libcurl take http_proxy and friends from the
    // environment, false goes direct.
    bool ProxyFromEnvironment = false;
    // Set: the request goes through this Unix-domain socket, never through a proxy; the
    // address then gives the path and Host only.
    std::string UnixSocket;
};

struct CurlAnswer
{
    int Code = 0;          // libcurl's result code; 0: the transfer completed
    std::string ErrorText; // libcurl's own detailed words when Code is not 0
    std::string ErrorName; // libcurl's short name of Code
    bool TooLarge = false; // ended by MaxBodyBytes
    long Status = 0;       // 0: no HTTP status at all
    // The last response's (a redirect's own are dropped): its status line without CR LF, and
    // its header fields with lower-case names and trimmed values.
    std::string StatusLine;
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;

    // The value of the last response's header field `name` (lower-case; its last value when
    // repeated), or "".
    std::string Header(const std::string& name) const;
};

// One libcurl handle, kept between requests so that its connections stay open; not shared
// between threads while a request runs.
class CurlHandle
{
public:
    CurlHandle();
    ~CurlHandle();
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;

    // False when libcurl could not set up a client.
    bool Valid() const { return m_curl != nullptr; }

    // One GET with exactly the given extra header lines, under the policy. Blocking.
    CurlAnswer Get(const std::string& url, const std::vector<std::string>& headerLines,
                   const CurlPolicy& policy);

private:
    void* m_curl = nullptr;
};

} // namespace nimbrel
