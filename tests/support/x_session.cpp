#include "tests/support/x_session.h"

#include "window_kit/fonts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>
#include <xcb/xcb.h>

namespace nimbrel::test {

namespace {

// The work area on the root window, at the top left, as a window manager would publish it.
void PublishWorkArea(XSession& session, QSize size)
{
    session.Run(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("_NET_SUPPORTED"),
                 QStringLiteral("32a"), QStringLiteral("-set"), QStringLiteral("_NET_SUPPORTED"),
                 QStringLiteral("_NET_WORKAREA")});
    session.Run(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("_NET_WORKAREA"),
                 QStringLiteral("32c"), QStringLiteral("-set"), QStringLiteral("_NET_WORKAREA"),
                 QStringLiteral("0, 0, %1, %2").arg(size.width()).arg(size.height())});
}

} // namespace

struct XSession::Private
{
    QTemporaryDir temp;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

bool XSession::SleepMs(int ms)
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
    QThread::msleep(static_cast<unsigned long>(ms));
    return true;
}

void XSession::Pause(const char* /*reason*/, int ms)
{
    WaitFor([] { return false; }, ms);
}

::testing::AssertionResult XSession::WaitUntilSteady(const char* what, const QRect& area,
                                                     QImage* shot, int timeoutMs)
{
    QImage last = Screenshot().copy(area);
    const bool steady = WaitFor(
        [&] {
            SleepMs(100);
            const QImage now = Screenshot().copy(area);
            const bool same = !now.isNull() && now == last;
            last = now;
            return same;
        },
        timeoutMs);
    if (shot)
        *shot = last;
    if (steady)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "waited " << timeoutMs << " ms in vain until " << what << " (still changing)";
}

XSession::XSession(int width, int height, Desktop desktop)
    : m_width(width), m_height(height), m_desktop(desktop),
      m_workArea(0, 0, width, height - kTrayHeight), d(std::make_unique<Private>())
{
    d->env.insert(QStringLiteral("TMPDIR"), d->temp.path());
    d->env.insert(QStringLiteral("XDG_RUNTIME_DIR"), d->temp.path());
    d->env.insert(QStringLiteral("XDG_CONFIG_HOME"), d->temp.path() + QStringLiteral("/config"));
    d->env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    d->env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    d->env.insert(QStringLiteral("XDG_DATA_HOME"), d->temp.path() + QStringLiteral("/data"));
    d->env.insert(QStringLiteral("XDG_CACHE_HOME"), d->temp.path() + QStringLiteral("/cache"));
    // Several test programs start displays at once and one after another; a server that
    // lost a race for its number, or a tray host that did not come up, is simply retried.
    for (int attempt = 0; attempt < 5 && !m_ok; ++attempt) {
        StopServers();
        if (!StartXvfb(attempt))
            continue;
        for (int trayTry = 0; trayTry < 3 && !m_ok; ++trayTry)
            m_ok = m_desktop == Desktop::Xfce                 ? StartXfce()
                   : m_desktop == Desktop::StatusNotifierOnly ? StartBusOnly()
                                                              : StartTrayer();
    }
}

