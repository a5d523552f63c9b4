// The Debian package as a user gets it: unpacked into a folder of its own, its program folder
// read-only, started on a desktop. It finds its data beside itself, reads the forecast from
// the local weather service, and writes only into the user's XDG folders.

#include "app/download/download_address.h"
#include "app/download/request_profiles.h"
#include "cities/settings/settings.h"
#include "tests/support/service_hosts.h"
#include "tests/support/weather_service_process.h"
#include "tests/support/x_session.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace nimbrel;
using namespace nimbrel::test;

namespace {

XSession* session = nullptr;
WeatherServiceProcess* service = nullptr;

const QString kAppId = QStringLiteral("io.github.nimbrel.Nimbrel");

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class PackageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session->Ok()) << "Xvfb with trayer did not start";
        ASSERT_FALSE(service->HostPort().empty()) << "the weather service did not start";
        QDir().mkpath(QStringLiteral(NIMBREL_SCREENSHOT_DIR));
        const QFileInfoList debs =
            QDir(QStringLiteral(NIMBREL_PACKAGE_DIR))
                .entryInfoList({QStringLiteral("nimbrel_*.deb")}, QDir::Files, QDir::Time);
        ASSERT_FALSE(debs.isEmpty()) << "no package in " NIMBREL_PACKAGE_DIR;
        m_root = m_temp.path() + QStringLiteral("/root");
        int code = -1;
        session->Run(QStringLiteral(NIMBREL_DPKG_DEB),
                     {QStringLiteral("-x"), debs.first().absoluteFilePath(), m_root}, &code);
        ASSERT_EQ(code, 0) << "dpkg-deb -x failed";
        m_bin = m_root + QStringLiteral("/usr/bin");
        m_share = m_root + QStringLiteral("/usr/share/nimbrel");
        for (const char* name : {"english.lng", "russian.lng"})
            m_shippedLang[name] = ReadAll(m_share + QStringLiteral("/Lang/") + name);
        // The program folder and its data, as an installation leaves them.
        session->Run(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("a-w"),
                                               m_root + QStringLiteral("/usr")});

        m_home = m_temp.path() + QStringLiteral("/home");
        m_config = m_home + QStringLiteral("/config");
        m_state = m_home + QStringLiteral("/state");
        m_data = m_home + QStringLiteral("/data");
        m_env = {QStringLiteral("HOME=") + m_home, QStringLiteral("XDG_CONFIG_HOME=") + m_config,
                 QStringLiteral("XDG_STATE_HOME=") + m_state,
                 QStringLiteral("XDG_DATA_HOME=") + m_data};
    }

    void TearDown() override
    {
        session->StopAllPrograms();
        session->Run(QStringLiteral("chmod"),
                     {QStringLiteral("-R"), QStringLiteral("u+w"), m_root});
    }

    // data.ini in the user's folder: one city of service W, its hosts the local service.
    void WriteIni(const std::string& settingsLines)
    {
        ServiceHosts hosts = Settings::DefaultServiceHosts();
        UseOneHostForAllServices(hosts, service->HostPort());
        std::string ini = "[Settings]\r\nLastCity=0\r\nLastSite=1\r\n" + settingsLines + "\r\n";
        ini += "[Services]\r\nHostAFeed=" + hosts.HostAFeed + "\r\nHostAWeb=" + hosts.HostAWeb +
               "\r\nHostWFeed=" + hosts.HostWFeed + "\r\nHostG=" + hosts.HostG +
               "\r\nHostASearch=" + hosts.HostASearch + "\r\nHostWSearch=" + hosts.HostWSearch +
               "\r\n";
        ini += "[CityInfos]\r\nCount=1\r\n[CityInfo0]\r\nCity=New York\r\nBoundary=NY\r\n"
               "Link=USNY0017\r\nSite=W\r\n";
        ASSERT_TRUE(QDir().mkpath(m_config + QStringLiteral("/nimbrel")));
        QFile f(IniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(ini.data(), qint64(ini.size()));
    }
    QString IniPath() const { return m_config + QStringLiteral("/nimbrel/data.ini"); }

    // Whatever the program wrote into the unpacked package: nothing is expected.
    QStringList WrittenIntoThePackage() const
    {
        QStringList found;
        QDirIterator it(m_root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString name = it.fileName();
            if (name == QStringLiteral("data.ini") ||
                name.startsWith(QStringLiteral("data.ini.")) || name == QStringLiteral("Error.log"))
                found << path;
        }
        for (const auto& [name, bytes] : m_shippedLang)
            if (ReadAll(m_share + QStringLiteral("/Lang/") + QString::fromStdString(name)) != bytes)
                found << QStringLiteral("changed: ") + QString::fromStdString(name);
        return found;
    }

    QTemporaryDir m_temp;
    QString m_root, m_bin, m_share, m_home, m_config, m_state, m_data;
    QStringList m_env;
    std::map<std::string, QByteArray> m_shippedLang;
};

} // namespace

