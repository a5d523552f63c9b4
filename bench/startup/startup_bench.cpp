// Measures the time from starting nimbrel to its tray icon being on the screen: the
// icon's navy frame is looked for in the tray's corner of the root window every
// millisecond or so. Prints each run and the median.
#include "tests/support/x_session.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace nimbrel::test;

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    XSession session;
    if (!session.Ok()) {
        std::fprintf(stderr, "Xvfb with trayer did not start\n");
        return 1;
    }
    session.UseForThisProcess();
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect corner(screen->geometry().width() - 128, screen->geometry().height() - 40, 128, 40);

    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const QString folder = XSession::MakeProgramFolder(session.TempDir(), NIMBREL_PROGRAM_DIR);
        QFile ini(folder + QStringLiteral("data.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[Settings]\r\nFirstRun=0\r\n");
        ini.close();
        QElapsedTimer clock;
        clock.start();
        QProcess* program = session.StartProgram(folder);
        bool seen = false;
        while (clock.elapsed() < 10000 && !seen) {
            const QImage shot =
                screen->grabWindow(0, corner.x(), corner.y(), corner.width(), corner.height())
                    .toImage()
                    .convertToFormat(QImage::Format_RGB32);
            seen = FindTrayIcon(shot).has_value();
        }
        const double ms = clock.nsecsElapsed() / 1e6;
        session.StopProgram(program);
        if (!seen) {
            std::fprintf(stderr, "run %d: no tray icon within 10 s\n", i + 1);
            return 1;
        }
        std::printf("run %2d: %.1f ms\n", i + 1, ms);
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("start to tray icon: median %.1f ms, min %.1f ms, max %.1f ms (%d runs)\n",
                times[times.size() / 2], times.front(), times.back(), runs);
    return 0;
}
