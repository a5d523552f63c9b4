// What warnings cost the program: N forecast cities (default 50) against the local weather
// service's demo answers. A refresh round with warnings off, then one with them on; for each,
// the requests the program made, the time until all answered, and the resident memory
// (VmRSS of this process, which is the program with its windows) after the round.
#include "window_kit/app_state.h"
#include "window_kit/fonts.h"
#include "app/download/downloads.h"
#include "app/main_form.h"
#include "app/warning_watch.h"
#include "app/windows.h"
#include "tests/support/test_program.h"
#include "tests/support/weather_service_process.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <cstdio>

using namespace nimbrel;

namespace {

long ResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

int Count(const QString& log, const char* what)
{
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return 0; // nothing asked yet
    return static_cast<int>(f.readAll().count(what));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cityCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;

    test::TestProgram program;
    const QString log = program.Folder() + QStringLiteral("/service.log");
    test::WeatherServiceProcess service({QStringLiteral("--log"), log});
    if (service.HostPort().empty()) {
        std::fprintf(stderr, "the weather service did not start\n");
        return 1;
    }
    QStringList ids;
    QFile gazetteer(QStringLiteral(NIMBREL_GAZETTEER));
    gazetteer.open(QIODevice::ReadOnly);
    QTextStream in(&gazetteer);
    while (!in.atEnd()) {
        const QStringList fields = in.readLine().split('\t');
        if (!fields.first().startsWith('#') && fields.size() > 4)
            ids << fields[4];
    }
    std::vector<std::pair<std::string, std::string>> cities;
    for (int i = 0; i < cityCount; ++i)
        cities.emplace_back("City " + std::to_string(i), ids[i % ids.size()].toStdString());
    InstallFontSubstitutes();

    int failures = 0;
    for (const bool warnings : {false, true}) {
        program.WantWarnings = warnings;
        if (!program.StartWithCitiesOfW(service.HostPort(), cities))
            return 1;
        TWarningWatch* watch = Windows().fmMain->Warnings;
        // The start asks once by itself; the round measured is the next one.
        test::RunEventsUntil([watch] { return watch->Running() == 0; }, 60000);
        const int before = Count(log, "/nimbrel/warnings");
        QElapsedTimer wall;
        wall.start();
        Windows().fmMain->Timers->RefreshAll();
        while ((RunningDownloads() > 0 || watch->Running() > 0) && wall.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const double ms = wall.nsecsElapsed() / 1e6;
        test::WaitForDownloads();
        int shown = 0;
        for (const auto& city : App().CityInfos)
            shown += !watch->For(city.get()).empty();
        const int asked = Count(log, "/nimbrel/warnings") - before;
        std::printf("warnings %s, %d cities: round done in %.0f ms, %d warnings requests, "
                    "%d cities with warnings, resident memory %ld kB\n",
                    warnings ? "on " : "off", cityCount, ms, asked, shown, ResidentKb());
        if (warnings && asked != cityCount)
            ++failures;
        program.Stop();
    }
    return failures ? 1 : 0;
}
