// Where the single-instance socket lives, and the temporary files that killed saves leave.

#include "app/desktop/private_runtime_folder.h"
#include "app/desktop/single_instance.h"
#include "app/desktop/stale_saves.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace nimbrel;

namespace {

// A scratch TMPDIR, XDG_RUNTIME_DIR and cache folder for each case, restored afterwards.
class SocketFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_savedTmp = qgetenv("TMPDIR");
        m_hadTmp = qEnvironmentVariableIsSet("TMPDIR");
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        m_hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        m_savedHome = qgetenv("HOME");
        m_savedCache = qgetenv("XDG_CACHE_HOME");
        m_hadCache = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/cache")));
        m_tmp = m_dir.path() + QStringLiteral("/tmp");
        ASSERT_TRUE(QDir().mkpath(m_tmp));
        qputenv("TMPDIR", QFile::encodeName(m_tmp));
        qunsetenv("XDG_RUNTIME_DIR");
    }
    void TearDown() override
    {
        // An empty TMPDIR is no folder for the temporary folders of the tests after this one.
        if (m_hadTmp)
            qputenv("TMPDIR", m_savedTmp);
        else
            qunsetenv("TMPDIR");
        if (m_hadRuntime)
            qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
        qputenv("HOME", m_savedHome);
        if (m_hadCache)
            qputenv("XDG_CACHE_HOME", m_savedCache);
        else
            qunsetenv("XDG_CACHE_HOME");
    }

    // A folder under the scratch folder with the given mode.
    QString Folder(const char* name, mode_t mode)
    {
        const QString path = m_dir.path() + QLatin1Char('/') + QLatin1String(name);
        EXPECT_TRUE(QDir().mkpath(path));
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    }
    QString Fallback() const { return m_tmp + QStringLiteral("/nimbrel-%1").arg(::getuid()); }
    QString HomeFallback() const
    {
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        return m_dir.path() + QStringLiteral("/cache/nimbrel/run-") + QString::fromUtf8(host);
    }

    QTemporaryDir m_dir;
    QString m_tmp;
    QByteArray m_savedTmp;
    QByteArray m_savedRuntime;
    QByteArray m_savedHome;
    QByteArray m_savedCache;
    bool m_hadTmp = false;
    bool m_hadRuntime = false;
    bool m_hadCache = false;
};

mode_t ModeOf(const QString& path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Which folder is chosen: the runtime folder, our own in the temporary folder, our own under
// the home.
enum class Chosen
{
    Runtime,
    Fallback,
    Home
};

struct FolderCase
{
    const char* name;
    std::function<void(SocketFolderTest&, QString& runtime)> arrange;
    Chosen expected;
};

class SocketFolderCases : public SocketFolderTest, public ::testing::WithParamInterface<int>
{
public:
    static const std::vector<FolderCase>& Cases();
    QString MakeFolder(const char* name, mode_t mode) { return Folder(name, mode); }
    QString FallbackPath() const { return Fallback(); }
    QString TmpPath() const { return m_tmp; }
};

void SetRuntime(const QString& path)
{
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path));
}

