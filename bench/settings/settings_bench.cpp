// Load and save of a data.ini with 50 forecast cities, each caching a 20 KB daily and a
// 10 KB hourly document, against writing the same bytes with one fwrite.
#include "cities/settings/settings_file.h"
#include "tests/settings/sample_settings.h"
#include "tests/support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>

namespace {

using namespace nimbrel;

struct Sample
{
    Settings Values;
    CityList Cities;
    CityList CityInfos;
    test::TempFolder Folder;
    std::string Path = Folder.File("data.ini");
    std::string Bytes;

    Sample()
    {
        testing::FillSampleSettings(1, 50, 20 * 1024, 10 * 1024, Values, Cities, CityInfos);
        Bytes = WriteSettings(LocaleFacts{}, Values, Cities, CityInfos).Serialize();
        SaveSettings(Path, LocaleFacts{}, Values, Cities, CityInfos);
    }
};

Sample& TheSample()
{
    static Sample sample;
    return sample;
}

void SetBytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(TheSample().Bytes.size()));
}

// What the program does at start: read, fill, write back (atomic, flushed to disk).
void BM_LoadSettings(benchmark::State& state)
{
    Sample& sample = TheSample();
    for (auto _ : state) {
        Settings settings;
        CityList cities;
        CityList cityInfos;
        const FileResult result =
            LoadSettings(sample.Path, LocaleFacts{}, settings, cities, cityInfos);
        if (!result)
            state.SkipWithError(result.Message.c_str());
        benchmark::DoNotOptimize(cityInfos.Count());
    }
    SetBytes(state);
}
BENCHMARK(BM_LoadSettings)->Unit(benchmark::kMillisecond);

// The reading half alone: file into memory, parsed, values and records filled.
void BM_LoadSettingsWithoutWriteBack(benchmark::State& state)
{
    Sample& sample = TheSample();
    for (auto _ : state) {
        Settings settings;
        CityList cities;
        CityList cityInfos;
        IniFile ini;
        ini.Load(sample.Path);
        ReadSettings(ini, LocaleFacts{}, settings, cities, cityInfos);
        benchmark::DoNotOptimize(cityInfos.Count());
    }
    SetBytes(state);
}
BENCHMARK(BM_LoadSettingsWithoutWriteBack)->Unit(benchmark::kMillisecond);

void BM_SaveSettings(benchmark::State& state)
{
    Sample& sample = TheSample();
    for (auto _ : state) {
        const FileResult result = SaveSettings(sample.Path, LocaleFacts{}, sample.Values,
                                               sample.Cities, sample.CityInfos);
        if (!result)
            state.SkipWithError(result.Message.c_str());
    }
    SetBytes(state);
}
BENCHMARK(BM_SaveSettings)->Unit(benchmark::kMillisecond);

// The bytes of a save, built but not written: escaping and text assembly.
void BM_SaveSettingsWithoutFile(benchmark::State& state)
{
    Sample& sample = TheSample();
    for (auto _ : state) {
        std::string text =
            WriteSettings(LocaleFacts{}, sample.Values, sample.Cities, sample.CityInfos)
                .Serialize();
        benchmark::DoNotOptimize(text.data());
    }
    SetBytes(state);
}
BENCHMARK(BM_SaveSettingsWithoutFile)->Unit(benchmark::kMillisecond);

// The yardstick: the same bytes with one fwrite, optionally flushed to disk as a save is.
void BM_FwriteSameBytes(benchmark::State& state)
{
    Sample& sample = TheSample();
    const std::string path = sample.Folder.File("fwrite.ini");
    const bool sync = state.range(0) != 0;
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(sample.Bytes.data(), 1, sample.Bytes.size(), file);
        if (sync) {
            std::fflush(file);
            ::fsync(::fileno(file));
        }
        std::fclose(file);
    }
    SetBytes(state);
}
BENCHMARK(BM_FwriteSameBytes)->Arg(0)->Arg(1)->ArgName("fsync")->Unit(benchmark::kMillisecond);

} // namespace
