// Where the single-instance socket lives, and the temporary files that killed saves leave.

#include "app/desktop/single_instance.h"
#include "app/desktop/stale_saves.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace nimbrel;

namespace {

// A scratch TMPDIR and XDG_RUNTIME_DIR for each case, restored afterwards.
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

    QTemporaryDir m_dir;
    QString m_tmp;
    QByteArray m_savedTmp;
    QByteArray m_savedRuntime;
    bool m_hadTmp = false;
    bool m_hadRuntime = false;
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

// Which folder is chosen: the runtime folder, our own fallback, or none.
enum class Chosen
{
    Runtime,
    Fallback,
    None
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
         Chosen::None},
        {"FallbackIsALink",
         [](SocketFolderTest& t, QString&) {
             auto& c = static_cast<SocketFolderCases&>(t);
             QFile::link(c.MakeFolder("elsewhere", 0700), c.FallbackPath());
         },
         Chosen::None},
        {"FallbackIsAFile",
         [](SocketFolderTest& t, QString&) {
             QFile f(static_cast<SocketFolderCases&>(t).FallbackPath());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         Chosen::None},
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
    const QString folder = SingleInstance::SocketFolder();
    const QString name = SingleInstance::SocketName(QStringLiteral("NimbrelMutex"));
    switch (c.expected) {
    case Chosen::Runtime:
        EXPECT_EQ(folder, runtime);
        EXPECT_FALSE(QFileInfo::exists(Fallback())) << "the fallback is made only when needed";
        break;
    case Chosen::Fallback:
        EXPECT_EQ(folder, Fallback());
        EXPECT_EQ(ModeOf(Fallback()), 0700u);
        EXPECT_TRUE(QFileInfo(Fallback()).isDir());
        break;
    case Chosen::None:
        EXPECT_TRUE(folder.isEmpty()) << folder.toStdString();
        EXPECT_TRUE(name.isEmpty());
        return;
    }
    EXPECT_EQ(name, folder + QStringLiteral("/NimbrelMutex-%1").arg(::getuid()));
}

INSTANTIATE_TEST_SUITE_P(Folders, SocketFolderCases,
                         ::testing::Range(0, int(SocketFolderCases::Cases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(
                                 SocketFolderCases::Cases()[std::size_t(info.param)].name);
                         });

// Folders of another user are never taken, however their mode reads (needs root to make).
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
    EXPECT_TRUE(SingleInstance::SocketFolder().isEmpty());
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
    const QString fallback = Fallback();
    QDir().mkpath(fallback);
    ::chmod(QFile::encodeName(fallback).constData(), 0777);
    SingleInstance instance(SingleInstance::SocketName(QStringLiteral("NimbrelMutex")));
    EXPECT_TRUE(instance.Claim());
    EXPECT_FALSE(instance.HoldsLock());
    EXPECT_TRUE(QDir(fallback).isEmpty()) << "nothing is put in a folder others may enter";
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
    // A link and a folder that carry the name are not ours to remove.
    write(QStringLiteral("target"));
    ASSERT_TRUE(
        QFile::link(base + QStringLiteral("target"), base + QStringLiteral("data.ini.tmp-LINK00")));
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("data.ini.tmp-DIR000")));

    EXPECT_EQ(RemoveStaleSaveFiles((base + QStringLiteral("data.ini")).toStdString()), 2);
    for (const QString& name : stale)
        EXPECT_FALSE(QFileInfo::exists(base + name)) << name.toStdString();
    for (const QString& name :
         kept + QStringList{QStringLiteral("target"), QStringLiteral("data.ini.tmp-DIR000")})
        EXPECT_TRUE(QFileInfo::exists(base + name)) << name.toStdString();
    EXPECT_TRUE(QFileInfo(base + QStringLiteral("data.ini.tmp-LINK00")).isSymLink());
}
