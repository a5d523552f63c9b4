/*
 * Checks TOutlookBtn: the frame each style draws for each hover and press state, where the picture
 * and caption go and how they shift while held, transparent-colour masking, when Click fires, and
 * how long captions are cut. Hover is driven by enter, leave and move events sent by hand, and
 * pressing by QTest presses. Every render starts on kBackground, so untouched pixels can be told
 * apart. FrameOf classifies a render by its edge midpoints against the palette's Light and Dark
 * colours, and Picture supplies a small image whose bottom-left pixel becomes the transparent
 * colour.
 */
#include "controls/outlook_button.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace nimbrel {
namespace {

const QColor kBackground(255, 255, 202); // the forecast window's light yellow
// Picture's background colour, which the button takes as its transparent colour from the
// bottom-left pixel.
const QColor kMagenta(255, 0, 255);

QImage Render(TOutlookBtn& button)
{
    QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(kBackground);
    // DrawChildren without DrawWindowBackground keeps the widget's own background off the image,
    // so only what the button paints changes it.
    button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QColor At(const QImage& image, int x, int y)
{
    return QColor(image.pixel(x, y));
}

void Enter(TOutlookBtn& button)
{
    // Sent directly to set the hover state without a real pointer; the three points are the local,
    // scene and global positions.
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&button, &event);
}

void Leave(TOutlookBtn& button)
{
    // A plain Leave event is what clears the hover state.
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &event);
}

// 6 x 5 picture: magenta background (its bottom-left pixel), a red pixel at (1, 1) and
// a green one at (4, 3).
QImage Picture()
{
    QImage picture(6, 5, QImage::Format_RGB32);
    picture.fill(kMagenta);
    picture.setPixelColor(1, 1, Qt::red);
    picture.setPixelColor(4, 3, Qt::green);
    return picture;
}

enum class Frame
{
    None,
    Raised,
    Sunken
};

// Which frame the border pixels show.
Frame FrameOf(const QImage& image, const QPalette& palette)
{
    // Palette colours may carry finer channels than a pixel: compare 8-bit values.
    const QColor light = QColor(palette.color(QPalette::Light).rgb());
    const QColor dark = QColor(palette.color(QPalette::Dark).rgb());
    // Reads only the midpoint of each edge, so the corners are checked separately below.
    const int w = image.width();
    const int h = image.height();
    const QColor left = At(image, 0, h / 2), top = At(image, w / 2, 0);
    const QColor right = At(image, w - 1, h / 2), bottom = At(image, w / 2, h - 1);
    if (left == light && top == light && right == dark && bottom == dark) {
        // The bottom-right colour takes the top-right and bottom-left corners.
        EXPECT_EQ(At(image, w - 1, 0), dark);
        EXPECT_EQ(At(image, 0, h - 1), dark);
        EXPECT_EQ(At(image, 0, 0), light);
        return Frame::Raised;
    }
    // Sunken swaps the two colours, including at the corners.
    if (left == dark && top == dark && right == light && bottom == light) {
        EXPECT_EQ(At(image, w - 1, 0), light);
        EXPECT_EQ(At(image, 0, h - 1), light);
        return Frame::Sunken;
    }
    // Anything else must be no frame at all, so every midpoint shows the background.
    EXPECT_EQ(left, kBackground);
    EXPECT_EQ(top, kBackground);
    EXPECT_EQ(right, kBackground);
    EXPECT_EQ(bottom, kBackground);
    return Frame::None;
}

struct FrameCase
{
    // One row of the table: a style, whether the pointer is over the button, whether it is held,
    // and the frame it must draw.
    BStyle style;
    bool hot;
    bool pressed;
    Frame expected;
};

class OutlookBtnFrame : public ::testing::TestWithParam<FrameCase>
{
};

TEST_P(OutlookBtnFrame, FollowsStyleAndState)
{
    const FrameCase& c = GetParam();
    TOutlookBtn button;
    button.resize(22, 19);
    button.SetStyle(c.style);
    if (c.hot)
        Enter(button);
    if (c.pressed)
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    // Hot must also be true when the button is only pressed, with no enter event first.
    EXPECT_EQ(button.Hot(), c.hot || c.pressed);
    EXPECT_EQ(button.Pressed(), c.pressed);
    EXPECT_EQ(FrameOf(Render(button), button.palette()), c.expected);
}

