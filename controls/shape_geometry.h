#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The arithmetic of the gradient shape (TManyShape): its rectangles, figures,
// gradient bands and stipple patterns, apart from any painting.
namespace nimbrel {

enum TGPShapeType
{
    gstRectangle,
    gstSquare,
    gstRoundRect,
    gstRoundSquare,
    gstEllipse,
    gstCircle,
    gstDiamond,
    gstStar,
    gstPolyGon,
    gstTriangleLeft,
    gstTriangleRight,
    gstTriangleUp,
    gstTriangleDown,
};

enum TSurfaceType
{
    stBrushTransparent,
    stBrushOpaque,
    stBrushImage,
    stGradientFill,
    stBrush50PercentOpaque,
    stBrush25PercentOpaque,
};

enum TFillDirection
{
    gdUp,
    gdDown,
    gdLeft,
    gdRight,
};

enum TShadowOrient
{
    soNone,
    soLowerRight,
    soUpperRight,
    soUpperLeft,
    soLowerLeft,
};

enum TShadowFill
{
    sfSolid,
    sf25Percent,
    sf50Percent,
};

enum TBrushStyle
{
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross,
};

enum TPenStyle
{
    psSolid,
    psDash,
    psDot,
    psDashDot,
    psDashDotDot,
    psClear,
    psInsideFrame,
};

// Control placement; only whether it is alNone matters to the figures.
enum TAlign
{
    alNone,
    alTop,
    alBottom,
    alLeft,
    alRight,
    alClient,
};

struct ShapePoint
{
    int x = 0;
    int y = 0;
    friend bool operator==(const ShapePoint&, const ShapePoint&) = default;
};

// Left, top, right, bottom; right and bottom lie just outside, as the figures count them.
struct ShapeRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    friend bool operator==(const ShapeRect&, const ShapeRect&) = default;
};

struct ShapeRectPair
{
    std::optional<ShapeRect> shadow; // none for soNone
    ShapeRect figure;
};

// Red, green and blue, 0 to 255 each.
struct Rgb
{
    int r = 0;
    int g = 0;
    int b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Colour values keep red in the low byte, then green, then blue.
Rgb RgbFromColorValue(std::uint32_t value);
std::uint32_t ColorValueFromRgb(Rgb rgb);

// a * b / c rounded to the nearest integer, halves away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);

// Nearest integer, halves to the even neighbour.
int RoundHalfEven(double value);

bool IsSquareShape(TGPShapeType shape);
// The free form a square figure turns into when the control is aligned.
TGPShapeType FreeShapeOf(TGPShapeType shape);

ShapeRectPair ShapeRects(TGPShapeType shape, TShadowOrient orient, int width, int height,
                         int outlineWidth, int shadowDepth);

// Corner ellipse size of the rounded figures, from the control's size.
int RoundCornerSize(int controlWidth, int controlHeight, int roundPerc);

std::vector<ShapePoint> StarPoints(const ShapeRect& rect, int vectors, int inVectorPercent,
                                   int startingAngle);

// Vertices of the diamond and the four triangles; empty for the other figures.
std::vector<ShapePoint> PolygonPoints(TGPShapeType shape, const ShapeRect& rect);

// One strip of the gradient: [from, to) along its axis, in one colour.
struct GradientBand
{
    int from = 0;
    int to = 0;
    Rgb color;
};

inline constexpr int kGradientBands = 256;

// The 256 strips across `length` pixels (width for gdLeft/gdRight, height otherwise).
std::array<GradientBand, kGradientBands> GradientBands(TFillDirection direction, Rgb backColor,
                                                       Rgb gradientToColor, int length);
bool GradientIsHorizontal(TFillDirection direction);

// 8 x 8 stipple patterns, one byte a row from the top, leftmost pixel in the high bit.
using StipplePattern = std::array<std::uint8_t, 8>;
inline constexpr StipplePattern kStipple50 = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
inline constexpr StipplePattern kStipple25 = {0xAA, 0x00, 0xAA, 0x00, 0xAA, 0x00, 0xAA, 0x00};

// Whether the pattern ANDs the pixel at (x, y) of the control.
bool StippleBit(const StipplePattern& pattern, int x, int y);
// The pixel under a stipple of colour `k`.
Rgb StippledPixel(const StipplePattern& pattern, int x, int y, Rgb pixel, Rgb k);

} // namespace nimbrel
