#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QString>
#include <gtest/gtest.h>
#include <utility>

namespace {

const QString kProgram = QStringLiteral(NIMBREL_PROGRAM_DIR "/");
const QString kPictures = kProgram + QStringLiteral("Pictures/");

// A picture that shows something: enough visible pixels in more than one colour.
void ExpectDrawn(const QString& path, QSize size)
{
    SCOPED_TRACE(path.toStdString());
    ASSERT_TRUE(QFileInfo::exists(path));
    const QImage image(path);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), size);
    int visible = 0;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) > 128) {
                ++visible;
                colours.insert(p);
            }
        }
    EXPECT_GT(visible, image.width() * image.height() / 10);
    EXPECT_GT(colours.size(), 2);
    // The background stays clear, so the window's colour shows around the picture.
    EXPECT_EQ(qAlpha(image.pixel(0, image.height() - 1)), 0);
}

TEST(PicturePack, EveryCodeInBothSizes)
{
    const QString pack = kPictures + QStringLiteral("Stardock Icon/");
    for (int code = 1; code <= 47; ++code) {
        const QString name = QStringLiteral("%1.png").arg(code, 2, 10, QLatin1Char('0'));
        ExpectDrawn(pack + QStringLiteral("large/") + name, {64, 40});
        ExpectDrawn(pack + QStringLiteral("small/") + name, {32, 20});
    }
}

int VisiblePixels(const QImage& image)
{
    int visible = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            visible += qAlpha(image.pixel(x, y)) > 128;
    return visible;
}

TEST(PicturePack, EveryCodeInBothSizesForDevicePixelRatioTwo)
{
    const QString pack = kPictures + QStringLiteral("Stardock Icon/");
    for (int code = 1; code <= 47; ++code)
        for (const auto& [size, plainSize] :
             {std::pair{"large/", QSize(64, 40)}, std::pair{"small/", QSize(32, 20)}}) {
            const QString base = pack + QLatin1String(size) +
                                 QStringLiteral("%1").arg(code, 2, 10, QLatin1Char('0'));
            const QString sharpPath = base + QStringLiteral("@2x.png");
            ExpectDrawn(sharpPath, plainSize * 2);
            const QImage sharp(sharpPath);
            const QImage plain(base + QStringLiteral(".png"));
            // The same picture, drawn on the finer grid rather than scaled up from the plain one.
            EXPECT_NE(sharp.convertToFormat(QImage::Format_ARGB32),
                      plain.scaled(plainSize * 2).convertToFormat(QImage::Format_ARGB32))
                << sharpPath.toStdString();
            const double coverage = double(VisiblePixels(sharp)) / (4.0 * VisiblePixels(plain));
            EXPECT_NEAR(coverage, 1.0, 0.25) << sharpPath.toStdString();
        }
}

TEST(PicturePack, CodesLookDifferent)
{
    const QString small = kPictures + QStringLiteral("Stardock Icon/small/");
    // Day and night, rain and snow, thunder and showers must be told apart.
    const std::pair<const char*, const char*> pairs[] = {{"01", "33"}, {"12", "22"}, {"15", "12"},
                                                         {"11", "07"}, {"30", "31"}, {"25", "26"}};
    for (const auto& [a, b] : pairs)
        EXPECT_NE(QImage(small + a + ".png"), QImage(small + b + ".png")) << a << " " << b;
}

TEST(PicturePack, ButtonPictures)
{
    ExpectDrawn(kProgram + QStringLiteral("Buttons/lock.png"), {22, 19});
    ExpectDrawn(kProgram + QStringLiteral("Buttons/close.png"), {22, 19});
    ExpectDrawn(kProgram + QStringLiteral("Buttons/shadow.png"), {17, 12});
}

TEST(PicturePack, PicturesFolderHoldsOnlyPacks)
{
    // The settings dialog offers every entry of Pictures/ as a pack.
    EXPECT_FALSE(QFileInfo::exists(kPictures + QStringLiteral("Buttons")));
    EXPECT_TRUE(QFileInfo(kPictures + QStringLiteral("Stardock Icon")).isDir());
}

} // namespace
