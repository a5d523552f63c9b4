// Measures the time from starting a tray program to its icon being on the screen (the icon's
// navy frame is looked for in the tray's corner of the root window every millisecond or so)
// and its resident memory a second later. Three programs take turns in one run: nimbrel from
// its build folder, nimbrel from the unpacked Debian package with its folders read-only (the
// XDG folders in a temporary home), and a bare Qt tray program. Prints each run and the
// medians, and the ratios to the bare program.
//
// bench_startup [runs]   (the package is made with cpack when the build has none yet)
#include "tests/support/x_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace nimbrel::test;

namespace {

struct Mode
{
    const char* Name;
    std::function<QString()> PrepareFolder; // the folder holding the executable "nimbrel"
    QStringList Env;
    std::vector<double> Times;
    std::vector<double> Rss;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// VmRSS of a process in MB, 0 when unreadable.
double ResidentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

void WriteIni(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile ini(path);
    if (ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ini.write("[Settings]\r\nFirstRun=0\r\n");
}

// The newest package of the build, made first when there is none.
QString PackageFile()
{
    QDir dir(QStringLiteral(NIMBREL_PACKAGE_DIR));
    auto newest = [&] {
        const QFileInfoList debs =
            dir.entryInfoList({QStringLiteral("nimbrel_*.deb")}, QDir::Files, QDir::Time);
        return debs.isEmpty() ? QString() : debs.first().absoluteFilePath();
    };
    if (newest().isEmpty())
        QProcess::execute(QStringLiteral(NIMBREL_CPACK),
                          {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"),
                           dir.path(), QStringLiteral("--config"),
                           QStringLiteral(NIMBREL_CPACK_CONFIG)});
    return newest();
}

} // namespace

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

    const QString deb = PackageFile();
    QTemporaryDir installed;
    const QString root = installed.path() + QStringLiteral("/root");
    const QString home = installed.path() + QStringLiteral("/home");
    if (deb.isEmpty() ||
        QProcess::execute(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, root}) != 0 ||
        QProcess::execute(QStringLiteral("chmod"),
                          {QStringLiteral("-R"), QStringLiteral("a-w"), root}) != 0) {
        std::fprintf(stderr, "no package to unpack in %s\n", NIMBREL_PACKAGE_DIR);
        return 1;
    }

    std::vector<Mode> modes = {
        {"build folder",
         [&] {
             const QString folder =
                 XSession::MakeProgramFolder(session.TempDir(), NIMBREL_PROGRAM_DIR);
             WriteIni(folder + QStringLiteral("data.ini"));
             return folder;
         },
         {},
         {},
         {}},
        {"installed",
         [&] {
             QDir(home).removeRecursively();
             WriteIni(home + QStringLiteral("/config/nimbrel/data.ini"));
             return root + QStringLiteral("/usr/bin");
         },
         {QStringLiteral("HOME=") + home, QStringLiteral("XDG_CONFIG_HOME=") + home + "/config",
          QStringLiteral("XDG_STATE_HOME=") + home + "/state",
          QStringLiteral("XDG_DATA_HOME=") + home + "/data"},
         {},
         {}},
        {"bare Qt tray", [] { return QStringLiteral(NIMBREL_BARE_TRAY_DIR); }, {}, {}, {}},
    };

    for (int i = 0; i < runs; ++i) {
        for (Mode& mode : modes) {
            const QString folder = mode.PrepareFolder();
            QElapsedTimer clock;
            clock.start();
            QProcess* program = session.StartProgram(folder, mode.Env);
            bool seen = false;
            while (clock.elapsed() < 10000 && !seen) {
                const QImage shot =
                    screen->grabWindow(0, corner.x(), corner.y(), corner.width(), corner.height())
                        .toImage()
                        .convertToFormat(QImage::Format_RGB32);
                seen = FindTrayIcon(shot).has_value();
            }
            const double ms = clock.nsecsElapsed() / 1e6;
            XSession::WaitFor([] { return false; }, 1000);
            const double rss = ResidentMb(program->processId());
            session.StopProgram(program);
            if (!seen) {
                std::fprintf(stderr, "%s, run %d: no tray icon within 10 s\n", mode.Name, i + 1);
                session.Run(QStringLiteral("chmod"),
                            {QStringLiteral("-R"), QStringLiteral("u+w"), root});
                return 1;
            }
            std::printf("run %2d %-13s %7.1f ms %6.1f MB\n", i + 1, mode.Name, ms, rss);
            mode.Times.push_back(ms);
            mode.Rss.push_back(rss);
        }
    }
    session.Run(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("u+w"), root});

    const Mode& bare = modes.back();
    std::printf("\nstart to tray icon and resident memory 1 s later, medians of %d runs:\n", runs);
    for (const Mode& mode : modes)
        std::printf("  %-13s %7.1f ms (%.2fx)  %6.1f MB (%.2fx)\n", mode.Name, Median(mode.Times),
                    Median(mode.Times) / Median(bare.Times), Median(mode.Rss),
                    Median(mode.Rss) / Median(bare.Rss));
    return 0;
}
