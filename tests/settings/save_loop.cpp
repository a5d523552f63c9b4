// Saves a big data.ini again and again, each time with the next stamp, and prints every
// stamp once its save is complete. The interrupted-save test kills it at random moments.
#include "cities/settings/settings_file.h"
#include "tests/settings/sample_settings.h"

#include <cstdio>
#include <cstdlib>

// A program of its own, not a test: the interrupted-save test runs it as a child to kill.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <data.ini> <first stamp>\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    for (int stamp = std::atoi(argv[2]);; ++stamp) {
        nimbrel::Settings settings;
        nimbrel::CityList cities;
        nimbrel::CityList cityInfos;
        nimbrel::testing::FillSampleSettings(stamp, 50, 20000, 10000, settings, cities, cityInfos);
        const nimbrel::FileResult result =
            nimbrel::SaveSettings(path, nimbrel::LocaleFacts{}, settings, cities, cityInfos);
        if (!result) {
            std::fprintf(stderr, "%s\n", result.Message.c_str());
            return 1;
        }
        std::printf("%d\n", stamp);
        std::fflush(stdout);
    }
}
