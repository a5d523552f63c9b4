#include "controls/many_shape.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>
#include <QPointer>
#include <QPolygonF>

#include <algorithm>
#include <utility>

namespace nimbrel {

namespace {

QColor ToColor(Rgb rgb)
{
    return QColor(rgb.r, rgb.g, rgb.b);
}

Rgb FromColor(const QColor& color)
{
    return {color.red(), color.green(), color.blue()};
}

// A figure as two paths: the area its brush covers (whole pixels from left/top up to
// right/bottom) and the line its pen follows (through the centres of the border pixels).
struct FigurePaths
{
    QPainterPath inside;
    QPainterPath border;
    bool boxed = false; // rectangle, rounded rectangle or ellipse
};

FigurePaths MakeFigure(TGPShapeType shape, const ShapeRect& rc, int corner, int vectors,
                       int inVectorPercent, int startingAngle, double inset)
{
    FigurePaths paths;
    const QRectF area(rc.left, rc.top, rc.Width(), rc.Height());
    const QRectF centres = QRectF(rc.left + 0.5, rc.top + 0.5, rc.Width() - 1, rc.Height() - 1)
                               .adjusted(inset, inset, -inset, -inset);
    switch (shape) {
    case gstRectangle:
    case gstSquare:
        paths.inside.addRect(area);
        paths.border.addRect(centres);
        paths.boxed = true;
        break;
    case gstRoundRect:
    case gstRoundSquare:
        paths.inside.addRoundedRect(area, corner / 2.0, corner / 2.0);
        paths.border.addRoundedRect(centres, corner / 2.0, corner / 2.0);
        paths.boxed = true;
        break;
    case gstEllipse:
    case gstCircle:
        paths.inside.addEllipse(area);
        paths.border.addEllipse(centres);
        paths.boxed = true;
        break;
    default: {
        const std::vector<ShapePoint> points =
            (shape == gstStar || shape == gstPolyGon)
                ? StarPoints(rc, vectors, inVectorPercent, startingAngle)
                : PolygonPoints(shape, rc);
        QPolygonF polygon;
        for (const ShapePoint& p : points)
            polygon << QPointF(p.x + 0.5, p.y + 0.5);
        paths.inside.setFillRule(Qt::WindingFill);
        paths.inside.addPolygon(polygon);
        paths.inside.closeSubpath();
        paths.border = paths.inside;
        break;
    }
    }
    return paths;
}

// Cosmetic pen patterns in pixels. Wider pens draw solid whatever their style, as the
// stored forms expect from the system they were made on.
QList<qreal> DashPattern(TPenStyle style)
{
    switch (style) {
    case psDash:
        return {18, 6};
    case psDot:
        return {3, 3};
    case psDashDot:
        return {9, 6, 3, 6};
    case psDashDotDot:
        return {9, 3, 3, 3, 3, 3};
    default:
        return {};
    }
}

// The pixels a pen covers along the border, as an area to fill without antialiasing.
QPainterPath PenArea(const QPainterPath& border, TPenStyle style, int width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    if (width <= 1 && style != psSolid && style != psInsideFrame) {
        stroker.setDashPattern(DashPattern(style));
        // Dash ends half a pixel off the pixel centres, so each dash covers whole pixels.
        stroker.setDashOffset(0.5);
    }
    return stroker.createStroke(border);
}

Qt::BrushStyle QtBrushStyle(TBrushStyle style)
{
    switch (style) {
    case bsSolid:
        return Qt::SolidPattern;
    case bsHorizontal:
        return Qt::HorPattern;
    case bsVertical:
        return Qt::VerPattern;
    case bsFDiagonal:
        return Qt::FDiagPattern;
    case bsBDiagonal:
        return Qt::BDiagPattern;
    case bsCross:
        return Qt::CrossPattern;
    case bsDiagCross:
        return Qt::DiagCrossPattern;
    case bsClear:
    default:
        return Qt::NoBrush;
    }
}

// ANDs the colour into every pixel of `area` whose pattern bit is set. Pixels of a clear
// bit meet white, which the AND leaves unchanged.
void Stipple(QPainter& painter, const QPainterPath& area, const StipplePattern& pattern,
             const QColor& color)
{
    QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            tile.setPixel(x, y, StippleBit(pattern, x, y) ? color.rgb() : qRgb(255, 255, 255));
    painter.save();
    painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    painter.setBrushOrigin(0, 0);
    painter.fillPath(area, QBrush(tile));
    painter.restore();
}

bool IsValidShadowOrient(int value)
{
    return value >= soNone && value <= soLowerLeft;
}

} // namespace

TManyShape::TManyShape(QWidget* parent) : QWidget(parent)
{
    resize(25, 25);
    // Owners drag their window by the shape, so moves without a button count too.
    setMouseTracking(true);
}

template <typename T> void TManyShape::Store(T& member, const T& value)
{
    if (member == value)
        return;
    member = value;
    update();
}

void TManyShape::SetShape(TGPShapeType value)
{
    if (value == m_shape)
        return;
    m_shape = value;
    if (IsSquareShape(value) && m_align != alNone)
        m_align = alNone;
    if (value == gstStar) {
        if (m_inVectorPercent == 0)
            m_inVectorPercent = 50;
        if (m_vectors < 10)
            m_vectors = 10;
        m_startingAngle = 90;
    }
    ApplySquareRule();
    update();
}

void TManyShape::SetSurfaceType(TSurfaceType value)
{
    Store(m_surfaceType, value);
}

void TManyShape::SetPattern(TBrushStyle value)
{
    Store(m_pattern, value);
}

void TManyShape::SetBackColor(const QColor& value)
{
    Store(m_backColor, value);
}

void TManyShape::SetForeColor(const QColor& value)
{
    Store(m_foreColor, value);
}

void TManyShape::SetGradientToColor(const QColor& value)
{
    Store(m_gradientToColor, value);
}

void TManyShape::SetFillDirection(TFillDirection value)
{
    Store(m_fillDirection, value);
}

void TManyShape::SetOutlineColor(const QColor& value)
{
    Store(m_outlineColor, value);
}

void TManyShape::SetOutlineWidth(int value)
{
    Store(m_outlineWidth, value);
}

void TManyShape::SetOutlineStyle(TPenStyle value)
{
    Store(m_outlineStyle, value);
}

void TManyShape::SetShadowOrient(TShadowOrient value)
{
    if (IsValidShadowOrient(value))
        Store(m_shadowOrient, value);
}

void TManyShape::SetShadowDepth(int value)
{
    // The shadow may take at most half of the control either way.
    if (value <= width() / 2 && value <= height() / 2)
        Store(m_shadowDepth, value);
}

void TManyShape::SetShadowColor(const QColor& value)
{
    Store(m_shadowColor, value);
}

void TManyShape::SetShadowFill(TShadowFill value)
{
    Store(m_shadowFill, value);
}

void TManyShape::SetRoundPerc(int value)
{
    Store(m_roundPerc, value);
}

void TManyShape::SetVectors(int value)
{
    if (value >= 3 && value <= 100)
        Store(m_vectors, value);
}

void TManyShape::SetInVectorPercent(int value)
{
    if (value >= 0 && value <= 100)
        Store(m_inVectorPercent, value);
}

void TManyShape::SetStartingAngle(int value)
{
    if (value >= 0 && value <= 359)
        Store(m_startingAngle, value);
}

void TManyShape::SetImage(const QImage& value)
{
    // The control keeps its own copy; a later change of the caller's image is not seen.
    m_image = value.isNull() ? QImage() : value.copy();
    update();
}

void TManyShape::SetAlign(TAlign value)
{
    if (value == m_align)
        return;
    m_align = value;
    if (QWidget* owner = parentWidget()) {
        owner->removeEventFilter(this);
        if (value != alNone)
            owner->installEventFilter(this);
    }
    ApplyAlign();
    ApplySquareRule();
    update();
}

void TManyShape::ApplyAlign()
{
    QWidget* owner = parentWidget();
    if (!owner || m_align == alNone)
        return;
    const QRect area = owner->rect();
    switch (m_align) {
    case alTop:
        setGeometry(0, 0, area.width(), height());
        break;
    case alBottom:
        setGeometry(0, area.height() - height(), area.width(), height());
        break;
    case alLeft:
        setGeometry(0, 0, width(), area.height());
        break;
    case alRight:
        setGeometry(area.width() - width(), 0, width(), area.height());
        break;
    case alClient:
        setGeometry(area);
        break;
    case alNone:
        break;
    }
}

bool TManyShape::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        ApplyAlign();
    return QWidget::eventFilter(watched, event);
}

