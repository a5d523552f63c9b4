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

// The name of the helper program that makes the requests.
inline constexpr const char* kHttpGetProgramName = "nimbrel-http-get";

// Blocking; call it off the UI thread. The request is made by the helper program: libcurl
// and what it pulls in (TLS, Kerberos, LDAP, SSH...) cost megabytes of resident memory, some
// of them never unloaded once loaded, and a tray program that runs all day downloads for a
// few seconds per refresh. One helper serves the requests of a burst side by side, each
// with an HTTP client of its own, and ends a second after its last answer (or with the
// program), so those megabytes are spent only while downloads run, and a name lookup left
// hanging by a time-out goes with it.
HttpResult HttpGet(const HttpRequestSpec& request);

// Where the helper is looked for, in this order; the first executable file found runs each
// request. Nothing set: every request fails and says so.
void SetHttpGetProgram(std::vector<std::string> candidates);

} // namespace nimbrel
