// The forecast window's weather pictures on screens of more than one device pixel a point:
// a pack's NN@2x.png is taken there, the plain NN.png everywhere else. The suite runs twice,
// at the ratio QT_SCALE_FACTOR gives (1 without it, 2 in its own CTest entry).

#include "app/windows.h"
#include "tests/window/window_test_support.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>

using namespace nimbrel;
using namespace nimbrel::test;

namespace {

class SharpPicturesTest : public WindowTest
{
protected:
    static double Ratio() { return qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble(); }

    QString SharpPath(const std::string& size, const std::string& code) const
    {
        return PicturePath(size, code).chopped(4) + QStringLiteral("@2x.png");
    }
    // A sharp picture a plain one scaled up could never give: columns of two colours
    // one device pixel wide.
    void WriteSharpPicture(const std::string& size, const std::string& code, const QColor& a,
                           const QColor& b)
    {
        QImage image(size == "large" ? QSize(128, 80) : QSize(64, 40), QImage::Format_RGB32);
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                image.setPixelColor(x, y, x % 2 ? b : a);
        QDir().mkpath(QFileInfo(SharpPath(size, code)).path());
        ASSERT_TRUE(image.save(SharpPath(size, code), "PNG"));
    }
    // Day 2 of the sample document shows picture 07.
    QLabel* ShowSampleDay2()
    {
        CityRecord city;
        city.xml = ReadFixture("xoap_daily_metric.xml");
        Start("LastCity=0", {city});
        return Windows().fmHint->Label(QStringLiteral("im2"));
    }
};

TEST_F(SharpPicturesTest, TheScreenHasTheRatioOfTheTestRun)
{
    EXPECT_DOUBLE_EQ(qApp->devicePixelRatio(), Ratio());
}

TEST_F(SharpPicturesTest, ASharpPictureIsTakenOnlyWhereTheScreenHasTheDevicePixels)
{
    WritePicture("large", "07", Qt::gray);
    WriteSharpPicture("large", "07", Qt::red, Qt::blue);
    QLabel* im2 = ShowSampleDay2();
    ASSERT_FALSE(im2->pixmap().isNull());
    // The layout never changes: the image keeps its design size.
    EXPECT_EQ(im2->size(), QSize(64, 40));
    const QImage shown = im2->grab().toImage();
    if (Ratio() > 1) {
        EXPECT_DOUBLE_EQ(im2->pixmap().devicePixelRatio(), 2.0);
        EXPECT_EQ(im2->pixmap().size(), QSize(128, 80));
        // Every device pixel shows the sharp picture's own pixel.
        ASSERT_EQ(shown.size(), QSize(128, 80));
        EXPECT_EQ(shown.pixelColor(10, 10), QColor(Qt::red));
        EXPECT_EQ(shown.pixelColor(11, 10), QColor(Qt::blue));
    } else {
        // At ratio 1 the plain file, exactly as before the sharp ones existed.
        EXPECT_DOUBLE_EQ(im2->pixmap().devicePixelRatio(), 1.0);
        EXPECT_EQ(im2->pixmap().toImage(), QImage(PicturePath("large", "07")));
        ASSERT_EQ(shown.size(), QSize(64, 40));
        EXPECT_EQ(shown.pixelColor(10, 10), QColor(Qt::gray));
    }
}

TEST_F(SharpPicturesTest, APackWithoutSharpPicturesShowsThePlainOnes)
{
    WritePicture("large", "07", Qt::gray);
    QLabel* im2 = ShowSampleDay2();
    ASSERT_FALSE(im2->pixmap().isNull());
    EXPECT_DOUBLE_EQ(im2->pixmap().devicePixelRatio(), 1.0);
    EXPECT_EQ(im2->pixmap().size(), QSize(64, 40));
    EXPECT_EQ(im2->size(), QSize(64, 40));
    const QImage shown = im2->grab().toImage();
    EXPECT_EQ(shown.size(), QSize(64, 40) * Ratio());
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::gray));
}

} // namespace
