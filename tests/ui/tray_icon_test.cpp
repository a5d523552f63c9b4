#include "window_kit/fonts.h"
#include "app/tray/tray_balloon.h"
#include "app/tray/tray_icon.h"
#include "app/tray/tray_icon_painter.h"
#include "cities/settings/settings.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace nimbrel;

namespace {
QFont DefaultIconFont()
{
    return FontFromSpec(Settings{}.IconFont);
}

const QColor kText = ToQColor(8404992);
const QColor kBack = ToQColor(13628410);

// What a 5-bit channel shows as.
int Quantised(int v)
{
    const int five = v >> 3;
    return (five << 3) | (five >> 2);
}

QRgb QuantisedRgb(const QColor& c)
{
    return qRgb(Quantised(c.red()), Quantised(c.green()), Quantised(c.blue()));
}

int CountColour(const QImage& img, QRgb colour, QRect area = QRect(1, 1, 14, 14))
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += img.pixel(x, y) == colour;
    return n;
}
} // namespace

TEST(TrayIcon, NavyFrameAndQuantisedBackgroundWithEmptyText)
{
    const QImage img = PaintTrayIcon(QString(), DefaultIconFont(), kText, kBack);
    ASSERT_EQ(img.size(), QSize(16, 16));
    const QRgb navy = QuantisedRgb(QColor(0, 0, 128));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(img.pixel(i, 0), navy);
        EXPECT_EQ(img.pixel(i, 15), navy);
        EXPECT_EQ(img.pixel(0, i), navy);
        EXPECT_EQ(img.pixel(15, i), navy);
    }
    // Frame on the background, nothing else.
    EXPECT_EQ(CountColour(img, QuantisedRgb(kBack)), 14 * 14);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(qAlpha(img.pixel(x, y)), 255);
}

TEST(TrayIcon, ColoursDifferingOnlyInLowThreeBitsLookTheSame)
{
    const QImage a = PaintTrayIcon(QStringLiteral("20"), DefaultIconFont(), QColor(0, 64, 128),
                                   QColor(250, 243, 207));
    const QImage b = PaintTrayIcon(QStringLiteral("20"), DefaultIconFont(), QColor(7, 71, 135),
                                   QColor(255, 247, 200));
    EXPECT_EQ(a, b);
    const QImage c = PaintTrayIcon(QStringLiteral("20"), DefaultIconFont(), QColor(0, 64, 128),
                                   QColor(240, 243, 207));
    EXPECT_NE(a, c);
}

TEST(TrayIcon, TemperatureIsDrawnCentredInTheTextColour)
{
    const QImage img = PaintTrayIcon(QStringLiteral("20"), DefaultIconFont(), kText, kBack);
    const QRgb text = QuantisedRgb(kText);
    const int inked = CountColour(img, text);
    EXPECT_GT(inked, 12) << "the digits must be visible";
    // Centred: the ink's bounding box is balanced within a pixel or so.
    int left = 16, right = -1, top = 16, bottom = -1;
    for (int y = 1; y < 15; ++y)
        for (int x = 1; x < 15; ++x)
            if (img.pixel(x, y) == text) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_LE(std::abs(left - (15 - right)), 2);
    EXPECT_LE(std::abs(top - (15 - bottom)), 3);
    // Two digits side by side: ink in both halves.
    EXPECT_GT(CountColour(img, text, QRect(1, 1, 7, 14)), 4);
    EXPECT_GT(CountColour(img, text, QRect(8, 1, 7, 14)), 4);
}

TEST(TrayIcon, FontColourNeverShowsOnlyTheTextColourDoes)
{
    // The icon takes its colour from the text colour argument only; QFont carries none,
    // and a different text colour changes the ink.
    const QImage a = PaintTrayIcon(QStringLiteral("7"), DefaultIconFont(), Qt::red, kBack);
    EXPECT_GT(CountColour(a, QuantisedRgb(Qt::red)), 3);
    EXPECT_EQ(CountColour(a, QuantisedRgb(kText)), 0);
}

