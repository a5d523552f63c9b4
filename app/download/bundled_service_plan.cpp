#include "app/download/bundled_service_plan.h"

#include <algorithm>

namespace nimbrel {

bool GoesToBundledService(std::string_view url)
{
    const std::string prefix = std::string("http://") + kDefaultServiceHost + "/";
    return url.substr(0, prefix.size()) == prefix;
}

HttpResult GetAlongRoute(const ServiceRoute& route, HttpRequestSpec request)
{
    if (!route.Failure.empty()) {
        HttpResult failed;
        failed.Failed = true;
        failed.FailureText = route.Failure;
        return failed;
    }
    request.UnixSocket = route.Socket;
    return HttpGet(request);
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

bool IsReadyLine(std::string_view line, std::string_view socketPath)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return !line.empty() && line == socketPath;
}

std::string BundledServiceSocket(const std::string& runtimeFolder)
{
    if (runtimeFolder.empty())
        return {};
    return runtimeFolder + (runtimeFolder.back() == '/' ? "" : "/") + "nimbrel-weather-service.sock";
}

std::vector<std::string> BundledServiceArguments(const std::string& source,
                                                 const std::string& socketPath,
                                                 const std::vector<std::string>& extra)
{
    std::vector<std::string> args = {"--socket",           socketPath,  "--print-port",
                                     "--exit-with-parent", "--idle-exit",
                                     std::to_string(kBundledServiceIdleSeconds)};
    if (source != "demo") {
        args.push_back("--source");
        args.push_back(source.empty() ? "live" : source);
    }
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

int RestartPauseSeconds(int failures)
{
    return failures >= 9 ? 300 : std::min(300, 1 << std::max(0, failures));
}

} // namespace nimbrel