const std::vector<FolderCase>& SocketFolderCases::Cases()
{
    static const std::vector<FolderCase> cases = {
        {"PrivateRuntimeFolder",
         [](SocketFolderTest& t, QString& runtime) {
             runtime = static_cast<SocketFolderCases&>(t).MakeFolder("run", 0700);
             SetRuntime(runtime);
         },
         Chosen::Runtime},
        {"NoRuntimeFolder", [](SocketFolderTest&, QString&) {}, Chosen::Fallback},
        {"EmptyRuntimeFolder", [](SocketFolderTest&, QString&) { qputenv("XDG_RUNTIME_DIR", ""); },
         Chosen::Fallback},
        {"RuntimeFolderOpenToOthers",
         [](SocketFolderTest& t, QString&) {
             SetRuntime(static_cast<SocketFolderCases&>(t).MakeFolder("run", 0755));
         },
         Chosen::Fallback},
        {"RuntimeFolderWritableByAll",
         [](SocketFolderTest& t, QString&) {
             SetRuntime(static_cast<SocketFolderCases&>(t).MakeFolder("run", 01777));
         },
         Chosen::Fallback},
        {"RuntimeFolderMissing",
         [](SocketFolderTest& t, QString&) {
             SetRuntime(static_cast<SocketFolderCases&>(t).MakeFolder("run", 0700) +
                        QStringLiteral("/gone"));
         },
         Chosen::Fallback},
        {"RuntimeFolderRelative",
         [](SocketFolderTest&, QString&) { qputenv("XDG_RUNTIME_DIR", "run"); }, Chosen::Fallback},
        {"RuntimeFolderIsALink",
         [](SocketFolderTest& t, QString&) {
             auto& c = static_cast<SocketFolderCases&>(t);
             const QString target = c.MakeFolder("run", 0700);
             const QString link = target + QStringLiteral("-link");
             QFile::link(target, link);
             SetRuntime(link);
         },
         Chosen::Fallback},
        {"FallbackMadeByOthersOpen",
         [](SocketFolderTest& t, QString&) {
             const QString fallback = static_cast<SocketFolderCases&>(t).FallbackPath();
             QDir().mkpath(fallback);
             ::chmod(QFile::encodeName(fallback).constData(), 0777);
         },
         Chosen::Home},
        {"FallbackIsALink",
         [](SocketFolderTest& t, QString&) {
             auto& c = static_cast<SocketFolderCases&>(t);
             QFile::link(c.MakeFolder("elsewhere", 0700), c.FallbackPath());
         },
         Chosen::Home},
        {"FallbackIsAFile",
         [](SocketFolderTest& t, QString&) {
             QFile f(static_cast<SocketFolderCases&>(t).FallbackPath());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         Chosen::Home},
        {"FallbackIsAFifo",
         [](SocketFolderTest& t, QString&) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(static_cast<SocketFolderCases&>(t).FallbackPath())
                                    .constData(),
                                0600),
                       0);
         },
         Chosen::Home},

    };
    return cases;
}

} // namespace

TEST_P(SocketFolderCases, ChoosesOnlyAFolderNobodyElseCanEnter)
{
    const FolderCase& c = Cases()[std::size_t(GetParam())];
    SCOPED_TRACE(c.name);
    QString runtime;
    c.arrange(*this, runtime);
    const QString folder = QFile::decodeName(PrivateRuntimeFolder().c_str());
    const QString name = SingleInstance::SocketName(QStringLiteral("NimbrelMutex"));
    QString expected;
    switch (c.expected) {
    case Chosen::Runtime:
        expected = runtime;
        EXPECT_FALSE(QFileInfo::exists(Fallback())) << "the fallback is made only when needed";
        break;
    case Chosen::Fallback:
        expected = Fallback();
        break;
    case Chosen::Home:
        expected = HomeFallback();
        break;
    }
    EXPECT_EQ(folder, expected + QLatin1Char('/'));
    EXPECT_TRUE(QFileInfo(expected).isDir() && !QFileInfo(expected).isSymLink());
    EXPECT_EQ(ModeOf(expected), 0700u) << "closed to others";
    EXPECT_EQ(name, folder + QStringLiteral("NimbrelMutex-%1").arg(::getuid()));
}