TEST(TrayIcon, WideTextLosesColumnsOnBothSidesAndStaysCentred)
{
    const QString wide = QStringLiteral("-88888");
    const QImage img = PaintTrayIcon(wide, DefaultIconFont(), kText, kBack);
    // The same text drawn on a wide canvas, cut to its middle 16 columns, matches the ink
    // of the icon (frame aside, which the text covers where they meet).
    QImage big(96, 16, QImage::Format_RGB555);
    big.setDotsPerMeterX(3780);
    big.setDotsPerMeterY(3780);
    big.fill(kBack);
    {
        QPainter p(&big);
        QFont f = DefaultIconFont();
        f.setStyleStrategy(QFont::NoAntialias);
        f.setHintingPreference(QFont::PreferFullHinting);
        p.setFont(f);
        p.setPen(kText);
        p.drawText(QRect(0, 0, 96, 16), Qt::AlignCenter, wide);
    }
    const QRgb text = QuantisedRgb(kText);
    // Centring rounds, so the cut may sit one column either way of the exact middle.
    int bestMismatches = 16 * 16;
    for (int offset : {39, 40, 41}) {
        const QImage middle = big.copy(offset, 0, 16, 16).convertToFormat(QImage::Format_RGB32);
        int mismatches = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                mismatches += (img.pixel(x, y) == text) != (middle.pixel(x, y) == text);
        bestMismatches = std::min(bestMismatches, mismatches);
    }
    EXPECT_EQ(bestMismatches, 0);
    // Ink reaches both outer columns: the text was cut at both sides.
    EXPECT_GT(CountColour(img, text, QRect(0, 0, 1, 16)), 0);
    EXPECT_GT(CountColour(img, text, QRect(15, 0, 1, 16)), 0);
}

namespace {
// The bounding box of the text colour's ink inside the frame.
QRect InkBox(const QImage& img, QRgb ink)
{
    QRect box;
    const int frame = img.width() / 16;
    for (int y = frame; y < img.height() - frame; ++y)
        for (int x = frame; x < img.width() - frame; ++x)
            if (img.pixel(x, y) == ink)
                box |= QRect(x, y, 1, 1);
    return box;
}
} // namespace

TEST(TrayIcon, AtRatioTwoTheFrameIsTwoDevicePixelsAndTheRestBackground)
{
    const QImage img = PaintTrayIcon(QString(), DefaultIconFont(), kText, kBack, 2);
    ASSERT_EQ(img.size(), QSize(32, 32));
    EXPECT_EQ(img.devicePixelRatio(), 2);
    const QRgb navy = QuantisedRgb(QColor(0, 0, 128));
    for (int i = 0; i < 32; ++i)
        for (int edge : {0, 1, 30, 31}) {
            EXPECT_EQ(img.pixel(i, edge), navy) << i << "," << edge;
            EXPECT_EQ(img.pixel(edge, i), navy) << edge << "," << i;
        }
    EXPECT_EQ(CountColour(img, QuantisedRgb(kBack), QRect(2, 2, 28, 28)), 28 * 28);
}

TEST(TrayIcon, AtRatioTwoTheTextIsDrawnTwiceAsTallNotScaledUp)
{
    const QRgb ink = QuantisedRgb(kText);
    for (const QString& text :
         {QStringLiteral("20"), QStringLiteral("-5"), QStringLiteral("7"), QStringLiteral("+13")}) {
        SCOPED_TRACE(text.toStdString());
        const QImage one = PaintTrayIcon(text, DefaultIconFont(), kText, kBack, 1);
        const QImage two = PaintTrayIcon(text, DefaultIconFont(), kText, kBack, 2);
        ASSERT_EQ(one.size(), QSize(16, 16));
        ASSERT_EQ(two.size(), QSize(32, 32));
        const QRect small = InkBox(one, ink);
        const QRect large = InkBox(two, ink);
        ASSERT_FALSE(small.isEmpty());
        // Twice as tall and wide within the rounding of a glyph rendered at its own size.
        EXPECT_NEAR(large.height(), 2 * small.height(), 2);
        EXPECT_NEAR(large.width(), 2 * small.width(), 3);
        // Still centred on the larger picture.
        EXPECT_LE(std::abs(large.left() - (31 - large.right())), 3);
        EXPECT_LE(std::abs(large.top() - (31 - large.bottom())), 4);
        // Not the small picture blown up: that one's ink comes in 2 x 2 blocks only.
        const QImage blownUp = one.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        EXPECT_NE(two.convertToFormat(QImage::Format_RGB32),
                  blownUp.convertToFormat(QImage::Format_RGB32));
        bool oddEdge = false;
        for (int y = 2; y < 30 && !oddEdge; ++y)
            for (int x = 2; x < 30 && !oddEdge; x += 2)
                oddEdge = (two.pixel(x, y) == ink) != (two.pixel(x + 1, y) == ink);
        EXPECT_TRUE(oddEdge) << "every ink run starts on an even column, as in a scaled picture";
    }
}