bool XSession::StartXvfb(int attempt)
{
    // The number is ours to choose, spread by process id, so parallel tests rarely meet and
    // a new server does not take the low number a server that has just ended let go of.
    const int number = 10 + static_cast<int>((::getpid() * 7 + attempt * 131) % 900);
    // Xvfb writes the number to this pipe once it accepts clients.
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    m_xvfb = std::make_unique<QProcess>();
    m_xvfb->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const int writeEnd = fds[1];
    const int readEnd = fds[0];
    m_xvfb->setChildProcessModifier([writeEnd, readEnd] {
        ::close(readEnd);
        ::dup2(writeEnd, 3);
        ::fcntl(3, F_SETFD, 0);
    });
    m_xvfb->start(QStringLiteral("Xvfb"),
                  {QStringLiteral(":%1").arg(number), QStringLiteral("-displayfd"),
                   QStringLiteral("3"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("%1x%2x24").arg(m_width).arg(m_height),
                   QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ::close(fds[1]);
    if (!m_xvfb->waitForStarted(5000)) {
        ::close(fds[0]);
        return false;
    }
    QByteArray reported;
    char c;
    timeval tv{10, 0};
    for (;;) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fds[0], &set);
        if (::select(fds[0] + 1, &set, nullptr, nullptr, &tv) <= 0 || ::read(fds[0], &c, 1) != 1 ||
            c == '\n')
            break;
        reported += c;
    }
    ::close(fds[0]);
    if (reported.isEmpty() || m_xvfb->state() != QProcess::Running)
        return false;
    m_display = QStringLiteral(":") + QString::fromLatin1(reported);
    d->env.insert(QStringLiteral("DISPLAY"), m_display);
    // The server must answer a client before anything else is started on it.
    return WaitFor(
        [this] {
            int code = -1;
            Run(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")}, &code);
            return code == 0;
        },
        5000);
}

bool XSession::StartTrayer()
{
    if (m_trayer && m_trayer->state() != QProcess::NotRunning) {
        m_trayer->kill();
        m_trayer->waitForFinished(2000);
    }
    m_trayer = std::make_unique<QProcess>();
    m_trayer->setProcessEnvironment(d->env);
    m_trayer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_trayer->start(QStringLiteral("trayer"),
                    {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                     QStringLiteral("right"), QStringLiteral("--widthtype"),
                     QStringLiteral("request"), QStringLiteral("--height"),
                     QString::number(kTrayHeight), QStringLiteral("--transparent"),
                     QStringLiteral("false"), QStringLiteral("--SetDockType"),
                     QStringLiteral("true"), QStringLiteral("--expand"), QStringLiteral("false")});
    if (!m_trayer->waitForStarted(5000))
        return false;
    // No window manager runs here, so nobody publishes the work area: publish it without
    // trayer's strip, as a desktop would, so windows anchored to it stay clear of the tray.
    PublishWorkArea(*this, WorkArea().size());
    // trayer owns the tray selection once its window exists.
    return WaitFor(
        [this] {
            return m_trayer->state() == QProcess::Running &&
                   !Run(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--class"),
                         QStringLiteral("trayer")})
                        .trimmed()
                        .isEmpty();
        },
        5000);
}

bool XSession::StartSessionBus()
{
    m_bus = std::make_unique<QProcess>();
    m_bus->setProcessEnvironment(d->env);
    m_bus->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_bus->start(
        QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
         QStringLiteral("--print-address=1"),
         QStringLiteral("--address=unix:path=") + d->temp.path() + QStringLiteral("/bus")});
    if (!m_bus->waitForStarted(5000))
        return false;
    // Read without an event loop: the session may start before the application object.
    QByteArray address;
    while (!address.contains('\n') && m_bus->waitForReadyRead(5000))
        address += m_bus->readAllStandardOutput();
    address = address.trimmed();
    if (address.isEmpty())
        return false;
    d->env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLocal8Bit(address));
    return true;
}