// Flat styles (bsMSOffice, bsOutlook) show a frame only while hot: raised, or sunken when pressed.
// bsNormal is always raised and sinks when pressed, and bsNone never draws a frame.
INSTANTIATE_TEST_SUITE_P(Table, OutlookBtnFrame,
                         ::testing::Values(FrameCase{bsMSOffice, false, false, Frame::None},
                                           FrameCase{bsMSOffice, true, false, Frame::Raised},
                                           FrameCase{bsMSOffice, true, true, Frame::Sunken},
                                           FrameCase{bsOutlook, false, false, Frame::None},
                                           FrameCase{bsOutlook, true, false, Frame::Raised},
                                           FrameCase{bsOutlook, true, true, Frame::Sunken},
                                           FrameCase{bsNormal, false, false, Frame::Raised},
                                           FrameCase{bsNormal, true, false, Frame::Raised},
                                           FrameCase{bsNormal, true, true, Frame::Sunken},
                                           FrameCase{bsNone, true, false, Frame::None},
                                           FrameCase{bsNone, true, true, Frame::None}));

TEST(OutlookBtn, NewButtonHasThePublishedDefaults)
{
    TOutlookBtn button;
    EXPECT_EQ(button.size(), QSize(30, 30));
    EXPECT_EQ(button.Style(), bsNormal);
    EXPECT_FALSE(button.Checked());
    EXPECT_TRUE(button.Caption().isEmpty());
    EXPECT_TRUE(button.Bitmap().isNull());
    EXPECT_EQ(button.Font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(button.Font().pointSize(), 8);
}

TEST(OutlookBtn, PointerEnteringAndLeavingLightsTheFlatStyle)
{
    TOutlookBtn button;
    button.resize(22, 19);
    button.SetStyle(bsMSOffice);
    Enter(button);
    EXPECT_EQ(FrameOf(Render(button), button.palette()), Frame::Raised);
    Leave(button);
    EXPECT_FALSE(button.Hot());
    EXPECT_EQ(FrameOf(Render(button), button.palette()), Frame::None);
    // A mouse move with no button held sets Hot again after a Leave, without a new enter event.
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), QPointF(3, 3), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&button, &move);
    EXPECT_TRUE(button.Hot());
}

TEST(OutlookBtn, PictureIsCentredAndItsTransparentColourLeftOut)
{
    TOutlookBtn button;
    button.resize(22, 19);
    button.SetStyle(bsMSOffice);
    button.SetBitmap(Picture());
    // Without SetTransparentColor, the colour comes from the picture's bottom-left pixel, magenta
    // here.
    EXPECT_EQ(button.TransparentColor(), kMagenta);
    const QImage image = Render(button);
    // (22 - 6) div 2 = 8, (19 - 5) div 2 = 7.
    EXPECT_EQ(button.PictureRect(), QRect(8, 7, 6, 5));
    // Picture pixel (1, 1) lands at (8 + 1, 7 + 1) = (9, 8), and (4, 3) lands at (12, 10); no
    // magenta survives anywhere.
    EXPECT_EQ(At(image, 9, 8), QColor(Qt::red));
    EXPECT_EQ(At(image, 12, 10), QColor(Qt::green));
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 22; ++x)
            ASSERT_NE(At(image, x, y), kMagenta) << x << "," << y;
    EXPECT_EQ(At(image, 8, 7), kBackground);
}

TEST(OutlookBtn, HeldButtonMovesThePictureByOnePixel)
{
    TOutlookBtn button;
    button.resize(22, 19);
    button.SetStyle(bsMSOffice);
    button.SetBitmap(Picture());
    Enter(button);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    const QImage image = Render(button);
    // While held, the picture is drawn one pixel right and down: red at (10, 9), green at (13,
    // 11), and (9, 8) now shows the background through a magenta pixel.
    EXPECT_EQ(At(image, 10, 9), QColor(Qt::red));
    EXPECT_EQ(At(image, 13, 11), QColor(Qt::green));
    EXPECT_EQ(At(image, 9, 8), kBackground);
    EXPECT_EQ(button.PictureRect(), QRect(8, 7, 6, 5)); // the unmoved place
}

TEST(OutlookBtn, SetTransparentColourOverridesTheCornerPixel)
{
    TOutlookBtn button;
    button.resize(22, 19);
    button.SetBitmap(Picture());
    // A red transparent colour masks the red pixel and lets magenta draw: (9, 8) becomes
    // background, and (8, 7) turns magenta.
    button.SetTransparentColor(Qt::red);
    const QImage image = Render(button);
    EXPECT_EQ(At(image, 9, 8), kBackground);
    EXPECT_EQ(At(image, 8, 7), kMagenta);
    // An invalid QColor falls back to the bottom-left pixel's colour.
    button.SetTransparentColor(QColor());
    EXPECT_EQ(button.TransparentColor(), kMagenta);
}

