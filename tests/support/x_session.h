#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

class QProcess;

namespace nimbrel::test {

// A private X display for tests that need what only a desktop shows: Xvfb with trayer as
// the notification area host (or Xfce's panel under xfwm4), the program started from a
// program folder of the test's own, the pointer moved and clicked with xdotool, and
// screenshots of the root window.
class XSession
{
public:
    enum class Desktop
    {
        // trayer alone: XEmbed only, no window manager, the work area published by hand.
        Trayer,
        // xfwm4 and xfce4-panel at the bottom with its notification area plugin (XEmbed and
        // StatusNotifier) on a session D-Bus of its own; the window manager publishes the
        // work area.
        Xfce,
        // No XEmbed tray and no window manager, only a session D-Bus, on which the test
        // itself plays the StatusNotifier host; the work area is the whole screen.
        StatusNotifierOnly,
    };
    // Starts Xvfb and the desktop, retrying a display that does not come up.
    XSession(int width = 1024, int height = 768, Desktop desktop = Desktop::Trayer);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool Ok() const { return m_ok; }
    // Points the Qt application this process is about to create at the session's display
    // (offscreen when the session did not start), and keeps the desktop settings it may
    // write, such as the autostart entry, inside the session.
    void UseForThisProcess() const;
    QString Display() const { return m_display; }
    // The screen without the tray's strip along the bottom, as published to the programs.
    QRect WorkArea() const { return m_workArea; }
    QSize ScreenSize() const { return QSize(m_width, m_height); }
    static constexpr int kTrayHeight = 24;
    // Ends the tray host and starts a new one, as a panel restart does (trayer only).
    bool RestartTray() { return StartTrayer(); }
    // Whether the X server has an owner for the selection, such as a tray manager's.
    bool SelectionOwned(const QString& selection) const;
    // The work area the window manager (or this session) published on the root window.
    std::optional<QRect> PublishedWorkArea();
    // Private temporary folder: TMPDIR of the programs started here, so their
    // single-instance sockets never meet a real instance.
    QString TempDir() const;

    // A fresh program folder with the built executable copied in (and Lang/, Pictures/
    // linked), so ExePath, data.ini and Error.log belong to the test.
    static QString MakeProgramFolder(const QString& parent, const QString& builtProgramDir);

    // Starts <folder>/nimbrel with this display; returns the process (owned by the session).
    QProcess* StartProgram(const QString& folder, const QStringList& extraEnv = {});
    // SIGTERM, then waits; returns the exit code or -1.
    int StopProgram(QProcess* program, int timeoutMs = 5000);
    // Kills whatever a test left running, so the next test meets an empty tray.
    void StopAllPrograms();

    // xdotool
    bool MovePointer(QPoint p);
    bool Click(int button = 1);
    // Window ids whose title matches exactly, only visible ones if asked.
    QStringList FindWindows(const QString& title, bool onlyVisible);
    std::optional<QRect> WindowGeometry(const QString& windowId);
    // The place of the first visible window whose title matches `title`.
    std::optional<QRect> VisibleWindow(const QString& title);
    // Window ids of a process (by _NET_WM_PID), only visible ones if asked.
    QStringList FindWindowsOfProcess(qint64 pid, bool onlyVisible);
    // Waits for the tray icon to show on the screen; its place there.
    std::optional<QRect> WaitForTrayIcon(int timeoutMs = 10000);

    QImage Screenshot();
    bool SaveScreenshot(const QString& path);

    // Polls `condition` every 50 ms up to timeoutMs, keeping the test's own events going.
    template <typename F> static bool WaitFor(F condition, int timeoutMs = 5000);
    // The same, and a time-out fails naming what was awaited:
    //   ASSERT_TRUE(XSession::WaitUntil("the forecast window is hidden", hidden, 3000));
    template <typename F>
    static ::testing::AssertionResult WaitUntil(const char* what, F condition,
                                                int timeoutMs = 5000);
    // Waits until two screenshots of `area` in a row are alike: the program has finished
    // drawing there. The last one goes to `shot`.
    ::testing::AssertionResult WaitUntilSteady(const char* what, const QRect& area,
                                               QImage* shot = nullptr, int timeoutMs = 5000);
    // For what must not happen within one of the program's own periods (a timer that must
    // not hide a window, a second search that must not start): nothing marks the moment the
    // program had its chance, so the wait is bounded; `reason` says what it covers.
    static void Pause(const char* reason, int ms);

    QString Run(const QString& program, const QStringList& args, int* exitCode = nullptr);

private:
    static bool SleepMs(int ms);
    bool StartXvfb(int attempt);
    bool StartTrayer();
    bool StartXfce();
    bool StartBusOnly();
    bool StartSessionBus();
    void WriteXfcePanelSettings();
    void StopServers();

    bool m_ok = false;
    int m_width;
    int m_height;
    Desktop m_desktop;
    QRect m_workArea;
    QString m_display;
    std::unique_ptr<QProcess> m_xvfb;
    std::unique_ptr<QProcess> m_trayer;
    std::unique_ptr<QProcess> m_bus;
    std::unique_ptr<QProcess> m_wm;
    std::unique_ptr<QProcess> m_panel;
    std::vector<std::unique_ptr<QProcess>> m_programs;
    struct Private;
    std::unique_ptr<Private> d;
};

// Finds the 16 x 16 tray icon in a screenshot by its navy frame; the frame colour comes
// out of the 15-bit icon as (0, 0, 132).
std::optional<QRect> FindTrayIcon(const QImage& screen);

// The main of a test program on a desktop: one session for all its tests, published in
// `session`, and a QApplication on its display (offscreen when it did not start).
// `beforeTests` runs once the application exists.
int RunTestsInXSession(int argc, char** argv, XSession*& session,
                       XSession::Desktop desktop = XSession::Desktop::Trayer,
                       const std::function<void()>& beforeTests = {});

// How many different colours the area of the image holds: a picture drawn there shows many.
int Colours(const QImage& image, const QRect& area);

// Through the tray menu's second item (Settings), picks the language after the current one in
// the first page's box and closes the dialog with OK, as a person would.
// `programPid`, when known, lets the menu be awaited as a window of the program.
void ChooseNextLanguageInSettings(XSession& session, QPoint trayIcon, qint64 programPid = 0);

template <typename F>
::testing::AssertionResult XSession::WaitUntil(const char* what, F condition, int timeoutMs)
{
    if (WaitFor(condition, timeoutMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited " << timeoutMs << " ms in vain until " << what;
}

template <typename F> bool XSession::WaitFor(F condition, int timeoutMs)
{
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
        if (condition())
            return true;
        SleepMs(50);
    }
    return condition();
}

} // namespace nimbrel::test
