#pragma once

#include "app/common/app_state.h"
#include "app/desktop/autostart.h"
#include "app/look_dialogs.h"
#include "app/main_form.h"
#include "app/windows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace nimbrel::test {

// A program folder of the test's own with a hand-written data.ini and two picture packs,
// the shared state read from it and every window created, as at a real start.
class DialogFixture : public ::testing::Test
{
protected:
    void SetUp() override { DeleteAutostartEntry(); }

    void Start(const std::string& settingsLines)
    {
        ASSERT_TRUE(m_dir.isValid());
        WriteFile(QStringLiteral("data.ini"), "[Settings]\r\n" + settingsLines + "\r\n");
        QDir(m_dir.path()).mkpath(QStringLiteral("Pictures/Stardock Icon"));
        QDir(m_dir.path()).mkpath(QStringLiteral("Pictures/Other pack"));
        InitSharedState(m_dir.path(), m_dir.path() + QStringLiteral("/nimbrel"));
        CreateWindows();
        Windows().fmMain->FormCreate();
    }

    // The shipped language files in the program folder's Lang/.
    void CopyLanguageFiles()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("Lang"));
        for (const char* file : {"english.lng", "russian.lng"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(NIMBREL_LANG_FILES "/") + file,
                                    m_dir.path() + QStringLiteral("/Lang/") + file));
    }

    void TearDown() override
    {
        SetLookDialogAnswersForTests(std::nullopt);
        DestroyWindows();
        App().Cities.Clear();
        App().CityInfos.Clear();
        DeleteAutostartEntry();
    }

    void WriteFile(const QString& name, const std::string& text)
    {
        QFile f(m_dir.path() + '/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), static_cast<qint64>(text.size()));
    }

    // Every save asked for so far, on disk.
    static void SettleSaves()
    {
        QCoreApplication::processEvents();
        FlushSettingsWrites();
    }

    QString DataIni() const { return m_dir.path() + QStringLiteral("/data.ini"); }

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

    QTemporaryDir m_dir;
};

} // namespace nimbrel::test