INSTANTIATE_TEST_SUITE_P(Folders, SocketFolderCases,
                         ::testing::Range(0, int(SocketFolderCases::Cases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(
                                 SocketFolderCases::Cases()[std::size_t(info.param)].name);
                         });

// Folders of another user are never taken, however their mode reads (needs root to make):
// the lock then lives under the home, and still holds.
TEST_F(SocketFolderTest, FoldersOfAnotherUserAreNotUsed)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "making a folder of another user needs root";
    const QString runtime = Folder("run", 0700);
    ASSERT_EQ(::chown(QFile::encodeName(runtime).constData(), 65534, 65534), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    QDir().mkpath(Fallback());
    ::chmod(QFile::encodeName(Fallback()).constData(), 0700);
    ASSERT_EQ(::chown(QFile::encodeName(Fallback()).constData(), 65534, 65534), 0);
    EXPECT_EQ(QFile::decodeName(PrivateRuntimeFolder().c_str()), HomeFallback() + QLatin1Char('/'));
    const QString name = SingleInstance::SocketName(QStringLiteral("NimbrelMutex"));
    SingleInstance first(name);
    ASSERT_TRUE(first.Claim());
    EXPECT_TRUE(first.HoldsLock());
    SingleInstance second(name);
    EXPECT_FALSE(second.Claim());
}

TEST_F(SocketFolderTest, TheFirstClaimHoldsTheLockAndASecondIsTurnedAway)
{
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Folder("run", 0700)));
    const QString name = SingleInstance::SocketName(QStringLiteral("NimbrelMutex"));
    SingleInstance first(name);
    ASSERT_TRUE(first.Claim());
    EXPECT_TRUE(first.HoldsLock());
    EXPECT_TRUE(QFileInfo::exists(name));
    SingleInstance second(name);
    EXPECT_FALSE(second.Claim());
    EXPECT_FALSE(second.HoldsLock());
}

// Sends bytes to the instance's socket as any client could, ends the sending side and waits
// until the instance has read everything and hung up; returns how often it asked for the
// window meanwhile.
int ShowsAfterSending(SingleInstance& instance, const QString& name, const QByteArray& bytes)
{
    QSignalSpy shows(&instance, &SingleInstance::ShowRequested);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    EXPECT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name);
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::send(fd, bytes.constData(), std::size_t(bytes.size()), MSG_NOSIGNAL),
              ssize_t(bytes.size()));
    ::shutdown(fd, SHUT_WR);
    bool hungUp = false;
    for (QDeadlineTimer deadline(5000); !hungUp && !deadline.hasExpired();) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        char c;
        const ssize_t got = ::recv(fd, &c, 1, 0);
        hungUp = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    ::close(fd);
    EXPECT_TRUE(hungUp) << "the instance kept the connection open";
    return int(shows.count());
}

TEST_F(SocketFolderTest, ASecondStartAsksTheFirstToShowItsWindow)
{
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Folder("run", 0700)));
    const QString name = SingleInstance::SocketName(QStringLiteral("NimbrelMutex"));
    SingleInstance first(name);
    ASSERT_TRUE(first.Claim());
    EXPECT_EQ(ModeOf(name) & 0777, 0600u) << "only the user may connect";
    QSignalSpy shows(&first, &SingleInstance::ShowRequested);
    SingleInstance second(name);
    ASSERT_FALSE(second.Claim());
    EXPECT_TRUE(shows.wait(5000));
    EXPECT_EQ(shows.count(), 1);
}

TEST_F(SocketFolderTest, OnlyTheShowMessageIsUnderstood)
{
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Folder("run", 0700)));
    const QString name = SingleInstance::SocketName(QStringLiteral("NimbrelMutex"));
    SingleInstance first(name);
    ASSERT_TRUE(first.Claim());
    const struct
    {
        const char* what;
        QByteArray bytes;
        int shows;
    } cases[] = {
        {"the message", "WM_USER\n", 1},
        {"twice", "WM_USER\nWM_USER\n", 2},
        {"after another line", "hello\nWM_USER\n", 1},
        {"without its line end", "WM_USER", 0},
        {"with more on its line", "WM_USER please\n", 0},
        {"nothing", "", 0},
        {"after a long line", QByteArray(300, 'x') + "\nWM_USER\n", 0},
        {"after endless bytes without a line end", QByteArray(4000, 'x') + "WM_USER\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShowsAfterSending(first, name, c.bytes), c.shows);
    }
    // The instance still answers afterwards.
    EXPECT_EQ(ShowsAfterSending(first, name, "WM_USER\n"), 1);
}