TEST_F(PackageTest, InstallsTheProgramItsServiceDataAndDesktopFilesButNoTests)
{
    const QStringList expected = {
        QStringLiteral("usr/bin/nimbrel"),
        QStringLiteral("usr/libexec/nimbrel/nimbrel-weather-service"),
        QStringLiteral("usr/libexec/nimbrel/nimbrel-http-get"),
        QStringLiteral("usr/share/nimbrel/Lang/english.lng"),
        QStringLiteral("usr/share/nimbrel/Lang/russian.lng"),
        QStringLiteral("usr/share/nimbrel/Lang/english.png"),
        QStringLiteral("usr/share/nimbrel/Lang/german.lng"),
        QStringLiteral("usr/share/nimbrel/Lang/chinese_simplified.lng"),
        QStringLiteral("usr/share/nimbrel/Lang/japanese.png"),
        QStringLiteral("usr/share/nimbrel/Help/About.html"),
        QStringLiteral("usr/share/nimbrel/Help/de/About.html"),
        QStringLiteral("usr/share/nimbrel/Help/zh_CN/Hourly.html"),
        QStringLiteral("usr/share/nimbrel/Buttons/close.png"),
        QStringLiteral("usr/share/nimbrel/Dialogs/header.png"),
        QStringLiteral("usr/share/nimbrel/Pictures/Stardock Icon/large/01.png"),
        QStringLiteral("usr/share/applications/") + kAppId + QStringLiteral(".desktop"),
        QStringLiteral("usr/share/metainfo/") + kAppId + QStringLiteral(".metainfo.xml"),
        QStringLiteral("usr/share/icons/hicolor/scalable/apps/") + kAppId + QStringLiteral(".svg"),
        QStringLiteral("usr/share/doc/nimbrel/copyright"),
    };
    for (const QString& file : expected)
        EXPECT_TRUE(QFileInfo(m_root + '/' + file).isFile()) << file.toStdString();
    for (int size : {16, 32, 48, 128}) {
        const QImage icon(QStringLiteral("%1/usr/share/icons/hicolor/%2x%2/apps/%3.png")
                              .arg(m_root)
                              .arg(size)
                              .arg(kAppId));
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
        EXPECT_TRUE(icon.hasAlphaChannel()) << size;
    }
    EXPECT_TRUE(QFileInfo(m_root + QStringLiteral("/usr/bin/nimbrel")).isExecutable());
    const QByteArray desktop = ReadAll(m_root + QStringLiteral("/usr/share/applications/") +
                                       kAppId + QStringLiteral(".desktop"));
    EXPECT_TRUE(desktop.contains("\nExec=nimbrel\n"));
    EXPECT_TRUE(desktop.contains("\nIcon=" + kAppId.toLatin1() + "\n"));

    QDirIterator it(m_root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        EXPECT_FALSE(it.fileName().startsWith(QStringLiteral("test_")) ||
                     it.fileName().startsWith(QStringLiteral("bench_")) ||
                     it.fileName().startsWith(QStringLiteral("fuzz_")))
            << it.filePath().toStdString();
    }
}

