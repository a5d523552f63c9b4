// nimbrel-lang-keys <file.lng>
//
// Runs the program's windows offscreen in a temporary program folder, with a copy of the
// given language file as its language, and ends it again, as a user would. The program
// adds every text it meets that the file lacks; this prints those lines, so a translator
// sees what to translate and a complete file prints nothing.
#include "window_kit/app_state.h"
#include "app/shared_state_start.h"
#include "window_kit/fonts.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "lang/lang_table.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace nimbrel;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: nimbrel-lang-keys <file.lng>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    InstallFontSubstitutes();

    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString name = QFileInfo(source).fileName();
    QTemporaryDir folder;
    if (!folder.isValid() || !QDir(folder.path()).mkpath(QStringLiteral("Lang")) ||
        !QFile::copy(source, folder.path() + QStringLiteral("/Lang/") + name)) {
        std::fprintf(stderr, "cannot copy %s into a program folder\n", argv[1]);
        return 1;
    }
    const std::string copy = (folder.path() + QStringLiteral("/Lang/") + name).toStdString();
    QFile ini(folder.path() + QStringLiteral("/data.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write("[Settings]\r\nFirstRun=0\r\nLanguage=" + name.toUtf8() + "\r\n");
    ini.close();

    LangTable before;
    if (!before.Load(copy)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    InitSharedState(folder.path(), folder.path() + QStringLiteral("/nimbrel"));
    CreateWindows();
    Windows().fmMain->FormCreate();
    ReleaseSharedState();
    DestroyWindows();

    LangTable after;
    if (!after.Load(copy))
        return 1;
    const auto old = before.Lines();
    for (const std::string& line : after.Lines())
        if (std::find(old.begin(), old.end(), line) == old.end())
            std::printf("%s\n", line.c_str());
    return 0;
}