TEST(OutlookBtn, DrawTransparentBitmapLeavesThePictureUnchanged)
{
    const QImage picture = Picture();
    QImage target(10, 10, QImage::Format_RGB32);
    target.fill(Qt::blue);
    QPainter painter(&target);
    // Drawn at (2, 3), so picture pixel (1, 1) lands at (3, 4). Magenta pixels leave the blue
    // target alone, and (1, 4) lies left of the picture.
    DrawTransparentBitmap(painter, picture, 2, 3, kMagenta);
    painter.end();
    // The source must compare equal to a fresh Picture(), so masking must not write into it.
    EXPECT_EQ(picture, Picture());
    EXPECT_EQ(target.pixelColor(3, 4), QColor(Qt::red));
    EXPECT_EQ(target.pixelColor(2, 3), QColor(Qt::blue));
    EXPECT_EQ(target.pixelColor(1, 4), QColor(Qt::blue));
}

TEST(OutlookBtn, PictureLargerThanTheButtonShowsItsMiddle)
{
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // Only the bottom-left pixel is magenta, so it becomes the transparent colour, and the red
    // centre is the one marked pixel.
    picture.setPixelColor(0, 39, kMagenta);
    picture.setPixelColor(20, 20, Qt::red);
    TOutlookBtn button;
    button.resize(22, 19);
    button.SetBitmap(picture);
    const QImage image = Render(button);
    // x = (22 - 40) div 2 = -9, y = (19 - 40) div 2 = -10.
    EXPECT_EQ(button.PictureRect(), QRect(-9, -10, 40, 40));
    // Picture pixel (20, 20) lands at (-9 + 20, -10 + 20) = (11, 10).
    EXPECT_EQ(At(image, 11, 10), QColor(Qt::red));
}

TEST(OutlookBtn, ClickOnlyOnReleaseInside)
{
    TOutlookBtn button;
    button.resize(22, 19);
    button.SetStyle(bsMSOffice);
    QSignalSpy clicks(&button, &TOutlookBtn::Click);
    QSignalSpy ups(&button, &TOutlookBtn::MouseUp);

    Enter(button);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks.count(), 0);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(clicks.count(), 1);
    // After a click inside, the pointer still counts as over the button, and the press is over.
    EXPECT_TRUE(button.Hot());
    EXPECT_FALSE(button.Pressed());

    // Released outside: no click, and the button goes flat.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(40, 5));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(ups.count(), 2);
    // A release outside clears both Hot and Pressed, and MouseUp still fires.
    EXPECT_FALSE(button.Hot());
    EXPECT_FALSE(button.Pressed());
    EXPECT_EQ(FrameOf(Render(button), button.palette()), Frame::None);

    // The right button neither presses nor clicks.
    QTest::mousePress(&button, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_FALSE(button.Pressed());
    QTest::mouseRelease(&button, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks.count(), 1);

    // A release without a press on the button is no click either.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks.count(), 1);
}

TEST(OutlookBtn, ClickThatHidesTheButtonLeavesItUnpressed)
{
    QWidget owner;
    owner.resize(100, 100);
    auto* lockBtn = new TOutlookBtn(&owner);
    auto* closeBtn = new TOutlookBtn(&owner);
    lockBtn->resize(22, 19);
    closeBtn->resize(22, 19);
    lockBtn->SetStyle(bsMSOffice);
    closeBtn->hide();
    // The Click handler hides the button while its release is still being handled. It must still
    // end up not pressed, and Hot stays set because no leave event is sent.
    QObject::connect(lockBtn, &TOutlookBtn::Click, [&] {
        lockBtn->hide();
        closeBtn->show();
    });
    Enter(*lockBtn);
    QTest::mousePress(lockBtn, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(lockBtn, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(lockBtn->isHidden());
    EXPECT_FALSE(lockBtn->Pressed());
    EXPECT_TRUE(lockBtn->Hot());
}

TEST(OutlookBtn, ClickHandlerMayDeleteTheButton)
{
    auto* button = new TOutlookBtn;
    button->resize(22, 19);
    bool clicked = false;
    // The handler deletes the unparented button while its release is still being handled; the test
    // needs that to return without a crash and the handler to have run.
    QObject::connect(button, &TOutlookBtn::Click, [&] {
        clicked = true;
        delete button;
    });
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(clicked);
}

// Rows of the image that hold a pixel other than the background.
std::pair<int, int> InkRows(const QImage& image)
{
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 1; x < image.width() - 1; ++x)
            if (At(image, x, y) != kBackground) {
                if (first < 0)
                    first = y;
                last = y;
            }
    // Both values are -1 when no row holds ink.
    return {first, last};
}

TEST(OutlookBtn, CaptionWithoutPictureIsCentredVertically)
{
    TOutlookBtn button;
    button.resize(8, 206); // btLeft
    button.SetStyle(bsMSOffice);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    font.setBold(true);
    button.SetFont(font);
    button.SetFontColor(QColor(0, 63, 94));
    button.SetCaption(QStringLiteral("<"));
    // Vertical centring puts the text rectangle at (206 - th) / 2, and every ink row must fall
    // inside it.
    const int th = QFontMetrics(font).height();
    const int top = (206 - th) / 2;
    const auto [first, last] = InkRows(Render(button));
    ASSERT_GE(first, 0) << "caption drawn";
    EXPECT_GE(first, top);
    EXPECT_LT(last, top + th);
}

TEST(OutlookBtn, HeldButtonMovesTheCaptionRightAndDown)
{
    TOutlookBtn button;
    button.resize(40, 30);
    // bsNone draws no frame, so every pixel that changes comes from the caption.
    button.SetStyle(bsNone);
    button.SetCaption(QStringLiteral("<>"));
    const QImage normal = Render(button);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(4, 10));
    const QImage pressed = Render(button);
    int ink = 0;
    // The held render, shifted by (1, 1), must equal the normal one over the 39 x 29 overlap; ink
    // counts the caption pixels, so an empty render cannot pass.
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 39; ++x) {
            ASSERT_EQ(At(pressed, x + 1, y + 1), At(normal, x, y)) << x << "," << y;
            ink += At(normal, x, y) != kBackground;
        }
    EXPECT_GT(ink, 5);
}

