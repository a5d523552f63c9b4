// Starts nimbrel on a private Xvfb with trayer, waits until its tray icon shows, moves the
// pointer far from the icon and counts the program's context switches (each one a wake-up
// of one of its threads) over the given number of seconds, with the forecast window hidden.
#include "tests/support/x_session.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <cstdio>

using namespace nimbrel::test;

namespace {
// Voluntary plus involuntary context switches of one thread.
long long ThreadSwitches(const QString& statusPath)
{
    QFile status(statusPath);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    long long total = 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.contains("ctxt_switches:"))
            total += line.split(':').last().trimmed().toLongLong();
    return total;
}

long long AllThreadsSwitches(qint64 pid)
{
    long long total = 0;
    const QString taskDir = QStringLiteral("/proc/%1/task").arg(pid);
    QProcess ls;
    ls.start(QStringLiteral("ls"), {taskDir});
    ls.waitForFinished();
    for (const QByteArray& tid : ls.readAllStandardOutput().split('\n')) {
        if (tid.isEmpty())
            continue;
        total +=
            ThreadSwitches(taskDir + '/' + QString::fromLatin1(tid) + QStringLiteral("/status"));
    }
    return total;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    XSession session;
    if (!session.Ok()) {
        std::fprintf(stderr, "Xvfb with trayer did not start\n");
        return 1;
    }
    const QString folder = XSession::MakeProgramFolder(session.TempDir(), NIMBREL_PROGRAM_DIR);
    QFile ini(folder + QStringLiteral("data.ini"));
    if (ini.open(QIODevice::WriteOnly))
        ini.write("[Settings]\r\nFirstRun=0\r\n");
    ini.close();
    QProcess* program = session.StartProgram(folder);
    if (!XSession::WaitFor([&] { return FindTrayIcon(session.Screenshot()).has_value(); }, 10000)) {
        std::fprintf(stderr, "no tray icon\n");
        return 1;
    }
    session.MovePointer(QPoint(10, 10));
    QThread::sleep(2); // let the start settle
    const qint64 pid = program->processId();
    const long long before = AllThreadsSwitches(pid);
    const QString mainThread = QStringLiteral("/proc/%1/task/%1/status").arg(pid);
    const long long mainBefore = ThreadSwitches(mainThread);
    QThread::sleep(static_cast<unsigned long>(seconds));
    const long long after = AllThreadsSwitches(pid);
    const long long mainAfter = ThreadSwitches(mainThread);
    std::printf("idle for %d s with the window hidden: %lld wake-ups of all threads "
                "(%.1f per minute), %lld of the UI thread (%.1f per minute)\n",
                seconds, after - before, (after - before) * 60.0 / seconds, mainAfter - mainBefore,
                (mainAfter - mainBefore) * 60.0 / seconds);

    // For comparison: the window shown by a click, its hide timer ticking every second.
    const auto icon = FindTrayIcon(session.Screenshot());
    if (icon) {
        session.MovePointer(icon->center());
        session.Click(1);
        session.MovePointer(QPoint(10, 10));
        QThread::sleep(2);
        const long long shownBefore = AllThreadsSwitches(pid);
        QThread::sleep(10);
        std::printf("with the window shown: %.1f wake-ups per minute\n",
                    (AllThreadsSwitches(pid) - shownBefore) * 6.0);
    }
    session.StopProgram(program);
    return 0;
}
