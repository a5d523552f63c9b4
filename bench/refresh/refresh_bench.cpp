// RefreshAll of N cities (default 200) against the local weather service answering each
// request after 100 ms. Reports whether all complete, the wall time, and the UI thread's
// longest stall, measured as the largest gap between ticks of a 1 ms probe timer.
#include "window_kit/app_state.h"
#include "window_kit/fonts.h"
#include "app/download/downloads.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "tests/support/test_program.h"
#include "tests/support/weather_service_process.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

using namespace nimbrel;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cityCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int latencyMs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 100;

    test::TestProgram program;
    QFile faults(program.Folder() + QStringLiteral("/faults.json"));
    faults.open(QIODevice::WriteOnly);
    faults.write(QStringLiteral("{\"all\": {\"delay_ms\": %1}}").arg(latencyMs).toUtf8());
    faults.close();
    test::WeatherServiceProcess service({QStringLiteral("--faults"), faults.fileName(),
                                         QStringLiteral("--threads"), QStringLiteral("256")});
    if (service.HostPort().empty()) {
        std::fprintf(stderr, "the weather service did not start\n");
        return 1;
    }

    // W ids of the gazetteer, as many as asked (cities repeat when there are fewer).
    QStringList ids;
    QFile gazetteer(QStringLiteral(NIMBREL_GAZETTEER));
    gazetteer.open(QIODevice::ReadOnly);
    QTextStream in(&gazetteer);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const QStringList fields = line.split('\t');
        if (!line.startsWith('#') && fields.size() > 4)
            ids << fields[4];
    }

    std::vector<std::pair<std::string, std::string>> cities;
    for (int i = 0; i < cityCount; ++i)
        cities.emplace_back("City " + std::to_string(i), ids[i % ids.size()].toStdString());
    InstallFontSubstitutes();
    if (!program.StartWithCitiesOfW(service.HostPort(), cities))
        return 1;

    QElapsedTimer sinceTick;
    qint64 longestStallNs = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longestStallNs = std::max(longestStallNs, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });

    QElapsedTimer wall;
    wall.start();
    Windows().fmMain->Timers->RefreshAll();
    const qint64 startNs = wall.nsecsElapsed();
    sinceTick.start();
    probe.start();
    while (RunningDownloads() > 0 && wall.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    probe.stop();
    const double totalMs = wall.nsecsElapsed() / 1e6;

    int stored = 0;
    for (const auto& city : App().CityInfos)
        stored += !city->XML.empty();
    std::printf("cities %d, latency %d ms: %d stored, all done in %.0f ms; starting the "
                "downloads took %.1f ms; longest UI stall while they ran %.1f ms\n",
                cityCount, latencyMs, stored, totalMs, startNs / 1e6, longestStallNs / 1e6);
    QElapsedTimer saveClock;
    saveClock.start();
    SaveProgramSettings();
    std::printf("one save of the %d cities' data.ini: %.1f ms\n", cityCount,
                saveClock.nsecsElapsed() / 1e6);
    program.Stop();
    return stored == cityCount ? 0 : 1;
}