TEST(OutlookBtn, CaptionGoesThreePixelsUnderThePicture)
{
    TOutlookBtn button;
    button.resize(60, 60);
    button.SetStyle(bsNone);
    button.SetBitmap(Picture());
    button.SetCaption(QStringLiteral("Ab"));
    const int th = QFontMetrics(button.Font()).height();
    const QImage image = Render(button);
    // The picture and text heights are centred together: y = (60 - 5 - th) / 2 across, and x = (60
    // - 6) / 2 = 27.
    const int y = (60 - 5 - th) / 2;
    EXPECT_EQ(button.PictureRect(), QRect(27, y, 6, 5));
    // Nothing between the picture and the text rectangle, the text within it.
    const QImage below = image.copy(0, y + 5 + 3 + th, 60, 60 - (y + 5 + 3 + th));
    EXPECT_EQ(InkRows(below).first, -1);
    const auto [first, last] = InkRows(image.copy(0, y + 5, 60, 3 + th));
    // The strip from the picture's bottom down through the text rectangle holds the caption, whose
    // first ink lies at least 3 rows down, below the gap.
    EXPECT_GE(first, 3);
}

TEST(OutlookBtn, CheckedPutsTheCaptionOnTheButtonFace)
{
    TOutlookBtn button;
    button.resize(60, 30);
    button.SetStyle(bsNone);
    QImage plain = Render(button);
    button.SetChecked(true);
    EXPECT_EQ(Render(button), plain) << "checked without caption changes nothing";

    button.SetCaption(QStringLiteral("Mm"));
    // With a caption, checked fills part of the button with the palette's Button colour, more than
    // 10 pixels; unchecked with bsNone leaves none of it.
    const QColor face = QColor(button.palette().color(QPalette::Button).rgb());
    const QImage image = Render(button);
    int faceCount = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x)
            faceCount += At(image, x, y) == face;
    EXPECT_GT(faceCount, 10);
    button.SetChecked(false);
    const QImage unchecked = Render(button);
    int faceUnchecked = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x)
            faceUnchecked += At(unchecked, x, y) == face;
    EXPECT_EQ(faceUnchecked, 0);
}

TEST(OutlookBtn, OutlookStyleFillsTheFaceWhileHot)
{
    TOutlookBtn button;
    button.resize(22, 19);
    button.SetStyle(bsOutlook);
    // bsOutlook leaves the face unfilled until hot; once hot, the centre shows the Button colour.
    EXPECT_EQ(At(Render(button), 10, 10), kBackground);
    Enter(button);
    EXPECT_EQ(At(Render(button), 10, 10), QColor(button.palette().color(QPalette::Button).rgb()));
}

TEST(OutlookBtn, LongCaptionsAreCut)
{
    TOutlookBtn button;
    const QString text(50, QLatin1Char('x'));
    button.SetCaption(text);
    // Captions are cut to 43 UTF-16 units, and shorter ones are kept whole.
    EXPECT_EQ(button.Caption(), text.left(43));
    button.SetCaption(QStringLiteral("short"));
    EXPECT_EQ(button.Caption(), QStringLiteral("short"));
    // A character outside the basic plane is not split in two.
    const QString wide =
        QString(42, QLatin1Char('y')) + QString::fromUcs4(U"\U0001F600") + QStringLiteral("zz");
    button.SetCaption(wide);
    // The surrogate pair would take units 42 and 43, so cutting at 43 would split it; both halves
    // go, and 42 characters remain.
    EXPECT_EQ(button.Caption(), QString(42, QLatin1Char('y')));
}

} // namespace
} // namespace nimbrel
