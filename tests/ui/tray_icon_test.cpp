#include "app/fonts.h"
#include "app/tray_icon_painter.h"
#include "cities/settings.h"

#include <QPainter>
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
