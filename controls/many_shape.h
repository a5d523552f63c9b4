#pragma once

#include "controls/shape_geometry.h"

#include <QColor>
#include <QImage>
#include <QWidget>

class QPainter;
class QPainterPath;

namespace nimbrel {

// One geometric figure with an optional drop shadow, a surface (brush, picture,
// gradient or stipple) and an outline. Draws nothing outside the figure, so the
// owner's background shows around it and through the stipples.
class TManyShape : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(nimbrel::TGPShapeType Shape READ Shape WRITE SetShape)
    Q_PROPERTY(nimbrel::TSurfaceType SurfaceType READ SurfaceType WRITE SetSurfaceType)
    Q_PROPERTY(nimbrel::TBrushStyle Pattern READ Pattern WRITE SetPattern)
    Q_PROPERTY(QColor BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(QColor ForeColor READ ForeColor WRITE SetForeColor)
    Q_PROPERTY(QColor GradientToColor READ GradientToColor WRITE SetGradientToColor)
    Q_PROPERTY(nimbrel::TFillDirection FillDirection READ FillDirection WRITE SetFillDirection)
    Q_PROPERTY(QColor OutlineColor READ OutlineColor WRITE SetOutlineColor)
    Q_PROPERTY(int OutlineWidth READ OutlineWidth WRITE SetOutlineWidth)
    Q_PROPERTY(nimbrel::TPenStyle OutlineStyle READ OutlineStyle WRITE SetOutlineStyle)
    Q_PROPERTY(nimbrel::TShadowOrient ShadowOrient READ ShadowOrient WRITE SetShadowOrient)
    Q_PROPERTY(int ShadowDepth READ ShadowDepth WRITE SetShadowDepth)
    Q_PROPERTY(QColor ShadowColor READ ShadowColor WRITE SetShadowColor)
    Q_PROPERTY(nimbrel::TShadowFill ShadowFill READ ShadowFill WRITE SetShadowFill)
    Q_PROPERTY(int RoundPerc READ RoundPerc WRITE SetRoundPerc)
    Q_PROPERTY(int Vectors READ Vectors WRITE SetVectors)
    Q_PROPERTY(int InVectorPercent READ InVectorPercent WRITE SetInVectorPercent)
    Q_PROPERTY(int StartingAngle READ StartingAngle WRITE SetStartingAngle)
    Q_PROPERTY(QImage Image READ Image WRITE SetImage)
    Q_PROPERTY(nimbrel::TAlign Align READ Align WRITE SetAlign)

public:
    explicit TManyShape(QWidget* parent = nullptr);

    TGPShapeType Shape() const { return m_shape; }
    TSurfaceType SurfaceType() const { return m_surfaceType; }
    TBrushStyle Pattern() const { return m_pattern; }
    QColor BackColor() const { return m_backColor; }
    QColor ForeColor() const { return m_foreColor; }
    QColor GradientToColor() const { return m_gradientToColor; }
    TFillDirection FillDirection() const { return m_fillDirection; }
    QColor OutlineColor() const { return m_outlineColor; }
    int OutlineWidth() const { return m_outlineWidth; }
    TPenStyle OutlineStyle() const { return m_outlineStyle; }
    TShadowOrient ShadowOrient() const { return m_shadowOrient; }
    int ShadowDepth() const { return m_shadowDepth; }
    QColor ShadowColor() const { return m_shadowColor; }
    TShadowFill ShadowFill() const { return m_shadowFill; }
    int RoundPerc() const { return m_roundPerc; }
    int Vectors() const { return m_vectors; }
    int InVectorPercent() const { return m_inVectorPercent; }
    int StartingAngle() const { return m_startingAngle; }
    const QImage& Image() const { return m_image; }
    TAlign Align() const { return m_align; }

    void SetShape(TGPShapeType value);
    void SetSurfaceType(TSurfaceType value);
    void SetPattern(TBrushStyle value);
    void SetBackColor(const QColor& value);
    void SetForeColor(const QColor& value);
    void SetGradientToColor(const QColor& value);
    void SetFillDirection(TFillDirection value);
    void SetOutlineColor(const QColor& value);
    void SetOutlineWidth(int value);
    void SetOutlineStyle(TPenStyle value);
    void SetShadowOrient(TShadowOrient value);
    void SetShadowDepth(int value);
    void SetShadowColor(const QColor& value);
    void SetShadowFill(TShadowFill value);
    void SetRoundPerc(int value);
    void SetVectors(int value);
    void SetInVectorPercent(int value);
    void SetStartingAngle(int value);
    // Copies the picture; a null image empties it.
    void SetImage(const QImage& value);
    // Anything but alNone keeps the control on that side of its parent (or filling it).
    void SetAlign(TAlign value);

    QSize sizeHint() const override { return {25, 25}; }

signals:
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos);
    void MouseMove(Qt::KeyboardModifiers shift, QPoint pos);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos);
    void Click();
    void DblClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Square figures stay square, or give up being square when aligned. True when
    // this changed the shape or the size.
    bool ApplySquareRule();
    void ApplyAlign();
    void PaintShadow(QPainter& painter, const ShapeRect& rect) const;
    void PaintSurface(QPainter& painter, const QPainterPath& inside) const;
    void PaintGradient(QPainter& painter) const;

    template <typename T> void Store(T& member, const T& value);

    TGPShapeType m_shape = gstRectangle;
    TSurfaceType m_surfaceType = stBrushOpaque;
    TBrushStyle m_pattern = bsClear;
    QColor m_backColor = Qt::white;
    QColor m_foreColor = Qt::black;
    QColor m_gradientToColor = Qt::black;
    TFillDirection m_fillDirection = gdUp;
    QColor m_outlineColor = Qt::black;
    int m_outlineWidth = 1;
    TPenStyle m_outlineStyle = psSolid;
    TShadowOrient m_shadowOrient = soNone;
    int m_shadowDepth = 5;
    QColor m_shadowColor = Qt::black;
    TShadowFill m_shadowFill = sfSolid;
    int m_roundPerc = 25;
    int m_vectors = 10;
    int m_inVectorPercent = 50;
    int m_startingAngle = 90;
    QImage m_image;
    TAlign m_align = alNone;
    bool m_inSquareRule = false;
    bool m_leftDown = false;
};

} // namespace nimbrel
