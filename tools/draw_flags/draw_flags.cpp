// nimbrel-draw-flags <folder>
//
// Draws the flag pictures of the shipped language files, 16 x 11 like the menu's small
// icons: russian.png (the white, blue and red bands) and english.png (a simplified Union
// Flag that still reads at this size).
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

constexpr int kWidth = 16;
constexpr int kHeight = 11;

QImage RussianFlag()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, kWidth, 4, QColor(255, 255, 255));
    p.fillRect(0, 4, kWidth, 3, QColor(0, 57, 166));
    p.fillRect(0, 7, kWidth, 4, QColor(213, 43, 30));
    return image;
}

QImage EnglishFlag()
{
    const QColor blue(1, 33, 105);
    const QColor red(200, 16, 46);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(blue);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QLineF diagonal1(0, 0, kWidth, kHeight);
    const QLineF diagonal2(0, kHeight, kWidth, 0);
    p.setPen(QPen(Qt::white, 3.5));
    p.drawLine(diagonal1);
    p.drawLine(diagonal2);
    p.setPen(QPen(red, 1.5));
    p.drawLine(diagonal1);
    p.drawLine(diagonal2);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(0, 3, kWidth, 5, Qt::white);
    p.fillRect(5, 0, 6, kHeight, Qt::white);
    p.fillRect(0, 4, kWidth, 3, red);
    p.fillRect(6, 0, 4, kHeight, red);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: nimbrel-draw-flags <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    if (!RussianFlag().save(folder + QStringLiteral("russian.png")) ||
        !EnglishFlag().save(folder + QStringLiteral("english.png"))) {
        std::fprintf(stderr, "cannot write the flags into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