TEST_F(PackageTest, ReadOnlyInstallShowsTheForecastAndWritesOnlyTheUsersFolders)
{
    WriteIni("FirstRun=0\r\nRefreshOnStart=1\r\nLanguage=english.lng");
    // The user's own Russian, which lacks every text: the switch to it fills it.
    const QString userRussian = m_data + QStringLiteral("/nimbrel/Lang/russian.lng");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(userRussian).path()));
    {
        QFile f(userRussian);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("BaseProperties.Language=My Russian\r\n");
    }
    QProcess* program = session->StartProgram(m_bin, m_env);
    const auto icon = session->WaitForTrayIcon();
    ASSERT_TRUE(icon);

    // The start-up refresh reaches the service named in the user's data.ini and stores the
    // forecast there.
    const QRegularExpression stored(QStringLiteral("\nXML=[^\r\n]{200,}"));
    EXPECT_TRUE(XSession::WaitFor(
        [&] { return stored.match(QString::fromLatin1(ReadAll(IniPath()))).hasMatch(); }, 10000))
        << "the forecast is downloaded and saved in the user's data.ini";

    // Opened by a click, the window shows the forecast with the shipped pictures.
    session->MovePointer(icon->center());
    session->Click(1);
    std::optional<QRect> window;
    ASSERT_TRUE(XSession::WaitFor(
        [&] { return (window = session->VisibleWindow("fmHint")).has_value(); }, 3000));
    const QRect firstDayPicture(QPoint(1 + 8, 1 + 24 + 20), QSize(64, 40));
    EXPECT_TRUE(XSession::WaitFor(
        [&] { return Colours(session->Screenshot().copy(*window), firstDayPicture) > 8; }, 5000))
        << "the day picture comes from share/nimbrel/Pictures";
    session->SaveScreenshot(QStringLiteral(NIMBREL_SCREENSHOT_DIR "/package_forecast.png"));

    // The settings dialog switches to the next language (the user's Russian).
    ASSERT_NO_FATAL_FAILURE(ChooseNextLanguageInSettings(*session, icon->center()));
    EXPECT_EQ(session->StopProgram(program), 0);
    EXPECT_TRUE(ReadAll(IniPath()).contains("Language=russian.lng"));
    // The user's Russian gained the program's texts; the shipped files kept their bytes.
    EXPECT_GT(ReadAll(userRussian).size(), 2000) << "the texts were added to the user's copy";
    EXPECT_EQ(WrittenIntoThePackage().join(QStringLiteral(", ")).toStdString(), "");
    // The shipped files are the sources' bytes.
    for (const char* name : {"english.lng", "russian.lng"})
        EXPECT_EQ(m_shippedLang[name], ReadAll(QStringLiteral(NIMBREL_LANG_FILES "/") + name))
            << name;
}

TEST_F(PackageTest, FirstStartNamesTheInstalledProgramAndLogsInTheStateFolder)
{
    // A language file that does not exist is logged, and written at exit to the user's copy.
    WriteIni("FirstRun=1\r\nRefreshOnStart=0\r\nLanguage=klingon.lng");
    QProcess* program = session->StartProgram(m_bin, m_env);
    ASSERT_TRUE(session->WaitForTrayIcon());
    const QString autostart = m_config + QStringLiteral("/autostart/nimbrel.desktop");
    ASSERT_TRUE(XSession::WaitFor([&] { return QFile::exists(autostart); }, 5000));
    const QString exec = QStringLiteral("Exec=\"%1/nimbrel\"").arg(QDir(m_bin).canonicalPath());
    EXPECT_TRUE(ReadAll(autostart).contains(exec.toLocal8Bit()))
        << ReadAll(autostart).toStdString();
    EXPECT_TRUE(ReadAll(m_state + QStringLiteral("/nimbrel/Error.log")).contains("klingon.lng"));

    EXPECT_EQ(session->StopProgram(program), 0);
    EXPECT_TRUE(QFile::exists(m_data + QStringLiteral("/nimbrel/Lang/klingon.lng")));
    EXPECT_FALSE(QFile::exists(m_share + QStringLiteral("/Lang/klingon.lng")));
    EXPECT_TRUE(QFile::exists(IniPath()));
    EXPECT_EQ(WrittenIntoThePackage().join(QStringLiteral(", ")).toStdString(), "");
}

int main(int argc, char** argv)
{
    WeatherServiceProcess weather;
    service = &weather;
    return RunTestsInXSession(argc, argv, session);
}
