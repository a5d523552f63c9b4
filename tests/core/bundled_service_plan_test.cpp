#include "app/download/bundled_service_plan.h"

#include <gtest/gtest.h>

using namespace nimbrel;

namespace {
using Field = std::string ServiceHosts::*;
constexpr Field kHostFields[] = {&ServiceHosts::HostAFeed,   &ServiceHosts::HostAWeb,
                                 &ServiceHosts::HostWFeed,   &ServiceHosts::HostG,
                                 &ServiceHosts::HostASearch, &ServiceHosts::HostWSearch};
} // namespace

// Only the hosts still at the built-in default go to the program's own service; a host set
// to anything else, the same service by another name included, is somebody's choice.
TEST(BundledServicePlan, OnlyDefaultHostsGetTheBundledPort)
{
    const std::string bundled = "127.0.0.1:40123";
    struct Case
    {
        const char* configured;
        const char* inUse;
    };
    const Case cases[] = {
        {"127.0.0.1:8765", "127.0.0.1:40123"},
        {"weather.example.org:8080", "weather.example.org:8080"},
        {"localhost:8765", "localhost:8765"},
        {"127.0.0.1:8766", "127.0.0.1:8766"},
        {"127.0.0.1", "127.0.0.1"},
        {"", ""},
        {" 127.0.0.1:8765", " 127.0.0.1:8765"},
    };
    for (const Field field : kHostFields) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.configured);
            ServiceHosts configured;
            for (const Field other : kHostFields)
                configured.*other = "shared.example:1";
            configured.*field = c.configured;
            configured.XoapPartnerId = "5550123487";
            configured.XoapKey = "a7f0c5e81d92b6e4";
            const ServiceHosts before = configured;

            EXPECT_EQ(UsesBundledService(configured),
                      std::string(c.configured) == kDefaultServiceHost);
            const ServiceHosts inUse = HostsInUse(configured, bundled);
            EXPECT_EQ(inUse.*field, c.inUse);
            for (const Field other : kHostFields) {
                if (other != field) {
                    EXPECT_EQ(inUse.*other, "shared.example:1");
                }
            }
            EXPECT_EQ(inUse.XoapPartnerId, "5550123487");
            EXPECT_EQ(inUse.XoapKey, "a7f0c5e81d92b6e4");
            // Nothing is written back into the configured values.
            for (const Field other : kHostFields) {
                EXPECT_EQ(configured.*other, before.*other);
            }
        }
    }
}

TEST(BundledServicePlan, DefaultsUseTheServiceAndNoPortYetKeepsThem)
{
    const ServiceHosts defaults = Settings::DefaultServiceHosts();
    EXPECT_TRUE(UsesBundledService(defaults));
    const ServiceHosts inUse = HostsInUse(defaults, "127.0.0.1:5000");
    for (const Field field : kHostFields)
        EXPECT_EQ(inUse.*field, "127.0.0.1:5000");
    const ServiceHosts notYet = HostsInUse(defaults, "");
    for (const Field field : kHostFields)
        EXPECT_EQ(notYet.*field, kDefaultServiceHost);
}

TEST(BundledServicePlan, LooksBesideTheProgramThenLibexecThenTheBuildTree)
{
    EXPECT_EQ(BundledServiceCandidates("/usr/bin"),
              (std::vector<std::string>{"/usr/bin/nimbrel-weather-service",
                                        "/usr/bin/../libexec/nimbrel/nimbrel-weather-service",
                                        "/usr/bin/../bin/nimbrel-weather-service"}));
}

TEST(BundledServicePlan, PortLine)
{
    struct Case
    {
        const char* line;
        std::optional<int> port;
    };
    const Case cases[] = {
        {"43121\n", 43121},
        {"1\n", 1},
        {"65535\r\n", 65535},
        {"8765", 8765},
        {"0\n", std::nullopt},
        {"65536\n", std::nullopt},
        {"\n", std::nullopt},
        {"", std::nullopt},
        {"-5\n", std::nullopt},
        {" 80\n", std::nullopt},
        {"80 \n", std::nullopt},
        {"123456\n", std::nullopt},
        {"nimbrel-weather-service: 300 cities, listening\n", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadPortLine(c.line), c.port) << c.line;
}

TEST(BundledServicePlan, Arguments)
{
    const std::vector<std::string> base = {"--host", "127.0.0.1",    "--port",
                                           "0",      "--print-port", "--exit-with-parent"};
    auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> all = base;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    EXPECT_EQ(BundledServiceArguments("", {}), with({"--source", "live"}));
    EXPECT_EQ(BundledServiceArguments("live", {}), with({"--source", "live"}));
    EXPECT_EQ(BundledServiceArguments("demo", {}), with({}));
    EXPECT_EQ(BundledServiceArguments("", {"--forecast-url", "http://127.0.0.1:9/"}),
              with({"--source", "live", "--forecast-url", "http://127.0.0.1:9/"}));
}
