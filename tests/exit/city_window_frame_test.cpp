// The city list and the city search are dialogs with a caption and no buttons in it, and
// they stay normal windows that take the focus (their taskbar state is the X server's
// matter, checked there).

#include "window_kit/app_state.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "city_windows/find_city_window.h"
#include "tests/support/test_program.h"

#include <gtest/gtest.h>

using namespace nimbrel;

TEST(CityWindowFrames, CaptionWithoutButtonsAndNoToolWindow)
{
    test::TestProgram program;
    ASSERT_TRUE(program.WriteSettings("[Settings]\r\nFirstRun=0\r\n"));
    program.Start();
    for (QWidget* window :
         {static_cast<QWidget*>(Windows().fmMain), static_cast<QWidget*>(Windows().fmFindCity)}) {
        SCOPED_TRACE(window->objectName().toStdString());
        const Qt::WindowFlags flags = window->windowFlags();
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window) << "a normal window, not a tool";
        EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
        for (Qt::WindowType button :
             {Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
              Qt::WindowSystemMenuHint, Qt::WindowContextHelpButtonHint})
            EXPECT_FALSE(flags.testFlag(button)) << "caption button " << int(button);
        EXPECT_FALSE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    }
    EXPECT_TRUE(Windows().fmFindCity->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}
