// Speed of the clean-ups on a large page and of the daily readers on realistic documents.
// Targets: a 1 MB page with 20,000 comments and 20,000 attributed cell tags cleans in under
// 50 ms; a 9-day daily document reads in under 200 µs. The run ends with the speed of
// ReadXoapDaily as a multiple of one memchr pass over the same bytes.

#include "forecast/city_info.h"
#include "forecast/date_rules.h"
#include "forecast/forecastfox_reader.h"
#include "forecast/text_rules.h"
#include "forecast/xoap_reader.h"
#include "lang/lang_lookup.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>

using namespace nimbrel;

namespace {

std::string Fixture(const char* name)
{
    std::ifstream in(std::string(NIMBREL_FIXTURES_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An hourly page of about 1 MB: 20,000 rows, each with a comment and an attributed cell tag.
const std::string& LargePage()
{
    static const std::string page = [] {
        std::string p = "<div id=\"HBHhourlyView\">\r\n";
        for (int i = 0; i < 20000; ++i) {
            p += "\t<!-- ";
            p += std::to_string(i);
            p += " -->\r\n\t<td class=\"c\" width=\"31\">";
            p += std::to_string(i % 24);
            p += "</td>\r\n";
        }
        p += "\n<div class=\"HBHprevNextNav\">";
        return p;
    }();
    return page;
}

void BM_CleanLargePage(benchmark::State& state)
{
    const std::string& page = LargePage();
    for (auto _ : state)
        benchmark::DoNotOptimize(CutHourTable(page));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
    state.counters["page_bytes"] = static_cast<double>(page.size());
}
BENCHMARK(BM_CleanLargePage)->Unit(benchmark::kMillisecond);

void BM_DropRangeComments(benchmark::State& state)
{
    const std::string& page = LargePage();
    for (auto _ : state)
        benchmark::DoNotOptimize(DropRange(page, "<!--", "-->"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_DropRangeComments)->Unit(benchmark::kMillisecond);

void BM_DropTailCells(benchmark::State& state)
{
    const std::string& page = LargePage();
    for (auto _ : state)
        benchmark::DoNotOptimize(DropTail(page, "<td ", ">"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_DropTailCells)->Unit(benchmark::kMillisecond);

const LangLookup kLang{};
const TDateNames kNames = EnglishDateNames();

void BM_ReadXoapDaily(benchmark::State& state)
{
    static const std::string doc = Fixture("xoap_daily_metric.xml");
    const TReadContext context{kLang, kNames, 39097.5};
    TCityInfo city;
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadXoapDaily(doc, city, context));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_ReadXoapDaily)->Unit(benchmark::kMicrosecond);

void BM_ReadForecastfoxDaily(benchmark::State& state)
{
    static const std::string doc = Fixture("forecastfox_daily_metric.xml");
    const TReadContext context{kLang, kNames, 39097.5};
    TCityInfo city;
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadForecastfoxDaily(doc, city, context));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_ReadForecastfoxDaily)->Unit(benchmark::kMicrosecond);

// One memchr pass over the XOAP daily document: counts its "<".
void BM_MemchrPassXoapDaily(benchmark::State& state)
{
    static const std::string doc = Fixture("xoap_daily_metric.xml");
    for (auto _ : state) {
        std::size_t count = 0;
        const char* p = doc.data();
        const char* end = p + doc.size();
        while ((p = static_cast<const char*>(std::memchr(p, '<', end - p))) != nullptr) {
            ++count;
            ++p;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_MemchrPassXoapDaily)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's time per iteration to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.iterations > 0 && run.run_type == Run::RT_Iteration)
                m_seconds[run.run_name.function_name] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto read = m_seconds.find("BM_ReadXoapDaily");
        const auto pass = m_seconds.find("BM_MemchrPassXoapDaily");
        if (read != m_seconds.end() && pass != m_seconds.end() && pass->second > 0)
            std::cout << "ReadXoapDaily takes " << read->second / pass->second
                      << " times one memchr pass over the same document\n";
    }

private:
    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
