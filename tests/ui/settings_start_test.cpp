// A start with a data.ini that cannot be read, a program folder where nothing can be saved,
// and hand-edited values the timers and fonts must not take as they are.
#include "window_kit/app_state.h"
#include "window_kit/message_box.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "tests/support/test_program.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace nimbrel;
using namespace nimbrel::test;

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the events already due (zero timers and queued calls), without waiting for more.
void RunPendingEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Gives the folder the mode; and as file permissions only hold for a user other than root,
// a test running as root does the program's part as "nobody".
class OtherUser
{
public:
    OtherUser(const QString& folder, mode_t mode)
    {
        ::chmod(folder.toLocal8Bit().constData(), mode);
        if (::geteuid() == 0)
            m_switched = ::seteuid(65534) == 0;
    }
    ~OtherUser()
    {
        if (m_switched)
            m_switched = ::seteuid(0) != 0;
    }

private:
    bool m_switched = false;
};

// What the program writes on stderr while it lives.
class StderrCapture
{
public:
    explicit StderrCapture(const QString& file) : m_file(file)
    {
        std::fflush(stderr);
        m_saved = ::dup(2);
        const int fd = ::open(file.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrCapture() { Stop(); }
    QByteArray Stop()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, 2);
            ::close(m_saved);
            m_saved = -1;
        }
        return ReadAll(m_file);
    }

private:
    QString m_file;
    int m_saved = -1;
};

class SettingsAtStartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetMessageBoxAnswerForTests([this](const ShownMessage& shown) {
            m_boxes.push_back(shown.text);
            return QMessageBox::Ok;
        });
    }

    void TearDown() override
    {
        m_run.Stop();
        ResetTestHooks();
    }

    void WriteDataIni(const QString& folder, const QByteArray& bytes)
    {
        QFile f(folder + QStringLiteral("/data.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    void Start(const QString& folder) { m_run.StartIn(folder); }

    // The saves a run makes after its start: at once, soon (on the writer's thread), at exit.
    void SaveEveryWay()
    {
        SaveProgramSettings();
        SaveSettingsSoon();
        RunPendingEvents();
        FlushSettingsWrites();
        RunPendingEvents();
        ReleaseSharedState();
    }

    TestProgram m_run;
    // The program folder of the tests that need one of their own.
    const TempFolder m_programFolder;
    const QString m_program = QString::fromStdString(m_programFolder.Path().string());
    std::vector<QString> m_boxes;
};

const QByteArray kUsersFile = "[Settings]\r\nFirstRun=0\r\nLastCity=0\r\n\r\n[CityInfos]\r\n"
                              "Count=1\r\n\r\n[CityInfo0]\r\nCity=Oslo\r\nSite=W\r\n\r\n";

} // namespace

TEST_F(SettingsAtStartTest, AnUnreadableFileIsKeptAndSaidOnce)
{
    const QString ini = m_run.Folder() + QStringLiteral("/data.ini");
    WriteDataIni(m_run.Folder(), kUsersFile);
    ASSERT_EQ(::chmod(ini.toLocal8Bit().constData(), 0), 0);
    {
        OtherUser user(m_run.Folder(), 0777);
        Start(m_run.Folder());
        EXPECT_TRUE(App().SettingsFileKept);
        EXPECT_TRUE(App().CityInfos.Empty()); // defaults: the file could not be read
        EXPECT_TRUE(test::RunEventsUntil([this] { return !m_boxes.empty(); }));
        SaveEveryWay();
        RunPendingEvents();
    }
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].contains(ini)) << m_boxes[0].toStdString();
    // Neither the start, nor the later saves, nor the exit replaced it.
    EXPECT_EQ(ReadAll(ini), kUsersFile);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(ini.toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0u);
    const QByteArray log = ReadAll(m_run.Folder() + QStringLiteral("/Error.log"));
    EXPECT_EQ(log.count("data.ini"), 1) << log.constData();
}

TEST_F(SettingsAtStartTest, AFolderWhereNothingCanBeSavedIsToldOnce)
{
    const QString folder = m_program;
    const QString ini = folder + QStringLiteral("/data.ini");
    WriteDataIni(folder, kUsersFile);
    ASSERT_EQ(::chmod(ini.toLocal8Bit().constData(), 0666), 0);
    StderrCapture capture(m_run.Folder() + QStringLiteral("/stderr.txt"));
    {
        OtherUser user(folder, 0555);
        Start(folder);
        ASSERT_EQ(App().CityInfos.Count(), 1u);
        App().CityInfos[0].XML = "<weather/>"; // a change that would have to be saved
        EXPECT_TRUE(test::RunEventsUntil([this] { return !m_boxes.empty(); }));
        SaveEveryWay();
        RunPendingEvents();
    }
    const QByteArray errors = capture.Stop();
    ::chmod(folder.toLocal8Bit().constData(), 0755);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].contains(ini)) << m_boxes[0].toStdString();
    EXPECT_EQ(errors.count("settings cannot be saved to " + ini.toLocal8Bit()), 1)
        << errors.constData();
    EXPECT_EQ(ReadAll(ini), kUsersFile);
}

TEST_F(SettingsAtStartTest, OutOfRangeValuesStartTimersAndFontsWithTheDefaults)
{
    struct Case
    {
        const char* Lines;
        int Refresh;     // minutes of tmRefresh
        int RefreshTemp; // minutes of tmRefreshTemp
        int IconPoints;
        int HintPoints;
    };
    const Case cases[] = {
        {"RefreshPeriod=0\r\nRefreshTempPeriod=0", 30, 30, 6, 8},
        {"RefreshPeriod=-30\r\nRefreshTempPeriod=-1", 30, 30, 6, 8},
        {"RefreshPeriod=35792\r\nRefreshTempPeriod=2147483647", 30, 30, 6, 8},
        {"RefreshPeriod=10080\r\nRefreshTempPeriod=10080", 10080, 10080, 6, 8},
        {"[Icon]\r\nFontSize=100000\r\n[Hint]\r\nFontSize=100000", 30, 30, 6, 8},
        {"[Icon]\r\nFontSize=-6\r\n[Hint]\r\nFontSize=0", 30, 30, 6, 8},
        {"[Icon]\r\nFontSize=72\r\n[Hint]\r\nFontSize=12", 30, 30, 72, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Lines);
        WriteDataIni(m_run.Folder(), QByteArray("[Settings]\r\nFirstRun=0\r\n") + c.Lines + "\r\n");
        Start(m_run.Folder());
        TfmMain* main = Windows().fmMain;
        EXPECT_EQ(main->Timers->tmRefresh->interval(), c.Refresh * 60000);
        EXPECT_TRUE(main->Timers->tmRefresh->isActive());
        EXPECT_EQ(main->Timers->tmRefreshTemp->interval(), c.RefreshTemp * 60000);
        EXPECT_EQ(App().IconFont.pointSize(), c.IconPoints);
        EXPECT_EQ(App().HintFont.pointSize(), c.HintPoints);
        TearDown();
    }
}
