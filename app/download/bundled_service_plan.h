#pragma once

#include "base/http_get.h"
#include "cities/settings/settings.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {

// The weather service that comes with the program, started by it for the services whose
// host in [Services] is still the built-in default. A host set to anything else is a
// service somebody runs on purpose (a shared one elsewhere, a test's own) and wins.

inline constexpr const char* kBundledServiceName = "nimbrel-weather-service";

// Whether a request for `url` goes to the bundled service: its host is the built-in default
// ("http://127.0.0.1:8765/..."). Such a request goes through the service's Unix-domain socket,
// never over TCP, so no other user listening on that port ever gets it. The address itself
// stays as configured (data.ini keeps its values; the Host header says what it always said).
bool GoesToBundledService(std::string_view url);

// Where a request goes: to the bundled service's socket, or (Socket empty) to its address
// as configured; Failure set: nowhere, for this reason.
struct ServiceRoute
{
    std::string Socket;
    std::string Failure;
};

// HttpGet of `request` along `route`: through the service's socket when it has one; a route
// that failed fails the request with its reason, and nothing is sent.
HttpResult GetAlongRoute(const ServiceRoute& route, HttpRequestSpec request);

// Where a helper program that comes with the program (the weather service, the HTTP helper)
// is looked for, in this order: beside the program, the installed layout's libexec folder,
// the build tree's bin folder. exeDir has no trailing separator.
std::vector<std::string> HelperProgramCandidates(const std::string& exeDir,
                                                 const std::string& name);
std::vector<std::string> BundledServiceCandidates(const std::string& exeDir);

// The service's first stdout line, which it writes once it listens, is its socket's path.
bool IsReadyLine(std::string_view line, std::string_view socketPath);

// The socket's name in the private runtime folder (which may end with a '/').
std::string BundledServiceSocket(const std::string& runtimeFolder);

// A service that is quiet this long ends; the next request starts it again.
inline constexpr int kBundledServiceIdleSeconds = 60;

// The service's command line: listening on `socketPath`, telling it on stdout, ending with
// the program and after a quiet minute, the source, then `extra` (tests point the upstreams
// elsewhere and shorten the quiet time). "demo" passes no source flag, as demo is the
// service's own default.
std::vector<std::string> BundledServiceArguments(const std::string& source,
                                                 const std::string& socketPath,
                                                 const std::vector<std::string>& extra);

// The pause before the next start after `failures` failed starts or ends in a row: 1 s,
// 2 s, 4 s ... up to 5 minutes.
int RestartPauseSeconds(int failures);

} // namespace nimbrel