bool TManyShape::ApplySquareRule()
{
    if (m_inSquareRule || !IsSquareShape(m_shape))
        return false;
    if (m_align != alNone) {
        m_shape = FreeShapeOf(m_shape);
        return true;
    }
    if (height() >= width())
        return false;
    m_inSquareRule = true;
    resize(height(), height());
    m_inSquareRule = false;
    return true;
}

void TManyShape::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ApplySquareRule();
}

void TManyShape::paintEvent(QPaintEvent*)
{
    // The rule may shrink the control; what follows paints at the new size.
    ApplySquareRule();
    const ShapeRectPair rects =
        ShapeRects(m_shape, m_shadowOrient, width(), height(), m_outlineWidth, m_shadowDepth);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);

    if (rects.shadow)
        PaintShadow(painter, *rects.shadow);

    const ShapeRect& rc = rects.figure;
    if (rc.Width() <= 0 || rc.Height() <= 0)
        return;
    const bool insideFrame = m_outlineStyle == psInsideFrame;
    const FigurePaths figure =
        MakeFigure(m_shape, rc, RoundCornerSize(width(), height(), m_roundPerc), m_vectors,
                   m_inVectorPercent, m_startingAngle, 0);
    PaintSurface(painter, figure.inside);

    if (m_outlineStyle == psClear)
        return;
    // A pen of width 0 or less draws one pixel wide, as stored forms expect.
    const int penWidth = std::max(m_outlineWidth, 1);
    // An inside frame keeps a wide pen within the figure's rectangle.
    const double inset = insideFrame && figure.boxed ? (penWidth - 1) / 2.0 : 0;
    const QPainterPath border =
        inset > 0 ? MakeFigure(m_shape, rc, RoundCornerSize(width(), height(), m_roundPerc),
                               m_vectors, m_inVectorPercent, m_startingAngle, inset)
                        .border
                  : figure.border;
    painter.fillPath(PenArea(border, m_outlineStyle, penWidth), m_outlineColor);
}

