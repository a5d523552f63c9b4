#pragma once

#include <chrono>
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
// requires (Host); no proxy from the environment, no cookies, no compression. The proxy is
// used only for hosts other than the loopback (see IsLoopbackUrl).
struct HttpRequestSpec
{
    std::string Url;
    // Set: the request goes through this Unix-domain socket (the program's own service),
    // never over TCP and never through a proxy; the address gives the path and Host only.
    std::string UnixSocket;
    std::vector<std::string> HeaderLines;
    bool FollowRedirects = false;
    HttpProxy Proxy;
    long ConnectTimeoutSeconds = 20;
    // A connection that delivers nothing for this long is given up.
    long ReadTimeoutSeconds = 60;
    // The whole request, connection and redirects included, ends after this long however
    // slowly bytes still trickle in: a download that never ends would keep its city "in
    // progress" for good. The weather service answers within its own upstream limits.
    long TotalTimeoutSeconds = 120;
    std::size_t MaxBodyBytes = 16u * 1024 * 1024;
};

struct HttpResult
{
    bool Failed = false;
    std::string FailureText; // the error's message when Failed
    std::string Body;        // exactly as received
    long Status = 0;
};

// The name of the helper program that makes the requests.
inline constexpr const char* kHttpGetProgramName = "nimbrel-http-get";

// Blocking, but bounded: the caller waits at most the request's total time-out and a few
// seconds more, then the helper is taken for hung, ended, and started again by the next
// request. Call it off the UI thread. The request is made by the helper program: libcurl
// and what it pulls in (TLS, Kerberos, LDAP, SSH...) cost megabytes of resident memory, some
// of them never unloaded once loaded, and a tray program that runs all day downloads for a
// few seconds per refresh. One helper serves the requests of a burst side by side, each
// with an HTTP client of its own, and ends a second after its last answer (or with the
// program), so those megabytes are spent only while downloads run, and a name lookup left
// hanging by a time-out goes with it.
HttpResult HttpGet(const HttpRequestSpec& request);

// Whether the URL's host is this machine's loopback (localhost and names under it,
// 127.0.0.0/8, ::1): such requests, the program's own weather service's, never go through
// a proxy, which would see them, and their credentials, for nothing.
bool IsLoopbackUrl(const std::string& url);

// A test switch: every request after this ends after `totalTimeoutSeconds` at most (0: each
// its own), and its caller takes the helper for hung `helperGrace` after the request's own
// time-outs (the default is some seconds).
void SetHttpGetLimitsForTests(long totalTimeoutSeconds, std::chrono::milliseconds helperGrace);

// Where the helper is looked for, in this order; the first executable file found runs each
// request. Nothing set: every request fails and says so.
void SetHttpGetProgram(std::vector<std::string> candidates);

} // namespace nimbrel
