#include "app/common/fonts.h"

#include <QApplication>
#include <gtest/gtest.h>

// Window tests run offscreen in one QApplication, with the C locale so that dates read
// the same on every machine.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_ALL", "C");
    qputenv("LANG", "C");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    nimbrel::InstallFontSubstitutes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
