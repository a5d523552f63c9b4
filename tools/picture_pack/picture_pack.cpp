// Draws Nimbrel's own picture pack "Stardock Icon" and the forecast window's button
// pictures. Run by the build; with --sheet it also writes a contact sheet of everything
// on the forecast window's light yellow, for looking the pictures over.
//
//   nimbrel-picture-pack <program folder> [--sheet <file.png>]
//
// The pack goes to Pictures/Stardock Icon/{large,small}/NN.png, with NN@2x.png beside each
// for screens of device pixel ratio 2. The button pictures go
// to Buttons/, not under Pictures/: every entry there is offered as a picture pack.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

enum class Sky
{
    None,
    Sun,
    Moon
};

enum class Cover
{
    Clear,
    Few,      // mostly sunny / clear: one small cloud
    Partly,   // a cloud beside the sun or moon
    Broken,   // two clouds with the sun or moon between
    Mostly,   // the sun or moon peeks from behind a big cloud
    Overcast, // clouds only
    Dreary,   // dark clouds only
};

enum class Fall
{
    None,
    Drizzle,
    Showers,
    Rain,
    Flurries,
    Snow,
    Ice,
    Sleet,
    FreezingRain,
    RainSnow,
    RainSleet,
    Thunder,
};

enum class Extra
{
    None,
    Fog,
    Haze,
    Wind,
    Hot,
    Cold,
};

struct Weather
{
    int code;
    Sky sky;
    Cover cover;
    Fall fall;
    Extra extra;
    const char* what; // for the contact sheet
};

// Codes as the services name them: those of service A directly, those of the XOAP feed
// through its icon map. Codes nobody names yet still get a fitting picture.
const Weather kWeather[] = {
    {1, Sky::Sun, Cover::Clear, Fall::None, Extra::None, "sunny"},
    {2, Sky::Sun, Cover::Few, Fall::None, Extra::None, "mostly sunny"},
    {3, Sky::Sun, Cover::Partly, Fall::None, Extra::None, "partly sunny"},
    {4, Sky::Sun, Cover::Broken, Fall::None, Extra::None, "intermittent clouds"},
    {5, Sky::Sun, Cover::Clear, Fall::None, Extra::Haze, "hazy sunshine"},
    {6, Sky::Sun, Cover::Mostly, Fall::None, Extra::None, "mostly cloudy"},
    {7, Sky::None, Cover::Overcast, Fall::None, Extra::None, "cloudy"},
    {8, Sky::None, Cover::Dreary, Fall::None, Extra::None, "dreary"},
    {9, Sky::None, Cover::Overcast, Fall::Drizzle, Extra::None, "drizzle"},
    {10, Sky::Sun, Cover::Mostly, Fall::Drizzle, Extra::None, "sun and drizzle"},
    {11, Sky::None, Cover::Clear, Fall::None, Extra::Fog, "fog"},
    {12, Sky::None, Cover::Overcast, Fall::Showers, Extra::None, "showers"},
    {13, Sky::Sun, Cover::Mostly, Fall::Showers, Extra::None, "mostly cloudy, showers"},
    {14, Sky::Sun, Cover::Partly, Fall::Showers, Extra::None, "partly sunny, showers"},
    {15, Sky::None, Cover::Dreary, Fall::Thunder, Extra::None, "thunderstorms"},
    {16, Sky::Sun, Cover::Mostly, Fall::Thunder, Extra::None, "mostly cloudy, t-storms"},
    {17, Sky::Sun, Cover::Partly, Fall::Thunder, Extra::None, "partly sunny, t-storms"},
    {18, Sky::None, Cover::Dreary, Fall::Rain, Extra::None, "rain"},
    {19, Sky::None, Cover::Overcast, Fall::Flurries, Extra::None, "flurries"},
    {20, Sky::Sun, Cover::Mostly, Fall::Flurries, Extra::None, "mostly cloudy, flurries"},
    {21, Sky::Sun, Cover::Partly, Fall::Flurries, Extra::None, "partly sunny, flurries"},
    {22, Sky::None, Cover::Overcast, Fall::Snow, Extra::None, "snow"},
    {23, Sky::Sun, Cover::Mostly, Fall::Snow, Extra::None, "mostly cloudy, snow"},
    {24, Sky::None, Cover::Overcast, Fall::Ice, Extra::None, "ice"},
    {25, Sky::None, Cover::Overcast, Fall::Sleet, Extra::None, "sleet"},
    {26, Sky::None, Cover::Overcast, Fall::FreezingRain, Extra::None, "freezing rain"},
    {27, Sky::None, Cover::Overcast, Fall::Snow, Extra::Wind, "blowing snow"},
    {28, Sky::None, Cover::Overcast, Fall::RainSleet, Extra::None, "rain and sleet"},
    {29, Sky::None, Cover::Overcast, Fall::RainSnow, Extra::None, "rain and snow"},
    {30, Sky::Sun, Cover::Clear, Fall::None, Extra::Hot, "hot"},
    {31, Sky::None, Cover::Clear, Fall::None, Extra::Cold, "cold"},
    {32, Sky::None, Cover::Clear, Fall::None, Extra::Wind, "windy"},
    {33, Sky::Moon, Cover::Clear, Fall::None, Extra::None, "clear night"},
    {34, Sky::Moon, Cover::Few, Fall::None, Extra::None, "mostly clear night"},
    {35, Sky::Moon, Cover::Partly, Fall::None, Extra::None, "partly cloudy night"},
    {36, Sky::Moon, Cover::Broken, Fall::None, Extra::None, "intermittent clouds night"},
    {37, Sky::Moon, Cover::Clear, Fall::None, Extra::Haze, "hazy moonlight"},
    {38, Sky::Moon, Cover::Mostly, Fall::None, Extra::None, "mostly cloudy night"},
    {39, Sky::Moon, Cover::Partly, Fall::Showers, Extra::None, "partly cloudy, showers, night"},
    {40, Sky::Moon, Cover::Mostly, Fall::Showers, Extra::None, "mostly cloudy, showers, night"},
    {41, Sky::Moon, Cover::Partly, Fall::Thunder, Extra::None, "partly cloudy, t-storms, night"},
    {42, Sky::Moon, Cover::Mostly, Fall::Thunder, Extra::None, "mostly cloudy, t-storms, night"},
    {43, Sky::Moon, Cover::Mostly, Fall::Flurries, Extra::None, "mostly cloudy, flurries, night"},
    {44, Sky::Moon, Cover::Mostly, Fall::Snow, Extra::None, "mostly cloudy, snow, night"},
    {45, Sky::Moon, Cover::Mostly, Fall::Rain, Extra::None, "rain, night"},
    {46, Sky::Moon, Cover::Mostly, Fall::RainSnow, Extra::None, "rain and snow, night"},
    {47, Sky::Moon, Cover::Clear, Fall::None, Extra::Wind, "windy night"},
};