void TManyShape::PaintShadow(QPainter& painter, const ShapeRect& rect) const
{
    if (rect.Width() <= 0 || rect.Height() <= 0)
        return;
    const FigurePaths shadow =
        MakeFigure(m_shape, rect, RoundCornerSize(width(), height(), m_roundPerc), m_vectors,
                   m_inVectorPercent, m_startingAngle, 0);
    switch (m_shadowFill) {
    case sfSolid:
        painter.fillPath(shadow.inside, m_shadowColor);
        painter.fillPath(PenArea(shadow.border, psSolid, 1), Qt::black);
        break;
    case sf25Percent:
        Stipple(painter, shadow.inside, kStipple25, m_shadowColor);
        break;
    case sf50Percent:
        Stipple(painter, shadow.inside, kStipple50, m_shadowColor);
        break;
    }
}

void TManyShape::PaintSurface(QPainter& painter, const QPainterPath& inside) const
{
    const QBrush foreBrush(m_foreColor, QtBrushStyle(m_pattern));
    switch (m_surfaceType) {
    case stBrushTransparent:
        painter.fillPath(inside, foreBrush);
        break;
    case stBrushOpaque:
        painter.fillPath(inside, m_backColor);
        painter.fillPath(inside, foreBrush);
        break;
    case stBrushImage:
        if (!m_image.isNull()) {
            painter.save();
            painter.setClipPath(inside);
            painter.drawTiledPixmap(rect(), QPixmap::fromImage(m_image));
            painter.restore();
        }
        break;
    case stGradientFill:
        painter.save();
        painter.setClipPath(inside);
        PaintGradient(painter);
        painter.restore();
        break;
    case stBrush50PercentOpaque:
        Stipple(painter, inside, kStipple50, m_backColor);
        break;
    case stBrush25PercentOpaque:
        Stipple(painter, inside, kStipple25, m_backColor);
        break;
    }
}

void TManyShape::PaintGradient(QPainter& painter) const
{
    const bool horizontal = GradientIsHorizontal(m_fillDirection);
    const auto bands = GradientBands(m_fillDirection, FromColor(m_backColor),
                                     FromColor(m_gradientToColor), horizontal ? width() : height());
    for (const GradientBand& band : bands) {
        if (band.to <= band.from)
            continue;
        const QRect strip = horizontal ? QRect(band.from, 0, band.to - band.from, height())
                                       : QRect(0, band.from, width(), band.to - band.from);
        painter.fillRect(strip, ToColor(band.color));
    }
}

void TManyShape::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_leftDown = true;
    emit MouseDown(event->button(), event->modifiers(), event->position().toPoint());
}

void TManyShape::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The press of a double click only counts as a double click, so its release is no
    // click of its own.
    QPointer<TManyShape> self(this);
    emit DblClick();
    if (self)
        emit MouseDown(event->button(), event->modifiers(), event->position().toPoint());
}

void TManyShape::mouseMoveEvent(QMouseEvent* event)
{
    emit MouseMove(event->modifiers(), event->position().toPoint());
}

void TManyShape::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const bool pressedHere = event->button() == Qt::LeftButton && std::exchange(m_leftDown, false);
    // The owner may delete the shape in its handler.
    QPointer<TManyShape> self(this);
    emit MouseUp(event->button(), event->modifiers(), pos);
    if (!self)
        return;
    if (pressedHere && rect().contains(pos))
        emit Click();
}

} // namespace nimbrel
