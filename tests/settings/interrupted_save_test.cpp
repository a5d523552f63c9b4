#include "cities/settings/settings_file.h"
#include "tests/settings/sample_settings.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace nimbrel {
namespace {

constexpr std::size_t kCities = 50;
constexpr std::size_t kDaily = 20000;
constexpr std::size_t kHourly = 10000;

std::string ExpectedFile(int stamp)
{
    Settings settings;
    CityList cities;
    CityList cityInfos;
    testing::FillSampleSettings(stamp, kCities, kDaily, kHourly, settings, cities, cityInfos);
    return WriteSettings(LocaleFacts{}, settings, cities, cityInfos).Serialize();
}

// Starts the save loop with its output on a pipe; returns its pid and the pipe's read end.
pid_t StartSaveLoop(const std::string& path, int firstStamp, int& output)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::string program = NIMBREL_SAVE_LOOP;
    std::string stamp = std::to_string(firstStamp);
    std::string file = path;
    char* argv[] = {program.data(), file.data(), stamp.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    output = fds[0];
    return pid;
}

// The first stamp the loop reports as saved; -1 when it ended without one.
int FirstSavedStamp(int output)
{
    std::string line;
    char c;
    while (::read(output, &c, 1) == 1) {
        if (c == '\n')
            return std::stoi(line);
        line += c;
    }
    return -1;
}

TEST(InterruptedSaveTest, DataIniIsAlwaysTheOldOrACompleteNewFile)
{
    test::TempFolder folder;
    const std::string path = folder.File("data.ini");
    {
        Settings settings;
        CityList cities;
        CityList cityInfos;
        testing::FillSampleSettings(0, kCities, kDaily, kHourly, settings, cities, cityInfos);
        ASSERT_TRUE(SaveSettings(path, LocaleFacts{}, settings, cities, cityInfos));
    }
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    // Up to 25 kills, but no more than about two seconds once five are done (sanitizer
    // builds are slow); this bounds the test's length and asserts nothing about time.
    const auto start = std::chrono::steady_clock::now();
    const auto budget = std::chrono::seconds(2);
    int nextStamp = 1;
    for (int run = 0; run < 25 && (run < 5 || std::chrono::steady_clock::now() - start < budget);
         ++run) {
        int output = -1;
        const pid_t pid = StartSaveLoop(path, nextStamp, output);
        ASSERT_GT(pid, 0);
        const int firstSaved = FirstSavedStamp(output);
        // Kill somewhere within the next few saves, mostly in the middle of one.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 15000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(output);
        ASSERT_GE(firstSaved, nextStamp) << "the save loop failed before its first save";

        const std::string bytes = test::ReadBytes(path);
        IniFile ini;
        ini.Parse(bytes);
        const int stamp = ini.ReadInteger("Settings", "LastCity", -1);
        ASSERT_GE(stamp, firstSaved) << "run " << run;
        ASSERT_TRUE(bytes == ExpectedFile(stamp)) << "run " << run << ": data.ini is no "
                                                  << "complete file of stamp " << stamp;
        nextStamp = stamp + 1;
    }

    // Temporary files of killed saves show that kills did land mid-save.
    int leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        leftovers += entry.path().filename() != "data.ini";
    RecordProperty("interrupted_saves", leftovers);
}

} // namespace
} // namespace nimbrel
