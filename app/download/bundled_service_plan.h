#pragma once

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

// Whether any service is left at the built-in default address.
bool UsesBundledService(const ServiceHosts& configured);

// The hosts downloads and searches use: every built-in default becomes the bundled
// service's "127.0.0.1:<port>"; with no port yet (or none at all) the configured values
// stay. Only ever computed for a request, never stored, so data.ini keeps its values.
ServiceHosts HostsInUse(const ServiceHosts& configured, const std::string& bundledHostPort);

// Where a helper program that comes with the program (the weather service, the HTTP helper)
// is looked for, in this order: beside the program, the installed layout's libexec folder,
// the build tree's bin folder. exeDir has no trailing separator.
std::vector<std::string> HelperProgramCandidates(const std::string& exeDir,
                                                 const std::string& name);
std::vector<std::string> BundledServiceCandidates(const std::string& exeDir);

// The port of the service's first stdout line ("43121\n"); nullopt for anything else.
std::optional<int> ReadPortLine(std::string_view line);

// The service's command line: a free loopback port reported on stdout, ending with the
// program, the source, then `extra` (tests point the upstreams elsewhere). "demo" passes no
// source flag, as demo is the service's own default.
std::vector<std::string> BundledServiceArguments(const std::string& source,
                                                 const std::vector<std::string>& extra);

} // namespace nimbrel