// Everything is drawn on a 64 x 40 plan; the small size scales it by half and uses
// thicker lines and fewer, larger drops so that it still reads at 32 x 20.
struct Pen
{
    bool small;
    double Line(double large) const { return small ? std::max(large * 1.6, 2.0) : large; }
};

QPointF Polar(QPointF centre, double degrees, double distance)
{
    const double a = degrees * std::numbers::pi / 180.0;
    return centre + QPointF(std::cos(a) * distance, std::sin(a) * distance);
}

void DrawSun(QPainter& p, const Pen& pen, QPointF c, double r, bool rays)
{
    if (rays) {
        p.setPen(QPen(QColor(255, 166, 0), pen.Line(1.8), Qt::SolidLine, Qt::RoundCap));
        const int count = pen.small ? 8 : 12;
        for (int i = 0; i < count; ++i) {
            const double a = 360.0 / count * i + 8;
            p.drawLine(Polar(c, a, r + 2.5), Polar(c, a, r + (i % 2 ? 5.5 : 7.5)));
        }
    }
    QRadialGradient fill(c - QPointF(r / 3, r / 3), r * 1.4);
    fill.setColorAt(0, QColor(255, 244, 140));
    fill.setColorAt(0.6, QColor(255, 208, 40));
    fill.setColorAt(1, QColor(255, 150, 0));
    p.setBrush(fill);
    p.setPen(QPen(QColor(214, 110, 0), pen.Line(1.1)));
    p.drawEllipse(c, r, r);
}

