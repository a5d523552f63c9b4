// nimbrel-draw-icon <folder> <name>
//
// Draws the application icon into a hicolor icon theme folder: <folder>/scalable/apps/<name>.svg
// and <folder>/<n>x<n>/apps/<name>.png for 16, 32, 48 and 128. One outline description
// gives both the SVG and the pictures, so they cannot drift apart: a sun behind a cloud.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>

namespace {

constexpr double kSize = 128; // the drawing's own units

struct Shape
{
    QPainterPath Path;
    QColor Fill;
    QColor Stroke;
    double StrokeWidth;
};

QPainterPath Circle(double x, double y, double r)
{
    QPainterPath path;
    path.addEllipse(QPointF(x, y), r, r);
    return path;
}

QList<Shape> Shapes()
{
    QPainterPath rays;
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        const QPointF c(48, 46);
        const QPointF tip = c + QPointF(std::cos(a), std::sin(a)) * 44;
        const QPointF left = c + QPointF(std::cos(a - 0.22), std::sin(a - 0.22)) * 31;
        const QPointF right = c + QPointF(std::cos(a + 0.22), std::sin(a + 0.22)) * 31;
        QPainterPath ray;
        ray.moveTo(left);
        ray.lineTo(tip);
        ray.lineTo(right);
        ray.closeSubpath();
        rays = rays.united(ray);
    }
    QPainterPath cloud = Circle(52, 88, 20).united(Circle(78, 72, 26)).united(Circle(104, 90, 17));
    QPainterPath base;
    base.addRoundedRect(QRectF(32, 80, 89, 27), 13.5, 13.5);
    cloud = cloud.united(base).simplified();
    return {
        {rays.simplified(), QColor(0xf5, 0x9e, 0x0b), QColor(0xc2, 0x6a, 0x00), 3},
        {Circle(48, 46, 26), QColor(0xfb, 0xbf, 0x24), QColor(0xc2, 0x6a, 0x00), 4},
        {cloud, QColor(0xf8, 0xfa, 0xfc), QColor(0x47, 0x5d, 0x78), 5},
    };
}

QString Number(double v)
{
    return QString::number(v, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

QString SvgPath(const QPainterPath& path)
{
    QString d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            if (i > 0)
                d += QStringLiteral("Z");
            d += QStringLiteral("M%1 %2").arg(Number(e.x), Number(e.y));
        } else if (e.isLineTo()) {
            d += QStringLiteral("L%1 %2").arg(Number(e.x), Number(e.y));
        } else if (e.isCurveTo()) {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            d += QStringLiteral("C%1 %2 %3 %4 %5 %6")
                     .arg(Number(e.x), Number(e.y), Number(c2.x), Number(c2.y), Number(end.x),
                          Number(end.y));
            i += 2;
        }
    }
    return d + QStringLiteral("Z");
}

QByteArray Svg(const QList<Shape>& shapes)
{
    QString svg = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" "
                                 "height=\"128\" viewBox=\"0 0 128 128\">\n");
    for (const Shape& s : shapes)
        svg += QStringLiteral("  <path fill=\"%1\" stroke=\"%2\" stroke-width=\"%3\" "
                              "stroke-linejoin=\"round\" fill-rule=\"nonzero\" d=\"%4\"/>\n")
                   .arg(s.Fill.name(), s.Stroke.name(), Number(s.StrokeWidth), SvgPath(s.Path));
    svg += QStringLiteral("</svg>\n");
    return svg.toUtf8();
}

QImage Picture(const QList<Shape>& shapes, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / kSize, size / kSize);
    for (const Shape& s : shapes) {
        // Small sizes keep a visible outline of at least one pixel.
        const double width = std::max(s.StrokeWidth, kSize / size);
        p.setPen(QPen(s.Stroke, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(s.Fill);
        p.drawPath(s.Path);
    }
    p.end();
    return image;
}

bool Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: nimbrel-draw-icon <folder> <name>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    const QList<Shape> shapes = Shapes();
    bool ok = QDir().mkpath(folder + QStringLiteral("/scalable/apps")) &&
              Write(folder + QStringLiteral("/scalable/apps/") + name + QStringLiteral(".svg"),
                    Svg(shapes));
    for (int size : {16, 32, 48, 128}) {
        const QString apps = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        ok = ok && QDir().mkpath(apps) &&
             Picture(shapes, size).save(apps + '/' + name + QStringLiteral(".png"));
    }
    if (!ok) {
        std::fprintf(stderr, "cannot write the icon into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