void XSession::WriteXfcePanelSettings()
{
    // The panel's settings exist before it starts, so it shows no first-start question: one
    // panel along the bottom, a stretching separator, then the notification area.
    const QString folder =
        d->temp.path() + QStringLiteral("/config/xfce4/xfconf/xfce-perchannel-xml");
    QDir().mkpath(folder);
    QFile f(folder + QStringLiteral("/xfce4-panel.xml"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    f.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=8;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="28"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="systray"/>
  </property>
</channel>
)");
}

bool XSession::StartXfce()
{
    for (auto* p : {m_panel.get(), m_wm.get(), m_bus.get()})
        if (p && p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(2000);
        }
    WriteXfcePanelSettings();
    if (!StartSessionBus())
        return false;
    m_wm = std::make_unique<QProcess>();
    m_wm->setProcessEnvironment(d->env);
    m_wm->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // No compositor: screenshots of the root window then show what is on the screen.
    m_wm->start(QStringLiteral("xfwm4"), {QStringLiteral("--compositor=off")});
    if (!m_wm->waitForStarted(5000) ||
        !WaitFor([this] { return SelectionOwned(QStringLiteral("WM_S0")); }, 10000))
        return false;
    m_panel = std::make_unique<QProcess>();
    m_panel->setProcessEnvironment(d->env);
    m_panel->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_panel->start(QStringLiteral("xfce4-panel"), {});
    if (!m_panel->waitForStarted(5000))
        return false;
    // Ready once the notification area owns the tray selection and the window manager has
    // taken the panel's strip off the work area.
    const bool ready = WaitFor(
        [this] {
            if (m_panel->state() != QProcess::Running ||
                !SelectionOwned(QStringLiteral("_NET_SYSTEM_TRAY_S0")))
                return false;
            const auto area = PublishedWorkArea();
            return area && area->height() < m_height;
        },
        15000);
    if (ready)
        m_workArea = *PublishedWorkArea();
    return ready;
}

bool XSession::StartBusOnly()
{
    if (m_bus && m_bus->state() != QProcess::NotRunning) {
        m_bus->kill();
        m_bus->waitForFinished(2000);
    }
    m_workArea = QRect(0, 0, m_width, m_height);
    PublishWorkArea(*this, QSize(m_width, m_height));
    return StartSessionBus();
}

bool XSession::SelectionOwned(const QString& selection) const
{
    xcb_connection_t* c = xcb_connect(m_display.toLocal8Bit().constData(), nullptr);
    bool owned = false;
    if (!xcb_connection_has_error(c)) {
        const QByteArray name = selection.toLatin1();
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.constData()),
            nullptr);
        if (atom) {
            xcb_get_selection_owner_reply_t* owner =
                xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
            owned = owner && owner->owner != XCB_WINDOW_NONE;
            std::free(owner);
        }
        std::free(atom);
    }
    xcb_disconnect(c);
    return owned;
}

std::optional<QRect> XSession::PublishedWorkArea()
{
    // "_NET_WORKAREA(CARDINAL) = 0, 0, 1024, 740"
    const QString out =
        Run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
    const QStringList values = out.section('=', 1).split(',', Qt::SkipEmptyParts);
    if (values.size() < 4)
        return std::nullopt;
    return QRect(values[0].trimmed().toInt(), values[1].trimmed().toInt(),
                 values[2].trimmed().toInt(), values[3].trimmed().toInt());
}

void XSession::StopServers()
{
    for (auto* p : {m_panel.get(), m_wm.get(), m_bus.get(), m_trayer.get(), m_xvfb.get()})
        if (p && p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(2000)) {
                p->kill();
                p->waitForFinished(2000);
            }
        }
    m_panel.reset();
    m_wm.reset();
    m_bus.reset();
    m_trayer.reset();
    m_xvfb.reset();
}

void XSession::StopAllPrograms()
{
    for (auto& p : m_programs)
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(2000);
        }
    m_programs.clear();
}

XSession::~XSession()
{
    StopAllPrograms();
    StopServers();
}

