// nimbrel-draw-flags <folder>
//
// Draws the flag pictures of the shipped language files, 16 x 11 like the menu's small
// icons: one <base>.png per language file, each a flag simplified so that it still reads at
// this size (the Union Flag without its thin fimbriations, Spain's without the arms,
// Brazil's without the stars and motto, China's with its stars as small marks).
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <cstdio>
#include <initializer_list>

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

QImage Bands(std::initializer_list<QColor> colours, Qt::Orientation orientation)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    const int count = int(colours.size());
    const int length = orientation == Qt::Horizontal ? kHeight : kWidth;
    int i = 0;
    for (const QColor& colour : colours) {
        // Rounded borders spread the odd pixels evenly between the bands.
        const int from = (length * i + count / 2) / count;
        const int to = (length * (i + 1) + count / 2) / count;
        if (orientation == Qt::Horizontal)
            p.fillRect(0, from, kWidth, to - from, colour);
        else
            p.fillRect(from, 0, to - from, kHeight, colour);
        ++i;
    }
    return image;
}

QImage GermanFlag()
{
    return Bands({QColor(0, 0, 0), QColor(221, 0, 0), QColor(255, 206, 0)}, Qt::Horizontal);
}

QImage FrenchFlag()
{
    return Bands({QColor(0, 35, 149), Qt::white, QColor(237, 41, 57)}, Qt::Vertical);
}

QImage ItalianFlag()
{
    return Bands({QColor(0, 146, 70), Qt::white, QColor(206, 43, 55)}, Qt::Vertical);
}

QImage PolishFlag()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, kWidth, 5, Qt::white);
    p.fillRect(0, 5, kWidth, kHeight - 5, QColor(220, 20, 60));
    return image;
}

QImage UkrainianFlag()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, kWidth, 5, QColor(0, 87, 183));
    p.fillRect(0, 5, kWidth, kHeight - 5, QColor(255, 215, 0));
    return image;
}

// Red, a yellow band twice as high, red.
QImage SpanishFlag()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    const QColor red(170, 21, 27);
    p.fillRect(0, 0, kWidth, 3, red);
    p.fillRect(0, 3, kWidth, 5, QColor(241, 191, 0));
    p.fillRect(0, 8, kWidth, 3, red);
    return image;
}

QImage JapaneseFlag()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(188, 0, 45));
    p.drawEllipse(QPointF(kWidth / 2.0, kHeight / 2.0), 3.3, 3.3);
    return image;
}

QPolygonF Star(QPointF centre, double outer)
{
    QPolygonF star;
    const double inner = outer * 0.382;
    for (int i = 0; i < 10; ++i) {
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const double r = i % 2 == 0 ? outer : inner;
        star << centre + QPointF(r * std::cos(angle), r * std::sin(angle));
    }
    return star;
}

// One large star and four small ones in the upper hoist; the small ones are dots here.
QImage ChineseFlag()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(QColor(238, 28, 37));
    QPainter p(&image);
    const QColor yellow(255, 255, 0);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(yellow);
    p.drawPolygon(Star(QPointF(3, 3), 2.6));
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const QPoint dot : {QPoint(6, 1), QPoint(7, 2), QPoint(7, 4), QPoint(6, 5)})
        p.fillRect(QRect(dot, QSize(1, 1)), yellow);
    return image;
}

// The green field, the yellow rhombus and the blue globe, without the stars and the band.
QImage BrazilianFlag()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(QColor(0, 151, 57));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(254, 221, 0));
    p.drawPolygon(QPolygonF{QPointF(1.5, kHeight / 2.0), QPointF(kWidth / 2.0, 1.2),
                            QPointF(kWidth - 1.5, kHeight / 2.0),
                            QPointF(kWidth / 2.0, kHeight - 1.2)});
    p.setBrush(QColor(0, 39, 118));
    p.drawEllipse(QPointF(kWidth / 2.0, kHeight / 2.0), 2.6, 2.6);
    return image;
}

struct Flag
{
    const char* base;
    QImage (*draw)();
};

constexpr Flag kFlags[] = {
    {"english", EnglishFlag},         {"russian", RussianFlag},
    {"german", GermanFlag},           {"french", FrenchFlag},
    {"spanish", SpanishFlag},         {"italian", ItalianFlag},
    {"portuguese_br", BrazilianFlag}, {"polish", PolishFlag},
    {"ukrainian", UkrainianFlag},     {"chinese_simplified", ChineseFlag},
    {"japanese", JapaneseFlag},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: nimbrel-draw-flags <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    for (const Flag& flag : kFlags) {
        if (!flag.draw().save(folder + QLatin1String(flag.base) + QStringLiteral(".png"))) {
            std::fprintf(stderr, "cannot write the flags into %s\n", argv[1]);
            return 1;
        }
    }
    return 0;
}
