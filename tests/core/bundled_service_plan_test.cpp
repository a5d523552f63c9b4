#include "app/download/bundled_service_plan.h"
#include "cities/settings/settings.h"
#include "tests/support/http_get_program.h"

#include <gtest/gtest.h>

using namespace nimbrel;

// Only a request whose host is still the built-in default goes to the program's own service;
// a host set to anything else, the same service by another name included, is somebody's
// choice and gets the request over TCP as configured.
TEST(BundledServicePlan, OnlyTheDefaultHostGoesToTheBundledService)
{
    struct Case
    {
        const char* url;
        bool bundled;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8765/weather/local/USNY0017?cc=*", true},
        {"http://127.0.0.1:8765/", true},
        {"http://weather.example.org:8080/weather/local/USNY0017", false},
        {"http://localhost:8765/weather/local/USNY0017", false},
        {"http://127.0.0.1:8766/weather/local/USNY0017", false},
        {"http://127.0.0.1:87650/weather", false},
        {"http://127.0.0.1/weather", false},
        {"https://127.0.0.1:8765/weather", false},
        {"http://127.0.0.1:8765", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GoesToBundledService(c.url), c.bundled) << c.url;
    // Every service left at its default is the bundled one.
    const ServiceHosts defaults = Settings::DefaultServiceHosts();
    for (const std::string* host : {&defaults.HostAFeed, &defaults.HostAWeb, &defaults.HostWFeed,
                                    &defaults.HostG, &defaults.HostASearch, &defaults.HostWSearch})
        EXPECT_TRUE(GoesToBundledService("http://" + *host + "/weather")) << *host;
}

// A request whose route failed is not sent: it fails at once with the route's reason.
TEST(BundledServicePlan, ARequestAlongAFailedRouteFailsWithItsReason)
{
    SetHttpGetProgram({}); // a request that were sent would fail for another reason
    HttpRequestSpec request;
    request.Url = "http://127.0.0.1:8765/weather/local/USNY0017";
    const HttpResult result =
        GetAlongRoute(ServiceRoute{{}, "The weather service could not be started"}, request);
    EXPECT_TRUE(result.Failed);
    EXPECT_EQ(result.FailureText, "The weather service could not be started");
    EXPECT_TRUE(result.Body.empty());
    test::UseTheBuiltHttpGetProgram();
}

TEST(BundledServicePlan, LooksBesideTheProgramThenLibexecThenTheBuildTree)
{
    EXPECT_EQ(BundledServiceCandidates("/usr/bin"),
              (std::vector<std::string>{"/usr/bin/nimbrel-weather-service",
                                        "/usr/bin/../libexec/nimbrel/nimbrel-weather-service",
                                        "/usr/bin/../bin/nimbrel-weather-service"}));
}

TEST(BundledServicePlan, ReadyLineIsTheSocketPath)
{
    const std::string socket = "/run/user/1000/nimbrel-weather-service.sock";
    struct Case
    {
        const char* line;
        bool ready;
    };
    const Case cases[] = {
        {"/run/user/1000/nimbrel-weather-service.sock\n", true},
        {"/run/user/1000/nimbrel-weather-service.sock\r\n", true},
        {"/run/user/1000/nimbrel-weather-service.sock", true},
        {"/run/user/1000/other.sock\n", false},
        {"43121\n", false},
        {"\n", false},
        {"", false},
        {" /run/user/1000/nimbrel-weather-service.sock\n", false},
        {"nimbrel-weather-service: 300 cities, listening\n", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsReadyLine(c.line, socket), c.ready) << c.line;
    EXPECT_FALSE(IsReadyLine("\n", ""));
    EXPECT_EQ(BundledServiceSocket("/run/user/1000/"), socket);
    EXPECT_EQ(BundledServiceSocket("/run/user/1000"), socket);
    EXPECT_EQ(BundledServiceSocket(""), "");
}

TEST(BundledServicePlan, Arguments)
{
    const std::string socket = "/run/user/1000/nimbrel-weather-service.sock";
    const std::vector<std::string> base = {
        "--socket", socket, "--print-port", "--exit-with-parent", "--idle-exit", "60"};
    auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> all = base;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    EXPECT_EQ(BundledServiceArguments("", socket, {}), with({"--source", "live"}));
    EXPECT_EQ(BundledServiceArguments("live", socket, {}), with({"--source", "live"}));
    EXPECT_EQ(BundledServiceArguments("demo", socket, {}), with({}));
    EXPECT_EQ(BundledServiceArguments("", socket, {"--forecast-url", "http://127.0.0.1:9/"}),
              with({"--source", "live", "--forecast-url", "http://127.0.0.1:9/"}));
    // The program's own service never has control addresses.
    for (const char* source : {"", "live", "demo"})
        for (const std::string& arg : BundledServiceArguments(source, socket, {}))
            EXPECT_EQ(arg.find("control"), std::string::npos) << arg;
}

TEST(BundledServicePlan, RestartPauseGrowsToFiveMinutes)
{
    const int expected[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 300, 300};
    for (int failures = 0; failures < 11; ++failures)
        EXPECT_EQ(RestartPauseSeconds(failures), expected[failures]) << failures;
    EXPECT_EQ(RestartPauseSeconds(1000), 300);
}