TEST_F(SocketFolderTest, TheSocketFileGoesWithTheInstanceButNotOneThatReplacedIt)
{
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Folder("run", 0700)));
    const QString name = SingleInstance::SocketName(QStringLiteral("NimbrelMutex"));
    {
        SingleInstance first(name);
        ASSERT_TRUE(first.Claim());
        ASSERT_TRUE(QFileInfo::exists(name));
    }
    EXPECT_FALSE(QFileInfo::exists(name));
    {
        SingleInstance first(name);
        ASSERT_TRUE(first.Claim());
        ASSERT_TRUE(QFile::remove(name));
        QFile other(name);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(QFileInfo::exists(name)) << "a file that is not ours was removed";
}

TEST_F(SocketFolderTest, WithoutAPrivateFolderTheProgramRunsWithoutTheLock)
{
    qunsetenv("XDG_CACHE_HOME");
    qunsetenv("HOME");
    const QString fallback = Fallback();
    QDir().mkpath(fallback);
    ::chmod(QFile::encodeName(fallback).constData(), 0777);
    SingleInstance instance(SingleInstance::SocketName(QStringLiteral("NimbrelMutex")));
    EXPECT_TRUE(instance.Claim());
    EXPECT_FALSE(instance.HoldsLock());
    EXPECT_TRUE(QDir(fallback).isEmpty()) << "nothing is put in a folder others may enter";
}

// Run as a child of the tests below: claims, says which it became on its output, and as the
// first instance holds the lock until its input closes.
TEST(SingleInstanceChild, Claim)
{
    if (!qEnvironmentVariableIsSet("NIMBREL_CLAIM_CHILD"))
        GTEST_SKIP() << "only as a child of the start races";
    SingleInstance instance(SingleInstance::SocketName(QStringLiteral("NimbrelMutex")));
    const bool first = instance.Claim();
    std::printf("\nCLAIM:%s\n", first ? "first" : "second");
    std::fflush(stdout);
    if (first) {
        char c;
        while (::read(STDIN_FILENO, &c, 1) > 0) {
        }
    }
}

namespace {

class StartRace : public SocketFolderTest
{
protected:
    void SetUp() override
    {
        SocketFolderTest::SetUp();
        m_runtime = Folder("run", 0700);
    }

    QProcess* Start()
    {
        auto* child = new QProcess(&m_parent);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NIMBREL_CLAIM_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
        child->setProcessEnvironment(env);
        child->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=SingleInstanceChild.Claim")});
        return child;
    }
    // "first", "second", or empty when the child said nothing in time.
    static QString Claimed(QProcess* child)
    {
        QByteArray out;
        for (QDeadlineTimer deadline(20000); !deadline.hasExpired();) {
            child->waitForReadyRead(100);
            out += child->readAllStandardOutput();
            const qsizetype at = out.indexOf("CLAIM:");
            if (at >= 0 && out.indexOf('\n', at) > at)
                return QString::fromLatin1(out.mid(at + 6, out.indexOf('\n', at) - at - 6));
            if (child->state() == QProcess::NotRunning && !child->bytesAvailable())
                break;
        }
        return {};
    }
    static void End(QProcess* child)
    {
        child->closeWriteChannel();
        EXPECT_TRUE(child->state() == QProcess::NotRunning || child->waitForFinished(10000));
    }
    QString SocketPath() const
    {
        return m_runtime + QStringLiteral("/NimbrelMutex-%1").arg(::getuid());
    }

    QObject m_parent;
    QString m_runtime;
};

} // namespace