void XSession::UseForThisProcess() const
{
    if (m_ok) {
        qputenv("DISPLAY", m_display.toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qputenv("XDG_CONFIG_HOME", (d->temp.path() + QStringLiteral("/config")).toLocal8Bit());
    // The test meets the programs on the session's bus, or on none.
    const QString bus = d->env.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    if (bus.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.toLocal8Bit());
}

QString XSession::TempDir() const
{
    return d->temp.path();
}

QString XSession::MakeProgramFolder(const QString& parent, const QString& builtProgramDir)
{
    static int counter = 0;
    const QString folder = parent + QStringLiteral("/program%1/").arg(++counter);
    QDir().mkpath(folder);
    QFile::copy(builtProgramDir + QStringLiteral("/nimbrel"), folder + QStringLiteral("nimbrel"));
    QFile(folder + QStringLiteral("nimbrel"))
        .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::link(QStringLiteral(NIMBREL_HTTP_GET), folder + QStringLiteral("nimbrel-http-get"));
    for (const QString& sub : {QStringLiteral("Lang"), QStringLiteral("Pictures"),
                               QStringLiteral("Help"), QStringLiteral("Buttons"),
                               QStringLiteral("Dialogs")})
        if (QFileInfo::exists(builtProgramDir + '/' + sub))
            QFile::link(builtProgramDir + '/' + sub, folder + sub);
    return folder;
}

QProcess* XSession::StartProgram(const QString& folder, const QStringList& extraEnv)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = d->env;
    for (const QString& kv : extraEnv)
        env.insert(kv.section('=', 0, 0), kv.section('=', 1));
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(folder);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(folder + QStringLiteral("/nimbrel"), {});
    process->waitForStarted(5000);
    m_programs.push_back(std::move(process));
    return m_programs.back().get();
}

int XSession::StopProgram(QProcess* program, int timeoutMs)
{
    if (program->state() == QProcess::NotRunning)
        return program->exitCode();
    ::kill(static_cast<pid_t>(program->processId()), SIGTERM);
    if (!program->waitForFinished(timeoutMs))
        return -1;
    return program->exitStatus() == QProcess::NormalExit ? program->exitCode() : -1;
}

QString XSession::Run(const QString& program, const QStringList& args, int* exitCode)
{
    QProcess p;
    p.setProcessEnvironment(d->env);
    p.start(program, args);
    p.waitForFinished(10000);
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

bool XSession::MovePointer(QPoint p)
{
    int code = -1;
    Run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())}, &code);
    return code == 0;
}

bool XSession::Click(int button)
{
    int code = -1;
    Run(QStringLiteral("xdotool"), {QStringLiteral("click"), QString::number(button)}, &code);
    return code == 0;
}

QStringList XSession::FindWindows(const QString& title, bool onlyVisible)
{
    QStringList args{QStringLiteral("search")};
    if (onlyVisible)
        args << QStringLiteral("--onlyvisible");
    args << QStringLiteral("--name") << (QStringLiteral("^") + title + QStringLiteral("$"));
    return Run(QStringLiteral("xdotool"), args).split('\n', Qt::SkipEmptyParts);
}

QStringList XSession::FindWindowsOfProcess(qint64 pid, bool onlyVisible)
{
    QStringList args{QStringLiteral("search")};
    if (onlyVisible)
        args << QStringLiteral("--onlyvisible");
    args << QStringLiteral("--pid") << QString::number(pid);
    return Run(QStringLiteral("xdotool"), args).split('\n', Qt::SkipEmptyParts);
}

std::optional<QRect> XSession::WaitForTrayIcon(int timeoutMs)
{
    std::optional<QRect> icon;
    WaitFor([&] { return (icon = FindTrayIcon(Screenshot())).has_value(); }, timeoutMs);
    return icon;
}

std::optional<QRect> XSession::VisibleWindow(const QString& title)
{
    const QStringList ids = FindWindows(title, true);
    if (ids.isEmpty())
        return std::nullopt;
    return WindowGeometry(ids.first());
}

std::optional<QRect> XSession::WindowGeometry(const QString& windowId)
{
    const QString out = Run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                        QStringLiteral("--shell"), windowId});
    int x = 0, y = 0, w = 0, h = 0, found = 0;
    for (const QString& line : out.split('\n')) {
        const QString key = line.section('=', 0, 0);
        const int value = line.section('=', 1).toInt();
        if (key == QStringLiteral("X"))
            x = value, ++found;
        if (key == QStringLiteral("Y"))
            y = value, ++found;
        if (key == QStringLiteral("WIDTH"))
            w = value, ++found;
        if (key == QStringLiteral("HEIGHT"))
            h = value, ++found;
    }
    if (found != 4)
        return std::nullopt;
    return QRect(x, y, w, h);
}

