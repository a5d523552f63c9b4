#include "window_kit/fonts.h"
#include "tests/support/temp_folder.h"

#include <QApplication>
#include <gtest/gtest.h>

// Window tests run offscreen in one QApplication, with the C locale so that dates read the
// same on every machine.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_ALL", "C");
    qputenv("LANG", "C");
    // A first run writes the desktop's autostart entry: never into the real home.
    const nimbrel::test::TempFolder config;
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.Path().string()));
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    nimbrel::InstallFontSubstitutes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
