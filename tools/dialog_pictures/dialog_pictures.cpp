// Draws the pictures of the About and greeting windows. Run by the build.
//
//   nimbrel-dialog-pictures <folder>
//
// header.png: the banner both windows show at their top. Its right end stays dark, since
// the About window writes the version over it in light grey at (383, 37).
// tray.png: a strip of a notification area with a clock; at (18, 3) a free place where
// the greeting lays tray_icon.png, our temperature icon, and makes it blink.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

void DrawCloud(QPainter& p, const QPointF& at, qreal scale, const QColor& top, const QColor& bottom)
{
    QPainterPath cloud;
    cloud.setFillRule(Qt::WindingFill);
    cloud.addEllipse(QPointF(at.x() - 14 * scale, at.y() + 4 * scale), 11 * scale, 9 * scale);
    cloud.addEllipse(QPointF(at.x(), at.y() - 3 * scale), 14 * scale, 13 * scale);
    cloud.addEllipse(QPointF(at.x() + 15 * scale, at.y() + 3 * scale), 11 * scale, 10 * scale);
    cloud.addRoundedRect(QRectF(at.x() - 25 * scale, at.y() + 2 * scale, 51 * scale, 11 * scale),
                         5 * scale, 5 * scale);
    QLinearGradient fill(at.x(), at.y() - 16 * scale, at.x(), at.y() + 13 * scale);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(cloud);
}

QImage Header()
{
    QImage img(409, 85, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 409, 85);
    sky.setColorAt(0, QColor(18, 58, 104));
    sky.setColorAt(0.55, QColor(28, 96, 152));
    sky.setColorAt(1, QColor(14, 48, 88));
    p.fillRect(img.rect(), sky);

    // Soft light from the sun's side.
    QRadialGradient glow(QPointF(52, 30), 150);
    glow.setColorAt(0, QColor(255, 214, 120, 90));
    glow.setColorAt(1, QColor(255, 214, 120, 0));
    p.fillRect(img.rect(), glow);

    // Sun behind a cloud.
    QRadialGradient sun(QPointF(46, 30), 20);
    sun.setColorAt(0, QColor(255, 246, 170));
    sun.setColorAt(0.7, QColor(255, 196, 60));
    sun.setColorAt(1, QColor(240, 150, 30));
    p.setPen(QPen(QColor(255, 210, 90, 160), 2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 12; ++i) {
        p.save();
        p.translate(46, 30);
        p.rotate(i * 30);
        p.drawLine(QPointF(0, -23), QPointF(0, -28));
        p.restore();
    }
    p.setPen(Qt::NoPen);
    p.setBrush(sun);
    p.drawEllipse(QPointF(46, 30), 18, 18);
    DrawCloud(p, QPointF(66, 50), 1.15, QColor(255, 255, 255), QColor(188, 208, 230));

    // The name and what it is.
    QFont name(QStringLiteral("DejaVu Sans"));
    name.setPixelSize(30);
    name.setBold(true);
    name.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    p.setFont(name);
    p.setPen(QColor(0, 0, 0, 70));
    p.drawText(QPointF(111, 47), QStringLiteral("Nimbrel"));
    p.setPen(QColor(255, 255, 255));
    p.drawText(QPointF(110, 46), QStringLiteral("Nimbrel"));
    QFont line(QStringLiteral("DejaVu Sans"));
    line.setPixelSize(11);
    p.setFont(line);
    p.setPen(QColor(190, 216, 240));
    p.drawText(QPointF(112, 64), QStringLiteral("weather in the notification area"));

    // A thin light edge along the bottom.
    p.setPen(Qt::NoPen);
    p.fillRect(QRect(0, 83, 409, 2), QColor(255, 255, 255, 40));
    return img;
}

QImage Tray()
{
    QImage img(149, 22, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient strip(0, 0, 0, 22);
    strip.setColorAt(0, QColor(70, 74, 82));
    strip.setColorAt(1, QColor(40, 43, 50));
    p.fillRect(img.rect(), strip);
    p.fillRect(QRect(0, 0, 149, 1), QColor(110, 116, 126));
    // The area's edge at the left.
    p.fillRect(QRect(3, 3, 1, 16), QColor(24, 26, 30));
    p.fillRect(QRect(4, 3, 1, 16), QColor(96, 100, 110));

    p.setRenderHint(QPainter::Antialiasing);
    // Other programs' icons: a speaker and a network.
    const QColor ink(214, 218, 226);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    QPainterPath speaker;
    speaker.moveTo(42, 8);
    speaker.lineTo(45, 8);
    speaker.lineTo(49, 4.5);
    speaker.lineTo(49, 17.5);
    speaker.lineTo(45, 14);
    speaker.lineTo(42, 14);
    speaker.closeSubpath();
    p.drawPath(speaker);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 1.2));
    p.drawArc(QRectF(47, 7, 6, 8), -60 * 16, 120 * 16);
    p.drawArc(QRectF(47, 5, 9, 12), -60 * 16, 120 * 16);

    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(62 + i * 3.5, 16 - (i + 1) * 3, 2.5, (i + 1) * 3));

    QFont clock(QStringLiteral("DejaVu Sans"));
    clock.setPixelSize(11);
    p.setFont(clock);
    p.setPen(QColor(240, 242, 246));
    p.drawText(QRect(84, 0, 61, 22), Qt::AlignCenter, QStringLiteral("12:00"));
    return img;
}

// Our icon as the greeting's picture shows it: the temperature on the blink colour in its
// navy frame.
QImage TrayIcon()
{
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(QColor(128, 0, 0));
    QPainter p(&img);
    p.setPen(QColor(0, 0, 128));
    p.drawRect(0, 0, 15, 15);
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    font.setPixelSize(9);
    font.setBold(true);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    p.setPen(QColor(255, 251, 191));
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("20"));
    return img;
}

bool Save(const QImage& img, const QString& path)
{
    if (img.save(path))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: nimbrel-dialog-pictures <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    const bool ok = Save(Header(), folder + QStringLiteral("/header.png")) &&
                    Save(Tray(), folder + QStringLiteral("/tray.png")) &&
                    Save(TrayIcon(), folder + QStringLiteral("/tray_icon.png"));
    return ok ? 0 : 1;
}
