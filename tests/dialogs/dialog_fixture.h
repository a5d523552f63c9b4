#pragma once

#include "window_kit/app_state.h"
#include "app/desktop/autostart.h"
#include "app/look_dialogs.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "tests/support/test_program.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace nimbrel::test {

// A program folder of the test's own with a hand-written data.ini and two picture packs,
// the shared state read from it and every window created, as at a real start; the hooks
// and the autostart entry are reset when the test ends.
class DialogFixture : public ::testing::Test
{
protected:
    void SetUp() override { DeleteAutostartEntry(); }

    void Start(const std::string& settingsLines)
    {
        WriteFile(QStringLiteral("data.ini"), "[Settings]\r\n" + settingsLines + "\r\n");
        QDir(Folder()).mkpath(QStringLiteral("Pictures/Stardock Icon"));
        QDir(Folder()).mkpath(QStringLiteral("Pictures/Other pack"));
        m_program.Start();
    }

    // The shipped language files in the program folder's Lang/.
    void CopyLanguageFiles()
    {
        QDir(Folder()).mkpath(QStringLiteral("Lang"));
        for (const char* file : {"english.lng", "russian.lng"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(NIMBREL_LANG_FILES "/") + file,
                                    Folder() + QStringLiteral("/Lang/") + file));
    }

    void TearDown() override
    {
        m_program.Stop();
        ResetTestHooks();
        DeleteAutostartEntry();
    }

    void WriteFile(const QString& name, const std::string& text)
    {
        ASSERT_TRUE(m_program.WriteFile(name, text));
    }

    // Every save asked for so far, on disk.
    static void SettleSaves() { test::SettleSaves(); }

    QString DataIni() const { return Folder() + QStringLiteral("/data.ini"); }

    // The file's text, or empty when there is none.
    QByteArray ReadDataIni() const
    {
        QFile f(DataIni());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A colour as the 15-bit tray icon shows it.
    static QColor OnIcon(TColor c)
    {
        QImage one(1, 1, QImage::Format_RGB555);
        one.fill(QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
        return one.pixelColor(0, 0);
    }

    // The tray icon's background, inside its navy frame and clear of the text.
    static QColor IconBackground() { return Windows().fmMain->IconBitmap.pixelColor(1, 1); }

    QString Folder() const { return m_program.Folder(); }

    TestProgram m_program;
};

} // namespace nimbrel::test
