// Measures, against a bare Qt tray program in the same run: the time from starting a tray
// program to its icon being on the screen (the icon's navy frame is looked for in the tray's
// corner of the root window every millisecond or so), its resident memory 5 s after the start,
// and the resident memory summed over it and every process it started (the weather service,
// the HTTP helper) 70 s after the start, when the start-up refresh is long over. Three programs
// take turns in each run: nimbrel from its build folder, nimbrel from the unpacked Debian
// package with its folders read-only (the XDG folders in a temporary home), and the bare
// program, all in one environment. Nimbrel has one city and refreshes on start: its weather
// service is started by that refresh, the forecast comes through the HTTP helper and is saved
// before the memory is read (the service gives its demo weather, as the machine may have no
// internet; the program's side is the same). Then nimbrel from the build folder runs `rounds`
// refresh rounds of one minute each (RefreshPeriod=1, the service's quiet time shortened to
// 20 s as its minute is to a half-hour period) and the whole tree is read between two rounds.
// Prints the load average before and after, each run, the medians (and the icon's fastest and
// slowest start), the ratios to the bare program, and where the installed program's resident
// memory at 5 s goes beyond the bare program's, per mapped file.
//
// bench_startup [runs [rounds [build-only]]]   (defaults 3 and 6; the package is made with
// cpack when the build has none yet; "build-only" leaves the installed program out, for a
// build folder that has not built everything the package needs)
#include "tests/support/x_session.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

using namespace nimbrel::test;

namespace {

// When the memory is read, from the start: the main process, and the whole process tree at rest.
constexpr int kEarlyMs = 5000;
constexpr int kRestMs = 70000;

// Resident memory per mapped file in MB, by file name without its version suffix
// ("libQt6Core.so"); anonymous mappings as "[anon]", the heap as "[heap]".
using Mappings = std::map<QString, double>;

struct Mode
{
    const char* Name;
    std::function<QString()> PrepareFolder; // the folder holding the executable "nimbrel"
    QStringList Env;
    std::function<QString()> DataIni; // where the forecast is saved; none for the bare program
    std::vector<double> Times = {};
    std::vector<double> Rss = {};
    std::vector<double> TreeRss = {};
    std::vector<Mappings> PerMapping = {};
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The machine's load average over 1, 5 and 15 minutes: times on a shared machine are only
// as good as it was quiet.
QByteArray LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() < 3 ? QByteArray("unknown") : fields[0] + ' ' + fields[1] + ' ' + fields[2];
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

// VmRSS summed over `pid` and every living process below it, in MB.
double TreeResidentMb(qint64 pid)
{
    std::map<qint64, std::vector<qint64>> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 child = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // After the command's closing parenthesis: state, then the parent.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[0] != "Z")
            children[fields[1].toLongLong()].push_back(child);
    }
    double sum = 0;
    std::vector<qint64> todo = {pid};
    while (!todo.empty()) {
        const qint64 next = todo.back();
        todo.pop_back();
        sum += ResidentMb(next);
        for (qint64 child : children[next])
            todo.push_back(child);
    }
    return sum;
}

Mappings ResidentPerMapping(qint64 pid)
{
    Mappings result;
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return result;
    QString name;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        if (line.startsWith("Rss:")) {
            result[name] += line.mid(4).trimmed().split(' ').first().toDouble() / 1024.0;
            continue;
        }
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A mapping's header: address range, permissions, offset, device, inode[, path].
        if (fields.size() < 5 || !fields[0].contains('-') || fields[1].size() != 4)
            continue;
        if (fields.size() < 6) {
            name = QStringLiteral("[anon]");
            continue;
        }
        name = QFileInfo(QString::fromLocal8Bit(fields[5])).fileName();
        if (fields[5].startsWith('['))
            name = QString::fromLocal8Bit(fields[5]);
        if (const qsizetype so = name.indexOf(QStringLiteral(".so.")); so > 0)
            name.truncate(so + 3);
    }
    return result;
}

// One city that refreshes on start, as a person's program has after the first run.
void WriteIni(const QString& path, int refreshMinutes = 30)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile ini(path);
    if (ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ini.write("[Settings]\r\nFirstRun=0\r\nRefreshOnStart=1\r\nLastSite=1\r\nRefreshPeriod=" +
                  QByteArray::number(refreshMinutes) + "\r\n"
                  "LastCity=0\r\n[CityInfos]\r\nCount=1\r\n[CityInfo0]\r\n"
                  "City=New York\r\nBoundary=NY\r\nLink=USNY0017\r\nSite=W\r\n");
}

