#include "controls/shape_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace nimbrel {

Rgb RgbFromColorValue(std::uint32_t value)
{
    return {int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF)};
}

std::uint32_t ColorValueFromRgb(Rgb rgb)
{
    return std::uint32_t(rgb.r & 0xFF) | std::uint32_t(rgb.g & 0xFF) << 8 |
           std::uint32_t(rgb.b & 0xFF) << 16;
}

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const long long n = static_cast<long long>(a) * b;
    long long q = n / c;
    const long long rem = n % c;
    if (2 * std::llabs(rem) >= std::llabs(static_cast<long long>(c)))
        q += ((n < 0) != (c < 0)) ? -1 : 1;
    return static_cast<int>(q);
}

int RoundHalfEven(double value)
{
    const double lower = std::floor(value);
    const double diff = value - lower;
    double result = lower;
    if (diff > 0.5)
        result = lower + 1;
    else if (diff == 0.5)
        result = std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
    return static_cast<int>(result);
}

bool IsSquareShape(TGPShapeType shape)
{
    return shape == gstSquare || shape == gstRoundSquare || shape == gstCircle;
}

TGPShapeType FreeShapeOf(TGPShapeType shape)
{
    switch (shape) {
    case gstSquare:
        return gstRectangle;
    case gstRoundSquare:
        return gstRoundRect;
    case gstCircle:
        return gstEllipse;
    default:
        return shape;
    }
}

ShapeRectPair ShapeRects(TGPShapeType shape, TShadowOrient orient, int width, int height,
                         int outlineWidth, int shadowDepth)
{
    const int h2 = outlineWidth / 2;
    const int r = width - outlineWidth + 1;
    const int b = height - outlineWidth + 1;
    const int d = shadowDepth;
    if (orient == soNone)
        return {std::nullopt, {h2, h2, r, b}};

    // A diamond's shadow only moves sideways: moved down it would stick out under the tip.
    if (shape == gstDiamond) {
        if (orient == soLowerRight || orient == soUpperRight)
            return {ShapeRect{h2 + d, h2, r, b}, {h2, h2, r - d, b}};
        return {ShapeRect{h2, h2, r - d, b}, {h2 + d, h2, r, b}};
    }
    switch (orient) {
    case soLowerRight:
        return {ShapeRect{h2 + d, h2 + d, r, b}, {h2, h2, r - d, b - d}};
    case soUpperRight:
        return {ShapeRect{h2 + d, h2, r, b - d}, {h2, h2 + d, r - d, b}};
    case soUpperLeft:
        return {ShapeRect{h2, h2, r - d, b - d}, {h2 + d, h2 + d, r, b}};
    case soLowerLeft:
    default:
        return {ShapeRect{h2, h2 + d, r - d, b}, {h2 + d, h2, r, b - d}};
    }
}

int RoundCornerSize(int controlWidth, int controlHeight, int roundPerc)
{
    return RoundHalfEven(std::max(controlWidth, controlHeight) * roundPerc / 100.0);
}

std::vector<ShapePoint> StarPoints(const ShapeRect& rect, int vectors, int inVectorPercent,
                                   int startingAngle)
{
    const int w = rect.Width();
    const int h = rect.Height();
    const int cx = rect.left + w / 2;
    const int cy = rect.top + h / 2;
    const double radius = std::min(w / 2, h / 2) - 4;
    const double inner = radius * (100 - inVectorPercent) / 100.0;
    std::vector<ShapePoint> points;
    points.reserve(std::max(vectors, 0));
    for (int m = 0; m < vectors; ++m) {
        const double degrees = 360.0 / vectors * m - startingAngle;
        const double a = degrees * std::numbers::pi / 180.0;
        const double distance = (m % 2 == 0) ? radius : inner;
        points.push_back({cx + RoundHalfEven(std::cos(a) * distance),
                          cy + RoundHalfEven(std::sin(a) * distance)});
    }
    return points;
}

std::vector<ShapePoint> PolygonPoints(TGPShapeType shape, const ShapeRect& rc)
{
    const int l = rc.left;
    const int t = rc.top;
    const int w = rc.Width();
    const int h = rc.Height();
    switch (shape) {
    case gstDiamond:
        return {{l + w / 2, t}, {l + w - 1, t + h / 2}, {l + w / 2, t + h - 1}, {l, t + h / 2}};
    case gstTriangleLeft:
        return {{l + w - 1, t}, {l + w - 1, t + h - 1}, {l, t + h / 2}};
    case gstTriangleRight:
        return {{l, t}, {l + w - 1, t + h / 2}, {l, t + h - 1}};
    case gstTriangleUp:
        return {{l + w / 2, t}, {l, t + h - 1}, {l + w - 1, t + h - 1}};
    case gstTriangleDown:
        return {{l, t}, {l + w / 2, t + h - 1}, {l + w - 1, t}};
    default:
        return {};
    }
}

bool GradientIsHorizontal(TFillDirection direction)
{
    return direction == gdLeft || direction == gdRight;
}

std::array<GradientBand, kGradientBands> GradientBands(TFillDirection direction, Rgb backColor,
                                                       Rgb gradientToColor, int length)
{
    const bool backFirst = direction == gdUp || direction == gdLeft;
    const Rgb start = backFirst ? backColor : gradientToColor;
    const Rgb end = backFirst ? gradientToColor : backColor;
    const int dr = end.r - start.r;
    const int dg = end.g - start.g;
    const int db = end.b - start.b;
    std::array<GradientBand, kGradientBands> bands;
    for (int i = 0; i < kGradientBands; ++i) {
        bands[i].from = MulDiv(i, length, kGradientBands);
        bands[i].to = MulDiv(i + 1, length, kGradientBands);
        bands[i].color = {start.r + MulDiv(i, dr, 255), start.g + MulDiv(i, dg, 255),
                          start.b + MulDiv(i, db, 255)};
    }
    return bands;
}

bool StippleBit(const StipplePattern& pattern, int x, int y)
{
    // Patterns repeat every 8 pixels from the control's corner, also at negative offsets.
    const int row = ((y % 8) + 8) % 8;
    const int column = ((x % 8) + 8) % 8;
    return (pattern[row] >> (7 - column)) & 1;
}

Rgb StippledPixel(const StipplePattern& pattern, int x, int y, Rgb pixel, Rgb k)
{
    if (!StippleBit(pattern, x, y))
        return pixel;
    return {pixel.r & k.r, pixel.g & k.g, pixel.b & k.b};
}

} // namespace nimbrel