void DrawMoon(QPainter& p, const Pen& pen, QPointF c, double r)
{
    QPainterPath disc;
    disc.addEllipse(c, r, r);
    QPainterPath bite;
    bite.addEllipse(c + QPointF(r * 0.55, -r * 0.35), r * 0.85, r * 0.85);
    const QPainterPath crescent = disc.subtracted(bite);
    QLinearGradient fill(c - QPointF(r, r), c + QPointF(r, r));
    fill.setColorAt(0, QColor(255, 246, 190));
    fill.setColorAt(1, QColor(236, 200, 90));
    p.setBrush(fill);
    p.setPen(QPen(QColor(130, 100, 20), pen.Line(1.1)));
    p.drawPath(crescent);
}

void DrawStar(QPainter& p, const Pen& pen, QPointF c, double r)
{
    QPainterPath star;
    for (int i = 0; i < 8; ++i) {
        const QPointF v = Polar(c, 45.0 * i - 90, i % 2 ? r * 0.3 : r);
        if (i == 0)
            star.moveTo(v);
        else
            star.lineTo(v);
    }
    star.closeSubpath();
    p.setBrush(QColor(255, 225, 90));
    p.setPen(QPen(QColor(150, 120, 20), pen.Line(0.7)));
    p.drawPath(star);
}

// A cumulus filling `box`: a flat base with three bumps on top.
QPainterPath CloudPath(const QRectF& box)
{
    const double w = box.width();
    const double h = box.height();
    const double base = h * 0.5;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(QRectF(box.left(), box.bottom() - base, w, base), base / 2, base / 2);
    path.addEllipse(QRectF(box.left() + w * 0.08, box.top() + h * 0.30, w * 0.38, h * 0.62));
    path.addEllipse(QRectF(box.left() + w * 0.28, box.top(), w * 0.44, h * 0.80));
    path.addEllipse(QRectF(box.left() + w * 0.56, box.top() + h * 0.22, w * 0.36, h * 0.62));
    return path.simplified();
}

void DrawCloud(QPainter& p, const Pen& pen, const QRectF& box, bool dark)
{
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    if (dark) {
        fill.setColorAt(0, QColor(150, 158, 170));
        fill.setColorAt(1, QColor(96, 104, 118));
    } else {
        fill.setColorAt(0, QColor(255, 255, 255));
        fill.setColorAt(1, QColor(208, 216, 228));
    }
    p.setBrush(fill);
    p.setPen(QPen(dark ? QColor(58, 64, 76) : QColor(104, 116, 134), pen.Line(1.2)));
    p.drawPath(CloudPath(box));
}