bool HoldsForecast(const QString& dataIni)
{
    QFile ini(dataIni);
    return ini.open(QIODevice::ReadOnly) && ini.readAll().contains("XML=<");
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
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int rounds = argc > 2 ? std::max(0, std::atoi(argv[2])) : 6;
    const bool buildOnly = argc > 3 && std::strcmp(argv[3], "build-only") == 0;
    XSession session;
    if (!session.Ok()) {
        std::fprintf(stderr, "Xvfb with trayer did not start\n");
        return 1;
    }
    session.UseForThisProcess();
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect corner(screen->geometry().width() - 128, screen->geometry().height() - 40, 128, 40);

    const QString deb = buildOnly ? QString() : PackageFile();
    QTemporaryDir installed;
    const QString root = installed.path() + QStringLiteral("/root");
    const QString home = installed.path() + QStringLiteral("/home");
    if (!buildOnly && (deb.isEmpty() ||
        QProcess::execute(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, root}) != 0 ||
        QProcess::execute(QStringLiteral("chmod"),
                          {QStringLiteral("-R"), QStringLiteral("a-w"), root}) != 0)) {
        std::fprintf(stderr, "no package to unpack in %s\n", NIMBREL_PACKAGE_DIR);
        return 1;
    }

    // The same environment for every program.
    const QStringList env = {QStringLiteral("HOME=") + home,
                             QStringLiteral("XDG_CONFIG_HOME=") + home + "/config",
                             QStringLiteral("XDG_STATE_HOME=") + home + "/state",
                             QStringLiteral("XDG_DATA_HOME=") + home + "/data",
                             QStringLiteral("NIMBREL_WEATHER_SOURCE=demo")};
    QString buildFolder;
    std::vector<Mode> modes = {
        {"build folder",
         [&] {
             QDir(home).removeRecursively();
             buildFolder = XSession::MakeProgramFolder(session.TempDir(), NIMBREL_PROGRAM_DIR);
             QFile::link(QStringLiteral(NIMBREL_WEATHER_SERVICE),
                         buildFolder + QStringLiteral("nimbrel-weather-service"));
             WriteIni(buildFolder + QStringLiteral("data.ini"));
             return buildFolder;
         },
         env, [&] { return buildFolder + QStringLiteral("data.ini"); }},
        {"installed",
         [&] {
             QDir(home).removeRecursively();
             WriteIni(home + QStringLiteral("/config/nimbrel/data.ini"));
             return root + QStringLiteral("/usr/bin");
         },
         env, [&] { return home + QStringLiteral("/config/nimbrel/data.ini"); }},
        {"bare Qt tray",
         [&] {
             QDir(home).removeRecursively();
             return QStringLiteral(NIMBREL_BARE_TRAY_DIR);
         },
         env, nullptr},
    };

    if (buildOnly)
        modes.erase(modes.begin() + 1);
    std::printf("%s, load average %s\n",
                qPrintable(QDateTime::currentDateTime().toString(Qt::ISODate)),
                LoadAverage().constData());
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
            XSession::WaitFor([&] { return clock.elapsed() >= kEarlyMs; }, kEarlyMs + 1000);
            const double rss = ResidentMb(program->processId());
            const Mappings mappings = ResidentPerMapping(program->processId());
            XSession::WaitFor([&] { return clock.elapsed() >= kRestMs; }, kRestMs + 1000);
            const double tree = TreeResidentMb(program->processId());
            const bool forecast = !mode.DataIni || HoldsForecast(mode.DataIni());
            session.StopProgram(program);
            if (!seen || !forecast) {
                std::fprintf(stderr, "%s, run %d: %s\n", mode.Name, i + 1,
                             seen ? "no forecast shown when the memory was read"
                                  : "no tray icon within 10 s");
                session.Run(QStringLiteral("chmod"),
                            {QStringLiteral("-R"), QStringLiteral("u+w"), root});
                return 1;
            }
            std::printf("run %2d %-13s %7.1f ms %6.1f MB at 5 s %6.1f MB tree at 70 s\n", i + 1,
                        mode.Name, ms, rss, tree);
            std::fflush(stdout);
            mode.Times.push_back(ms);
            mode.Rss.push_back(rss);
            mode.TreeRss.push_back(tree);
            mode.PerMapping.push_back(mappings);
        }
    }
    session.Run(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("u+w"), root});

    const Mode& bare = modes.back();
    std::printf("\nload average %s\nmedians of %d runs (ratio to the bare program):\n"
                "  %-13s %18s %17s %18s %18s\n",
                LoadAverage().constData(), runs, "", "icon on screen", "icon min-max",
                "main RSS at 5 s", "tree RSS at 70 s");
    for (const Mode& mode : modes)
        std::printf("  %-13s %8.1f ms (%.2fx) %7.1f-%.1f ms %8.1f MB (%.2fx) %8.1f MB (%.2fx)\n",
                    mode.Name, Median(mode.Times), Median(mode.Times) / Median(bare.Times),
                    *std::min_element(mode.Times.begin(), mode.Times.end()),
                    *std::max_element(mode.Times.begin(), mode.Times.end()), Median(mode.Rss),
                    Median(mode.Rss) / Median(bare.Rss), Median(mode.TreeRss),
                    Median(mode.TreeRss) / Median(bare.TreeRss));
    std::fflush(stdout);

    // Refresh rounds: the whole tree between two of them, after `rounds` of them.
    if (rounds > 0) {
        QDir(home).removeRecursively();
        const QString folder =
            XSession::MakeProgramFolder(session.TempDir(), NIMBREL_PROGRAM_DIR);
        QFile::link(QStringLiteral(NIMBREL_WEATHER_SERVICE),
                    folder + QStringLiteral("nimbrel-weather-service"));
        WriteIni(folder + QStringLiteral("data.ini"), 1);
        QStringList roundEnv = env;
        roundEnv << QStringLiteral("NIMBREL_WEATHER_SERVICE_ARGS=--idle-exit 20");
        QElapsedTimer clock;
        clock.start();
        QProcess* program = session.StartProgram(folder, roundEnv);
        // Each round starts a minute after the one before; 45 s into the last one the service
        // has ended after its quiet time.
        const qint64 readAt = rounds * 60000LL + 45000;
        XSession::WaitFor([&] { return clock.elapsed() >= readAt; }, static_cast<int>(readAt) + 5000);
        const double tree = TreeResidentMb(program->processId());
        const double main = ResidentMb(program->processId());
        session.StopProgram(program);
        std::printf("\nafter %d refresh rounds of a minute, between two: tree %.1f MB (%.2fx the "
                    "bare program's at 70 s), main process %.1f MB; load average %s\n",
                    rounds, tree, tree / Median(bare.TreeRss), main, LoadAverage().constData());
    }

    if (buildOnly)
        return 0;
    // Per mapped file, the medians of each program, largest difference between the installed
    // program and the bare one first; files that differ by less than 0.05 MB in both nimbrel
    // modes are summed in one line.
    std::map<QString, std::vector<double>> medians; // per file, one median per mode
    for (const Mode& mode : modes)
        for (const Mappings& run : mode.PerMapping)
            for (const auto& [name, mb] : run)
                medians[name];
    for (auto& [name, values] : medians)
        for (const Mode& mode : modes) {
            std::vector<double> perRun;
            for (const Mappings& run : mode.PerMapping) {
                const auto it = run.find(name);
                perRun.push_back(it == run.end() ? 0 : it->second);
            }
            values.push_back(Median(perRun));
        }
    std::vector<std::pair<QString, std::vector<double>>> rows(medians.begin(), medians.end());
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return a.second[1] - a.second[2] > b.second[1] - b.second[2];
    });
    std::printf("\nresident MB per mapped file (medians):\n  %-30s %8s %8s %8s  %s\n", "", "build",
                "install", "bare", "install-bare");
    std::vector<double> rest(modes.size(), 0.0);
    for (const auto& [name, values] : rows) {
        if (std::abs(values[0] - values[2]) < 0.05 && std::abs(values[1] - values[2]) < 0.05) {
            for (std::size_t m = 0; m < values.size(); ++m)
                rest[m] += values[m];
            continue;
        }
        std::printf("  %-30s %8.2f %8.2f %8.2f  %+6.2f\n", qPrintable(name), values[0], values[1],
                    values[2], values[1] - values[2]);
    }
    std::printf("  %-30s %8.2f %8.2f %8.2f  %+6.2f\n", "(the rest)", rest[0], rest[1], rest[2],
                rest[1] - rest[2]);
    return 0;
}
