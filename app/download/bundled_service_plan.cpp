#include "app/download/bundled_service_plan.h"

namespace nimbrel {

namespace {
template <typename Hosts, typename F> void ForEachHost(Hosts& hosts, F f)
{
    for (auto* host : {&hosts.HostAFeed, &hosts.HostAWeb, &hosts.HostWFeed, &hosts.HostG,
                       &hosts.HostASearch, &hosts.HostWSearch})
        f(*host);
}
} // namespace

bool UsesBundledService(const ServiceHosts& configured)
{
    bool uses = false;
    ForEachHost(configured, [&](const std::string& host) { uses |= host == kDefaultServiceHost; });
    return uses;
}

ServiceHosts HostsInUse(const ServiceHosts& configured, const std::string& bundledHostPort)
{
    ServiceHosts hosts = configured;
    if (bundledHostPort.empty())
        return hosts;
    ForEachHost(hosts, [&](std::string& host) {
        if (host == kDefaultServiceHost)
            host = bundledHostPort;
    });
    return hosts;
}

std::vector<std::string> HelperProgramCandidates(const std::string& exeDir,
                                                 const std::string& name)
{
    return {exeDir + "/" + name, exeDir + "/../libexec/nimbrel/" + name,
            exeDir + "/../bin/" + name};
}

std::vector<std::string> BundledServiceCandidates(const std::string& exeDir)
{
    return HelperProgramCandidates(exeDir, kBundledServiceName);
}

std::optional<int> ReadPortLine(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.empty() || line.size() > 5)
        return std::nullopt;
    int port = 0;
    for (char c : line) {
        if (c < '0' || c > '9')
            return std::nullopt;
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

std::vector<std::string> BundledServiceArguments(const std::string& source,
                                                 const std::vector<std::string>& extra)
{
    std::vector<std::string> args = {"--host", "127.0.0.1",    "--port",
                                     "0",      "--print-port", "--exit-with-parent"};
    if (source != "demo") {
        args.push_back("--source");
        args.push_back(source.empty() ? "live" : source);
    }
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

} // namespace nimbrel