void DrawDrops(QPainter& p, const Pen& pen, const QRectF& area, int count, double length,
               double width)
{
    p.setPen(QPen(QColor(30, 110, 220), pen.Line(width), Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < count; ++i) {
        const double x = area.left() + (i + 0.5) * area.width() / count;
        const double y = area.top() + ((i % 2) ? area.height() * 0.35 : 0);
        p.drawLine(QPointF(x + 1.5, y), QPointF(x + 1.5 - length * 0.35, y + length));
    }
}

void DrawFlake(QPainter& p, const Pen& pen, QPointF c, double r)
{
    const double width = std::max(1.3, r / 5);
    p.setPen(QPen(QColor(40, 100, 200), pen.Line(width), Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i)
        p.drawLine(Polar(c, 60.0 * i + 90, r), Polar(c, 60.0 * i + 270, r));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(c, r * 0.28, r * 0.28);
}

void DrawFlakes(QPainter& p, const Pen& pen, const QRectF& area, int count, double r)
{
    for (int i = 0; i < count; ++i) {
        const double x = area.left() + (i + 0.5) * area.width() / count;
        const double y = area.top() + r + ((i % 2) ? area.height() - 2 * r : 0);
        DrawFlake(p, pen, QPointF(x, y), r);
    }
}

void DrawPellets(QPainter& p, const Pen& pen, const QRectF& area, int count, double r)
{
    p.setBrush(QColor(200, 235, 255));
    p.setPen(QPen(QColor(40, 100, 200), pen.Line(1.0)));
    for (int i = 0; i < count; ++i) {
        const double x = area.left() + (i + 0.5) * area.width() / count;
        const double y = area.top() + r + ((i % 2) ? area.height() - 2 * r - 1 : 1);
        p.drawEllipse(QPointF(x, y), r, r);
    }
}

void DrawIcicles(QPainter& p, const Pen& pen, const QRectF& area, int count)
{
    p.setBrush(QColor(190, 230, 255));
    p.setPen(QPen(QColor(40, 110, 190), pen.Line(0.9)));
    const double step = area.width() / count;
    for (int i = 0; i < count; ++i) {
        const double x = area.left() + i * step;
        const double length = area.height() * ((i % 2) ? 0.65 : 1.0);
        QPolygonF spike;
        spike << QPointF(x + step * 0.15, area.top()) << QPointF(x + step * 0.85, area.top())
              << QPointF(x + step * 0.5, area.top() + length);
        p.drawPolygon(spike);
    }
}

void DrawBolt(QPainter& p, const Pen& pen, QPointF top, double size)
{
    QPolygonF bolt;
    const double s = size / 14.0;
    bolt << top + QPointF(2 * s, 0) << top + QPointF(8 * s, 0) << top + QPointF(5 * s, 5 * s)
         << top + QPointF(9 * s, 5 * s) << top + QPointF(0, 15 * s)
         << top + QPointF(2.5 * s, 7.5 * s) << top + QPointF(-1 * s, 7.5 * s);
    p.setBrush(QColor(255, 220, 0));
    p.setPen(QPen(QColor(190, 100, 0), pen.Line(1.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolygon(bolt);
}

void DrawBars(QPainter& p, const Pen& pen, const QRectF& area, int count, const QColor& color,
              double width)
{
    p.setPen(QPen(color, pen.Line(width), Qt::SolidLine, Qt::RoundCap));
    const double step = count > 1 ? area.height() / (count - 1) : 0;
    for (int i = 0; i < count; ++i) {
        const double y = area.top() + i * step;
        const double inset = (i % 2) ? area.width() * 0.12 : 0;
        p.drawLine(QPointF(area.left() + inset, y), QPointF(area.right() - inset * 0.5, y));
    }
}

void DrawWind(QPainter& p, const Pen& pen, const QRectF& area)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(50, 110, 170), pen.Line(2.0), Qt::SolidLine, Qt::RoundCap));
    const double h = area.height();
    const double rows[] = {0.15, 0.5, 0.85};
    const double lengths[] = {0.8, 1.0, 0.65};
    for (int i = 0; i < 3; ++i) {
        const double y = area.top() + rows[i] * h;
        const double right = area.left() + area.width() * lengths[i];
        QPainterPath gust;
        gust.moveTo(area.left(), y);
        gust.lineTo(right - 5, y);
        // A curl at the end of each gust.
        gust.cubicTo(QPointF(right + 1, y), QPointF(right + 1, y - 7), QPointF(right - 3, y - 7));
        gust.cubicTo(QPointF(right - 6, y - 7), QPointF(right - 7, y - 3),
                     QPointF(right - 4, y - 2));
        p.drawPath(gust);
    }
}

void DrawThermometer(QPainter& p, const Pen& pen, QPointF bulb, bool hot)
{
    const QColor liquid = hot ? QColor(225, 40, 30) : QColor(30, 120, 220);
    const double r = 4.5;
    QPainterPath glass;
    glass.setFillRule(Qt::WindingFill);
    glass.addEllipse(bulb, r, r);
    glass.addRoundedRect(QRectF(bulb.x() - 2.2, bulb.y() - 26, 4.4, 26), 2.2, 2.2);
    p.setBrush(QColor(255, 255, 255));
    p.setPen(QPen(QColor(90, 90, 100), pen.Line(1.2)));
    p.drawPath(glass.simplified());
    p.setPen(Qt::NoPen);
    p.setBrush(liquid);
    p.drawEllipse(bulb, r - 1.5, r - 1.5);
    const double level = hot ? 23 : 9;
    p.drawRect(QRectF(bulb.x() - 1.0, bulb.y() - level, 2.0, level));
}

void DrawFall(QPainter& p, const Pen& pen, Fall fall, const QRectF& area)
{
    const bool s = pen.small;
    switch (fall) {
    case Fall::None:
        break;
    case Fall::Drizzle:
        DrawDrops(p, pen, area, s ? 3 : 5, s ? 5 : 4, 1.2);
        break;
    case Fall::Showers:
        DrawDrops(p, pen, area, s ? 3 : 4, s ? 8 : 8, 1.8);
        break;
    case Fall::Rain:
        DrawDrops(p, pen, area, s ? 4 : 6, s ? 10 : 10, 1.8);
        break;
    case Fall::Flurries:
        DrawFlakes(p, pen, area, 2, s ? 4.5 : 4.2);
        break;
    case Fall::Snow:
        // Wider than the cloud, so that the flakes do not run into each other.
        DrawFlakes(p, pen, area.adjusted(-6, 0, 6, 0), s ? 3 : 4, s ? 4.5 : 4.2);
        break;
    case Fall::Ice:
        DrawIcicles(p, pen, area, s ? 4 : 6);
        break;
    case Fall::Sleet:
        DrawPellets(p, pen, area, s ? 3 : 6, s ? 3.2 : 2.2);
        break;
    case Fall::FreezingRain: {
        const QRectF left(area.left(), area.top(), area.width() * 0.5, area.height());
        const QRectF right(area.center().x(), area.top(), area.width() * 0.5, area.height());
        DrawDrops(p, pen, left, s ? 2 : 3, 9, 1.8);
        DrawIcicles(p, pen, right, s ? 2 : 3);
        break;
    }
    case Fall::RainSnow:
    case Fall::RainSleet: {
        const int count = s ? 2 : 3;
        for (int i = 0; i < count * 2; ++i) {
            const double step = area.width() / (count * 2);
            const QRectF cell(area.left() + i * step, area.top(), step, area.height());
            if (i % 2 == 0)
                DrawDrops(p, pen, cell, 1, 9, 1.8);
            else if (fall == Fall::RainSnow)
                DrawFlake(p, pen, QPointF(cell.center().x(), area.bottom() - (s ? 4.5 : 3.6)),
                          s ? 4.5 : 3.6);
            else
                DrawPellets(p, pen, QRectF(cell.left(), area.bottom() - 6, cell.width(), 6), 1,
                            s ? 3.2 : 2.3);
        }
        break;
    }
    case Fall::Thunder:
        if (!s) {
            DrawDrops(p, pen, QRectF(area.left(), area.top(), 10, area.height()), 2, 8, 1.6);
            DrawDrops(p, pen, QRectF(area.right() - 10, area.top(), 10, area.height()), 2, 8, 1.6);
        }
        DrawBolt(p, pen, QPointF(area.center().x() - 6, area.top() - 7), s ? 22 : 20);
        break;
    }
}

void DrawSky(QPainter& p, const Pen& pen, Sky sky, QPointF c, double r)
{
    if (sky == Sky::Sun)
        DrawSun(p, pen, c, r, true);
    else if (sky == Sky::Moon)
        DrawMoon(p, pen, c, r * 1.25);
}

void DrawWeather(QPainter& p, const Pen& pen, const Weather& w)
{
    const bool falls = w.fall != Fall::None;
    const bool dark = w.cover == Cover::Dreary || w.fall == Fall::Thunder || w.fall == Fall::Rain;

    if (w.extra == Extra::Fog) {
        DrawCloud(p, pen, QRectF(12, 1, 40, 20), false);
        DrawBars(p, pen, QRectF(8, 22, 48, 15), 4, QColor(130, 138, 150), 2.6);
        return;
    }
    if (w.extra == Extra::Hot) {
        DrawSun(p, pen, QPointF(24, 20), 10, true);
        DrawThermometer(p, pen, QPointF(49, 32), true);
        return;
    }
    if (w.extra == Extra::Cold) {
        DrawFlake(p, pen, QPointF(24, 20), 13);
        DrawThermometer(p, pen, QPointF(46, 32), false);
        return;
    }
    if (w.extra == Extra::Wind && w.fall != Fall::None) {
        DrawWind(p, pen, QRectF(4, 8, 40, 24));
        DrawFlake(p, pen, QPointF(52, 9), pen.small ? 5 : 4.5);
        DrawFlake(p, pen, QPointF(57, 24), pen.small ? 5 : 4.5);
        DrawFlake(p, pen, QPointF(46, 33), pen.small ? 5 : 4.5);
        return;
    }
    if (w.extra == Extra::Wind) {
        if (w.sky == Sky::Moon)
            DrawMoon(p, pen, QPointF(16, 14), 10);
        DrawWind(p, pen, QRectF(w.sky == Sky::Moon ? 22 : 8, 10, w.sky == Sky::Moon ? 36 : 48, 24));
        return;
    }

    if (w.cover == Cover::Clear) {
        const QPointF c(32, 20);
        if (w.sky == Sky::Sun) {
            DrawSun(p, pen, c, 10.5, true);
        } else if (w.sky == Sky::Moon) {
            DrawMoon(p, pen, c + QPointF(-4, 0), 14);
            if (w.extra != Extra::Haze) {
                DrawStar(p, pen, QPointF(47, 9), pen.small ? 5 : 4);
                DrawStar(p, pen, QPointF(50, 27), pen.small ? 4 : 3);
            }
        }
        if (w.extra == Extra::Haze)
            DrawBars(p, pen, QRectF(12, 21, 40, 13), 3, QColor(190, 150, 90), 2.4);
        return;
    }

    // Clouds with something falling sit higher, leaving the lower third to the fall.
    const double lift = falls ? 9 : 0;
    switch (w.cover) {
    case Cover::Few:
        DrawSky(p, pen, w.sky, QPointF(26, 16), 10);
        DrawCloud(p, pen, QRectF(34, 19 - lift, 26, 17), dark);
        break;
    case Cover::Partly:
        DrawSky(p, pen, w.sky, QPointF(22, 14), 9.5);
        DrawCloud(p, pen, QRectF(22, 12 - lift, 38, 25), dark);
        break;
    case Cover::Broken:
        DrawCloud(p, pen, QRectF(2, 16, 26, 17), dark);
        DrawSky(p, pen, w.sky, QPointF(34, 14), 9);
        DrawCloud(p, pen, QRectF(34, 19, 28, 18), dark);
        break;
    case Cover::Mostly:
        DrawSky(p, pen, w.sky, QPointF(18, 12 - lift * 0.6), 8);
        DrawCloud(p, pen, QRectF(12, 8 - lift * 0.9, 46, 29), dark);
        break;
    case Cover::Overcast:
        DrawCloud(p, pen, QRectF(4, 4 - lift * 0.5, 34, 22), true);
        DrawCloud(p, pen, QRectF(16, 10 - lift * 0.9, 44, 27), dark);
        break;
    case Cover::Dreary:
        DrawCloud(p, pen, QRectF(4, 4 - lift * 0.5, 34, 22), true);
        DrawCloud(p, pen, QRectF(16, 10 - lift * 0.9, 44, 27), true);
        break;
    case Cover::Clear:
        break;
    }

    const QRectF fallArea(20, 29, 34, 10);
    DrawFall(p, pen, w.fall, fallArea);
}

QImage Blank(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// ratio 2 draws the same picture on twice as many pixels each way, for screens with a device
// pixel ratio of 2: drawn at that size, not scaled up from the plain one.
QImage WeatherPicture(const Weather& w, bool small, int ratio = 1)
{
    const QSize size = small ? QSize(32, 20) : QSize(64, 40);
    QImage image = Blank(size * ratio);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double scale = (small ? 0.5 : 1.0) * ratio;
    if (scale != 1.0)
        p.scale(scale, scale);
    DrawWeather(p, Pen{small}, w);
    return image;
}

// The lock button: a push pin, not yet pushed in.
QImage LockPicture()
{
    QImage image = Blank({22, 19});
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(11, 9.5);
    p.rotate(40);
    p.setPen(QPen(QColor(90, 90, 100), 1.3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0, 2), QPointF(0, 9)); // the needle
    p.setPen(QPen(QColor(120, 20, 20), 1.0));
    QLinearGradient red(QPointF(-4, 0), QPointF(4, 0));
    red.setColorAt(0, QColor(255, 110, 100));
    red.setColorAt(1, QColor(190, 20, 20));
    p.setBrush(red);
    p.drawRoundedRect(QRectF(-4.5, 0, 9, 2.5), 1, 1);      // collar
    p.drawRoundedRect(QRectF(-2.5, -6, 5, 6.5), 1, 1);     // body
    p.drawRoundedRect(QRectF(-4.5, -8.5, 9, 3), 1.2, 1.2); // head
    return image;
}

// The close button: a cross.
QImage ClosePicture()
{
    QImage image = Blank({22, 19});
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 70), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(7, 5.5), QPointF(15, 13.5));
    p.drawLine(QPointF(15, 5.5), QPointF(7, 13.5));
    return image;
}

// Beside the close button while the window is locked: the pin pushed in, seen from
// above, with its shadow.
QImage ShadowPicture()
{
    QImage image = Blank({17, 12});
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient shade(QPointF(10, 7.5), 6.5);
    shade.setColorAt(0, QColor(0, 0, 0, 110));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawEllipse(QPointF(10.5, 7.5), 6.5, 4.5);
    QRadialGradient head(QPointF(6.5, 4), 5);
    head.setColorAt(0, QColor(255, 130, 120));
    head.setColorAt(1, QColor(180, 15, 15));
    p.setBrush(head);
    p.setPen(QPen(QColor(110, 15, 15), 1.0));
    p.drawEllipse(QPointF(7.5, 5.5), 4.2, 4.2);
    p.setBrush(QColor(255, 255, 255, 200));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(6.2, 4.2), 1.2, 1.2);
    return image;
}

