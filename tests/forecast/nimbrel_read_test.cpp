// nimbrel-read run as people run it, its JSON parsed and compared.

#include "tests/forecast/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace nimbrel {
namespace {

struct ToolRun
{
    int status = -1;
    nlohmann::json output;
};

ToolRun RunTool(const std::string& arguments)
{
    const std::string command = std::string(NIMBREL_READ_EXE) + " " + arguments + " 2>/dev/null";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = nlohmann::json::parse(text, nullptr, false);
    return run;
}

std::string Fixture(const std::string& name)
{
    std::string quoted(1, '\'');
    quoted += test::FixturePath(name);
    quoted += '\'';
    return quoted;
}

nlohmann::json Expected(const std::string& name)
{
    return nlohmann::json::parse(test::ReadFixture("expected/" + name));
}

TEST(NimbrelRead, PrintsTheModelsOfTheSampleDocuments)
{
    const struct
    {
        const char* arguments;
        const char* expected;
    } cases[] = {
        {"W daily xoap_daily_metric.xml --now '2007-01-15 10:00:00'", "xoap_daily_metric.json"},
        {"W hourly xoap_hourly_metric.xml --hourly-now '2007-01-15 15:16:00' --day 0 --from 16",
         "xoap_hourly_metric.json"},
        {"A daily forecastfox_daily_metric.xml --now '2007-01-15 16:00:00'",
         "forecastfox_daily_metric.json"},
        {"A hourly accu_hourly_metric.html --hourly-now '2007-01-15 00:00:00' --day 0 --from 16",
         "accu_hourly_metric.json"},
    };
    for (const auto& c : cases) {
        std::string arguments = c.arguments;
        const auto fileStart = arguments.find(' ', 2) + 1;
        const auto fileEnd = arguments.find(' ', fileStart);
        arguments.replace(fileStart, fileEnd - fileStart,
                          Fixture(arguments.substr(fileStart, fileEnd - fileStart)));
        const ToolRun run = RunTool(arguments);
        EXPECT_EQ(run.status, 0) << c.arguments;
        EXPECT_EQ(run.output, Expected(c.expected)) << c.arguments;
    }
}

TEST(NimbrelRead, FailurePrintsItsKindAndExitsWithTwo)
{
    const ToolRun run = RunTool("W daily " + Fixture("g_page.htm"));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output["failure"], "date");
    EXPECT_TRUE(run.output["message"].is_string());
}

TEST(NimbrelRead, BadArgumentsAreUsageErrors)
{
    EXPECT_EQ(RunTool("G daily " + Fixture("g_page.htm")).status, 1);
    EXPECT_EQ(RunTool("W weekly " + Fixture("g_page.htm")).status, 1);
    EXPECT_EQ(RunTool("W daily /nonexistent/file").status, 1);
}

TEST(NimbrelRead, TemperatureAndTheCachedTables)
{
    const std::string dir = testing::TempDir();
    const ToolRun daily = RunTool("W daily " + Fixture("xoap_daily_metric.xml") +
                                  " --now '2007-01-15 10:00:00' --trimmed");
    ASSERT_TRUE(daily.output["xml"].is_string());
    const std::string xmlFile = dir + "/nimbrel_read_xml.txt";
    std::ofstream(xmlFile, std::ios::binary) << daily.output["xml"].get<std::string>();

    const ToolRun temp = RunTool("W temp " + Fixture("xoap_cc.xml") + " --xml '" + xmlFile + "'");
    EXPECT_EQ(temp.status, 0);
    EXPECT_EQ(temp.output["currentTemp"], "-2");
    EXPECT_NE(temp.output["xml"].get<std::string>().find("<tmp>-2</tmp>"), std::string::npos);

    const std::string hourlyArgs = " --hourly-now '2007-01-15 00:00:00' --day 0 --from 16";
    const ToolRun fresh =
        RunTool("A hourly " + Fixture("accu_hourly_metric.html") + hourlyArgs + " --trimmed");
    ASSERT_EQ(fresh.output["metric"], "1");
    const std::string h1 = dir + "/nimbrel_read_h1.txt";
    const std::string h2 = dir + "/nimbrel_read_h2.txt";
    std::ofstream(h1, std::ios::binary) << fresh.output["hourly1"].get<std::string>();
    std::ofstream(h2, std::ios::binary) << fresh.output["hourly2"].get<std::string>();
    const ToolRun cached = RunTool("A hourly /dev/null --hourly-raw /dev/null --hourly1 '" + h1 +
                                   "' --hourly2 '" + h2 + "' --metric 1" + hourlyArgs);
    EXPECT_EQ(cached.output, Expected("accu_hourly_metric.json"));
}

} // namespace
} // namespace nimbrel