// Two starts at the same moment (an autostart and a click): exactly one runs, every time.
TEST_F(StartRace, OfTwoSimultaneousStartsExactlyOneRuns)
{
    for (int pair = 0; pair < 20; ++pair) {
        SCOPED_TRACE(pair);
        QProcess* a = Start();
        QProcess* b = Start();
        const QString claimedA = Claimed(a);
        const QString claimedB = Claimed(b);
        EXPECT_EQ(QStringList({claimedA, claimedB}).count(QStringLiteral("first")), 1)
            << claimedA.toStdString() << " " << claimedB.toStdString();
        EXPECT_EQ(QStringList({claimedA, claimedB}).count(QStringLiteral("second")), 1);
        QProcess* second = claimedA == QStringLiteral("second") ? a : b;
        EXPECT_TRUE(second->state() == QProcess::NotRunning || second->waitForFinished(10000))
            << "the second start did not end";
        End(a);
        End(b);
        delete a;
        delete b;
    }
}

// A stopped first instance keeps its lock: no start takes over while it cannot answer, and
// its socket stays the one it made.
TEST_F(StartRace, AStoppedFirstInstanceIsNotTakenOver)
{
    QProcess* first = Start();
    ASSERT_EQ(Claimed(first), QStringLiteral("first"));
    struct stat before
    {
    };
    ASSERT_EQ(::lstat(QFile::encodeName(SocketPath()).constData(), &before), 0);
    ASSERT_EQ(::kill(pid_t(first->processId()), SIGSTOP), 0);
    for (int start = 0; start < 10; ++start) {
        SCOPED_TRACE(start);
        QProcess* other = Start();
        EXPECT_EQ(Claimed(other), QStringLiteral("second"));
        EXPECT_TRUE(other->state() == QProcess::NotRunning || other->waitForFinished(10000));
        delete other;
    }
    struct stat after
    {
    };
    ASSERT_EQ(::lstat(QFile::encodeName(SocketPath()).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the socket was replaced";
    ::kill(pid_t(first->processId()), SIGCONT);
    End(first);
    // Its lock went with it: the next start runs.
    QProcess* next = Start();
    EXPECT_EQ(Claimed(next), QStringLiteral("first"));
    End(next);
}

TEST(StaleSaveFiles, OnlyTheTemporaryFilesOfTheSavedFileGo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.path() + QStringLiteral("/");
    auto write = [&](const QString& name) {
        QFile f(base + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Settings]\r\n");
    };
    const QStringList stale = {QStringLiteral("data.ini.tmp-a1B2c3"),
                               QStringLiteral("data.ini.tmp-ZZZZZZ")};
    const QStringList kept = {QStringLiteral("data.ini"), QStringLiteral("data.ini.tmp-abc"),
                              QStringLiteral("data.ini.tmp-abcdefg"),
                              QStringLiteral("other.ini.tmp-a1B2c3"), QStringLiteral("Error.log")};
    for (const QString& name : stale + kept)
        write(name);
    // Files of killed saves are old; one written a moment ago may be a save under way.
    for (const QString& name : stale + kept) {
        const timespec times[2] = {{std::time(nullptr) - 120, 0}, {std::time(nullptr) - 120, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(base + name).constData(), times, 0), 0);
    }
    write(QStringLiteral("data.ini.tmp-NEW123"));
    // A link and a folder that carry the name are not ours to remove.
    write(QStringLiteral("target"));
    ASSERT_TRUE(
        QFile::link(base + QStringLiteral("target"), base + QStringLiteral("data.ini.tmp-LINK00")));
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("data.ini.tmp-DIR000")));

    EXPECT_EQ(RemoveStaleSaveFiles((base + QStringLiteral("data.ini")).toStdString()), 2);
    for (const QString& name : stale)
        EXPECT_FALSE(QFileInfo::exists(base + name)) << name.toStdString();
    for (const QString& name :
         kept + QStringList{QStringLiteral("target"), QStringLiteral("data.ini.tmp-DIR000"),
                            QStringLiteral("data.ini.tmp-NEW123")})
        EXPECT_TRUE(QFileInfo::exists(base + name)) << name.toStdString();
    EXPECT_TRUE(QFileInfo(base + QStringLiteral("data.ini.tmp-LINK00")).isSymLink());
}