bool Save(const QImage& image, const QString& path)
{
    if (image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

QImage ContactSheet(const std::vector<QImage>& large, const std::vector<QImage>& small,
                    const std::vector<QImage>& buttons)
{
    const int columns = 6;
    const int cellW = 150, cellH = 96;
    const int rows = (int(large.size()) + columns - 1) / columns + 1;
    QImage sheet(columns * cellW, rows * cellH, QImage::Format_RGB32);
    sheet.fill(QColor(255, 255, 202));
    QPainter p(&sheet);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    p.setFont(font);
    for (size_t i = 0; i < large.size(); ++i) {
        const int x = int(i % columns) * cellW + 4;
        const int y = int(i / columns) * cellH + 4;
        p.drawImage(QRect(x, y, 64, 40), large[i]);
        p.drawImage(QPoint(x + 70, y), small[i]);
        p.drawImage(QRect(x + 70, y + 24, 64, 40), small[i]); // twice as big, to see pixels
        p.setPen(Qt::black);
        p.drawText(QRect(x, y + 66, cellW - 6, 24), Qt::TextWordWrap,
                   QStringLiteral("%1 %2")
                       .arg(kWeather[i].code, 2, 10, QLatin1Char('0'))
                       .arg(QString::fromLatin1(kWeather[i].what)));
    }
    int x = 4;
    const int y = (rows - 1) * cellH + 10;
    for (const QImage& b : buttons) {
        p.drawImage(QPoint(x, y), b);
        p.drawImage(QRect(x, y + 24, b.width() * 3, b.height() * 3), b);
        x += 80;
    }
    return sheet;
}

} // namespace

int main(int argc, char** argv)
{
    // Drawing needs no screen; the build may run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: nimbrel-picture-pack <program folder> [--sheet file.png]\n");
        return 2;
    }
    const QString root = args[1];
    const QString pack = root + QStringLiteral("/Pictures/Stardock Icon");
    const QString buttonsDir = root + QStringLiteral("/Buttons");
    for (const QString& dir :
         {pack + QStringLiteral("/large"), pack + QStringLiteral("/small"), buttonsDir})
        if (!QDir().mkpath(dir)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(dir));
            return 1;
        }

    bool ok = true;
    std::vector<QImage> large, small;
    for (const Weather& w : kWeather) {
        const QString name = QStringLiteral("%1.png").arg(w.code, 2, 10, QLatin1Char('0'));
        large.push_back(WeatherPicture(w, false));
        small.push_back(WeatherPicture(w, true));
        ok &= Save(large.back(), pack + QStringLiteral("/large/") + name);
        ok &= Save(small.back(), pack + QStringLiteral("/small/") + name);
        const QString name2x = QStringLiteral("%1@2x.png").arg(w.code, 2, 10, QLatin1Char('0'));
        ok &= Save(WeatherPicture(w, false, 2), pack + QStringLiteral("/large/") + name2x);
        ok &= Save(WeatherPicture(w, true, 2), pack + QStringLiteral("/small/") + name2x);
    }
    const std::vector<QImage> buttons = {LockPicture(), ClosePicture(), ShadowPicture()};
    ok &= Save(buttons[0], buttonsDir + QStringLiteral("/lock.png"));
    ok &= Save(buttons[1], buttonsDir + QStringLiteral("/close.png"));
    ok &= Save(buttons[2], buttonsDir + QStringLiteral("/shadow.png"));

    const int sheetArg = args.indexOf(QStringLiteral("--sheet"));
    if (sheetArg > 0 && sheetArg + 1 < args.size())
        ok &= Save(ContactSheet(large, small, buttons), args[sheetArg + 1]);
    return ok ? 0 : 1;
}
