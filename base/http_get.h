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

// Blocking; call it off the UI thread. Loads libcurl when it is not loaded yet and unloads
// it afterwards unless an HttpClientHold keeps it.
HttpResult HttpGet(const HttpRequestSpec& request);

// libcurl and what it pulls in (TLS, Kerberos, LDAP, SSH...) cost megabytes of resident
// memory, and a tray program downloads for a few seconds per refresh. So libcurl is loaded
// by the first HttpGet and unloaded when the last hold ends: a set of downloads holds one
// from its first start until its last thread has ended, so that libcurl is not unloaded and
// loaded again between them. A hold does not load anything itself.
class HttpClientHold
{
public:
    HttpClientHold();
    ~HttpClientHold();
    HttpClientHold(const HttpClientHold&) = delete;
    HttpClientHold& operator=(const HttpClientHold&) = delete;
};

// Whether libcurl is loaded now.
bool HttpClientLoaded();

// libcurl looks names up on a thread of its own, and a transfer that times out first leaves
// that thread to finish alone (a lookup can hang for half a minute on a bad network).
// Unloading libcurl under it would crash the program, so after such a transfer libcurl is
// never unloaded. `curlCode` is the transfer's CURLcode, `lookupMicroseconds` libcurl's
// CURLINFO_NAMELOOKUP_TIME_T (0 until a lookup has answered).
bool ResolverMayOutliveTransfer(int curlCode, long long lookupMicroseconds);

// Loads libcurl's libraries at the start of the program, before the windows, as linking it
// did: the first download's thread then finds them loaded instead of loading them beside the
// UI thread while it builds the windows. They go when the last hold ends, or at
// EndHttpClientPreload() when no download holds them.
void PreloadHttpClient();
void EndHttpClientPreload();

} // namespace nimbrel