TEST(TrayIcon, RatioOneIsTheSixteenPixelPicture)
{
    for (const QString& text : {QString(), QStringLiteral("20"), QStringLiteral("-88888")}) {
        const QImage plain = PaintTrayIcon(text, DefaultIconFont(), kText, kBack);
        const QImage one = PaintTrayIcon(text, DefaultIconFont(), kText, kBack, 1);
        EXPECT_EQ(one.size(), QSize(16, 16));
        EXPECT_EQ(one.devicePixelRatio(), 1);
        EXPECT_EQ(plain, one);
    }
}

namespace {
struct MenuCase
{
    const char* what;
    QPoint pointer;
    QRect workArea;
    QPoint expected;
};
} // namespace

TEST(TrayIcon, MenuOpensAtThePointerInsideTheWorkArea)
{
    const QSize menu(150, 200);
    const MenuCase cases[] = {
        {"from a bottom panel: above it, inside the right edge",
         {1010, 755},
         {0, 0, 1024, 740},
         {874, 540}},
        {"inside the work area with room: at the pointer",
         {100, 100},
         {0, 0, 1024, 740},
         {100, 100}},
        {"near the bottom of the work area: ending at the pointer",
         {100, 700},
         {0, 0, 1024, 740},
         {100, 500}},
        {"from a top panel: below it", {1000, 10}, {0, 28, 1024, 740}, {874, 28}},
        {"from a left panel: right of it", {5, 300}, {40, 0, 984, 768}, {40, 300}},
    };
    for (const MenuCase& c : cases)
        EXPECT_EQ(TTrayIcon::MenuPosition(c.pointer, menu, c.workArea), c.expected) << c.what;
}

// The warning's mark sits in the top right corner inside the frame; the digits keep every
// pixel they have without it, at 1x and 2x.
TEST(TrayIcon, TheWarningMarkTakesTheCornerAndLeavesTheTemperatureWhole)
{
    const QColor red(0xE3, 0x16, 0x1B);
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        for (const char* temperature : {"20", "-12", "8"}) {
            const QString text = QString::fromLatin1(temperature);
            const QImage plain = PaintTrayIcon(text, DefaultIconFont(), kText, kBack, ratio);
            const QImage marked =
                PaintTrayIcon(text, DefaultIconFont(), kText, kBack, ratio, red);
            const int side = qRound(16 * ratio);
            ASSERT_EQ(marked.size(), QSize(side, side));
            const QRgb ink = QuantisedRgb(kText);
            const QRect whole(0, 0, side, side);
            EXPECT_EQ(CountColour(marked, ink, whole), CountColour(plain, ink, whole)) << temperature;
            // Red in the corner, the frame still navy around it.
            EXPECT_GT(CountColour(marked, QuantisedRgb(red),
                                  QRect(qRound(12 * ratio), qRound(1 * ratio), qRound(3 * ratio),
                                        qRound(2 * ratio))),
                      0)
                << temperature;
            EXPECT_EQ(marked.pixel(side - 1, 0), plain.pixel(side - 1, 0));
            EXPECT_EQ(CountColour(marked, QuantisedRgb(red), QRect(0, side / 2, side, side / 2)), 0);
        }
    }
}

// Where no notification service runs, the balloon shows every message of a burst.
TEST(TrayIcon, TheBalloonKeepsEveryMessageOfABurstAndAClickOpens)
{
    TTrayBalloon balloon;
    balloon.ShowMessage(QStringLiteral("Storm — Tromso"), QStringLiteral("Until noon"), {});
    balloon.ShowMessage(QStringLiteral("Oslo"), QStringLiteral("Rain from 17:05"), {});
    EXPECT_TRUE(balloon.isVisible());
    EXPECT_EQ(balloon.lbTitle->text(), QStringLiteral("Storm — Tromso"));
    EXPECT_TRUE(balloon.lbText->text().contains(QStringLiteral("Until noon")));
    EXPECT_TRUE(balloon.lbText->text().contains(QStringLiteral("Rain from 17:05")));
    QSignalSpy clicked(&balloon, &TTrayBalloon::Clicked);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&balloon, &press);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(balloon.isVisible());
}

// Without an XEmbed tray the icon goes to a StatusNotifier host or to Qt's tray icon, and
// says once, from the event loop, that it is on screen: the program's start goes on then.
TEST(TrayIcon, WithoutAnXEmbedTrayItTellsOnceFromTheEventLoopThatItIsOnScreen)
{
    TTrayIcon icon;
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::white);
    icon.SetPicture(picture);
    QSignalSpy told(&icon, &TTrayIcon::OnScreen);
    icon.show();
    EXPECT_EQ(told.count(), 0) << "told from inside show()";
    ASSERT_TRUE(told.wait(2000));
    icon.hide();
    icon.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(told.count(), 1);
}