QImage XSession::Screenshot()
{
    const QString path = d->temp.path() + QStringLiteral("/screen.png");
    if (!SaveScreenshot(path))
        return {};
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

bool XSession::SaveScreenshot(const QString& path)
{
    int code = -1;
    Run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}, &code);
    return code == 0;
}

std::optional<QRect> FindTrayIcon(const QImage& screen)
{
    const QRgb navy = qRgb(0, 0, 132);
    for (int y = 0; y + 16 <= screen.height(); ++y)
        for (int x = 0; x + 16 <= screen.width(); ++x) {
            if (screen.pixel(x, y) != navy)
                continue;
            bool frame = true;
            for (int i = 0; i < 16 && frame; ++i)
                frame = screen.pixel(x + i, y) == navy && screen.pixel(x + i, y + 15) == navy &&
                        screen.pixel(x, y + i) == navy && screen.pixel(x + 15, y + i) == navy;
            if (frame)
                return QRect(x, y, 16, 16);
        }
    return std::nullopt;
}

int RunTestsInXSession(int argc, char** argv, XSession*& session, XSession::Desktop desktop,
                       const std::function<void()>& beforeTests)
{
    XSession shared(1024, 768, desktop);
    session = &shared;
    shared.UseForThisProcess();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    InstallFontSubstitutes();
    ::testing::InitGoogleTest(&argc, argv);
    if (beforeTests)
        beforeTests();
    const int result = RUN_ALL_TESTS();
    session = nullptr;
    return result;
}

int Colours(const QImage& image, const QRect& area)
{
    std::set<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

void ChooseNextLanguageInSettings(XSession& session, QPoint trayIcon, qint64 programPid)
{
    const auto key = [&](const QStringList& keys) {
        session.Run(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys);
    };
    const auto settingsDialog = [&] {
        return session.VisibleWindow(QStringLiteral("Settings( — Nimbrel)?"));
    };
    const QRect screen(QPoint(0, 0), session.ScreenSize());

    session.MovePointer(trayIcon);
    const QStringList windows =
        programPid ? session.FindWindowsOfProcess(programPid, true) : QStringList();
    session.Click(3);
    if (programPid)
        ASSERT_TRUE(XSession::WaitUntil("the tray menu shows", [&] {
            return session.FindWindowsOfProcess(programPid, true).size() > windows.size();
        }));
    else
        XSession::Pause("the tray menu opens; which window is the program's is not known", 500);
    ASSERT_TRUE(session.WaitUntilSteady("the tray menu is drawn", screen));
    QImage before;
    key({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    std::optional<QRect> dialog;
    ASSERT_TRUE(XSession::WaitUntil(
        "the settings dialog shows", [&] { return (dialog = settingsDialog()).has_value(); },
        3000));
    ASSERT_TRUE(session.WaitUntilSteady("the settings dialog is drawn", *dialog, &before));
    // The language box of the first page, then the next language, then OK.
    session.MovePointer(dialog->topLeft() + QPoint(148, 94));
    session.Click(1);
    ASSERT_TRUE(XSession::WaitUntil(
        "the language list opens", [&] { return session.Screenshot().copy(*dialog) != before; },
        3000));
    ASSERT_TRUE(session.WaitUntilSteady("the language list is drawn", screen, &before));
    // The list is sorted by file name: chinese_simplified, english, french, german, italian,
    // japanese, polish, portuguese_br, russian…; from English, Russian is seven rows down.
    key(QStringList(7, QStringLiteral("Down")) << QStringLiteral("Return"));
    ASSERT_TRUE(XSession::WaitUntil(
        "the language list closes", [&] { return session.Screenshot() != before; }, 3000));
    ASSERT_TRUE(session.WaitUntilSteady("the chosen language is drawn", screen));
    session.MovePointer(dialog->topLeft() + QPoint(90, 265));
    session.Click(1);
    ASSERT_TRUE(XSession::WaitUntil(
        "the settings dialog has closed", [&] { return !settingsDialog().has_value(); }, 3000));
}

} // namespace nimbrel::test
