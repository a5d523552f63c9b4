#include "controls/shape_geometry.h"

#include <gtest/gtest.h>

#include <set>

namespace nimbrel {
namespace {

TEST(MulDiv, RoundsHalvesAwayFromZero)
{
    struct Case
    {
        int a, b, c, expected;
    };
    const Case cases[] = {
        {1, 1, 2, 1},     {-1, 1, 2, -1},   {1, -1, 2, -1},       {3, 1, 2, 2},
        {5, -1, 2, -3},   {1, 227, 256, 1}, {255, 227, 256, 226}, {256, 227, 256, 227},
        {128, 1, 256, 1}, {127, 1, 256, 0}, {1, -255, 255, -1},   {0, 99, 7, 0},
        {7, 100, 3, 233}, {2, 100, 3, 67},  {-2, 100, 3, -67},    {5, 5, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(RoundHalfEven, RoundsHalvesToEven)
{
    const std::pair<double, int> cases[] = {{0.5, 0},   {1.5, 2},   {2.5, 2},  {-0.5, 0},
                                            {-1.5, -2}, {-2.5, -2}, {2.4, 2},  {2.6, 3},
                                            {-2.6, -3}, {7.0, 7},   {12.5, 12}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(RoundHalfEven(value), expected) << value;
}

TEST(ColorValue, RedIsTheLowByte)
{
    EXPECT_EQ(RgbFromColorValue(11660284), (Rgb{252, 235, 177}));
    EXPECT_EQ(RgbFromColorValue(13303807), (Rgb{255, 255, 202}));
    EXPECT_EQ(ColorValueFromRgb({252, 235, 177}), 11660284u);
}

struct RectsCase
{
    TGPShapeType shape;
    TShadowOrient orient;
    int outline;
    std::optional<ShapeRect> shadow;
    ShapeRect figure;
};

class ShapeRectsTest : public ::testing::TestWithParam<RectsCase>
{
};

// Control 40 x 30, shadow depth 5.
TEST_P(ShapeRectsTest, GivesShadowAndFigure)
{
    const RectsCase& c = GetParam();
    const ShapeRectPair rects = ShapeRects(c.shape, c.orient, 40, 30, c.outline, 5);
    EXPECT_EQ(rects.shadow, c.shadow);
    EXPECT_EQ(rects.figure, c.figure);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShapeRectsTest,
    ::testing::Values(
        RectsCase{gstRectangle, soNone, 1, std::nullopt, {0, 0, 40, 30}},
        RectsCase{gstRectangle, soNone, 3, std::nullopt, {1, 1, 38, 28}},
        RectsCase{gstRectangle, soNone, 4, std::nullopt, {2, 2, 37, 27}},
        RectsCase{gstEllipse, soLowerRight, 1, ShapeRect{5, 5, 40, 30}, {0, 0, 35, 25}},
        RectsCase{gstEllipse, soUpperRight, 1, ShapeRect{5, 0, 40, 25}, {0, 5, 35, 30}},
        RectsCase{gstEllipse, soUpperLeft, 1, ShapeRect{0, 0, 35, 25}, {5, 5, 40, 30}},
        RectsCase{gstEllipse, soLowerLeft, 1, ShapeRect{0, 5, 35, 30}, {5, 0, 40, 25}},
        RectsCase{gstStar, soLowerRight, 3, ShapeRect{6, 6, 38, 28}, {1, 1, 33, 23}},
        // The diamond's shadow only moves sideways.
        RectsCase{gstDiamond, soLowerRight, 1, ShapeRect{5, 0, 40, 30}, {0, 0, 35, 30}},
        RectsCase{gstDiamond, soUpperRight, 1, ShapeRect{5, 0, 40, 30}, {0, 0, 35, 30}},
        RectsCase{gstDiamond, soUpperLeft, 1, ShapeRect{0, 0, 35, 30}, {5, 0, 40, 30}},
        RectsCase{gstDiamond, soLowerLeft, 1, ShapeRect{0, 0, 35, 30}, {5, 0, 40, 30}}));

TEST(SquareShapes, TurnIntoTheirFreeForms)
{
    EXPECT_EQ(FreeShapeOf(gstSquare), gstRectangle);
    EXPECT_EQ(FreeShapeOf(gstRoundSquare), gstRoundRect);
    EXPECT_EQ(FreeShapeOf(gstCircle), gstEllipse);
    EXPECT_EQ(FreeShapeOf(gstStar), gstStar);
    EXPECT_TRUE(IsSquareShape(gstCircle));
    EXPECT_FALSE(IsSquareShape(gstEllipse));
}

TEST(RoundCornerSize, UsesTheLargerSideAndRoundsHalvesToEven)
{
    EXPECT_EQ(RoundCornerSize(40, 30, 25), 10);
    EXPECT_EQ(RoundCornerSize(30, 42, 25), 10); // 10.5
    EXPECT_EQ(RoundCornerSize(30, 46, 25), 12); // 11.5
    EXPECT_EQ(RoundCornerSize(30, 30, 0), 0);
}

struct StarCase
{
    ShapeRect rect;
    int vectors, inVectorPercent, startingAngle;
    std::vector<ShapePoint> expected;
};

TEST(StarPoints, StartAtTheAngleAndGoClockwise)
{
    const StarCase cases[] = {
        // Radius 50 - 4, inner radius half of it, first vertex straight above the centre.
        {{0, 0, 100, 100},
         10,
         50,
         90,
         {{50, 4},
          {64, 31},
          {94, 36},
          {72, 57},
          {77, 87},
          {50, 73},
          {23, 87},
          {28, 57},
          {6, 36},
          {36, 31}}},
        // A polygon: every vertex on the circle of the smaller half side, 20 - 4.
        {{10, 20, 70, 60}, 5, 0, 0, {{56, 40}, {45, 55}, {27, 49}, {27, 31}, {45, 25}}},
        // Odd size: the centre is at 41 div 2.
        {{0, 0, 41, 41}, 4, 0, 45, {{31, 9}, {31, 31}, {9, 31}, {9, 9}}},
    };
    for (const StarCase& c : cases)
        EXPECT_EQ(StarPoints(c.rect, c.vectors, c.inVectorPercent, c.startingAngle), c.expected)
            << c.vectors << " vertices";
}

TEST(PolygonPoints, DiamondAndTriangles)
{
    const ShapeRect rc{2, 3, 12, 9}; // 10 x 6
    const std::pair<TGPShapeType, std::vector<ShapePoint>> cases[] = {
        {gstDiamond, {{7, 3}, {11, 6}, {7, 8}, {2, 6}}},
        {gstTriangleLeft, {{11, 3}, {11, 8}, {2, 6}}},
        {gstTriangleRight, {{2, 3}, {11, 6}, {2, 8}}},
        {gstTriangleUp, {{7, 3}, {2, 8}, {11, 8}}},
        {gstTriangleDown, {{2, 3}, {7, 8}, {11, 3}}},
        {gstRectangle, {}},
    };
    for (const auto& [shape, expected] : cases)
        EXPECT_EQ(PolygonPoints(shape, rc), expected) << shape;
}

TEST(GradientBands, RightRunsFromGradientColourToBackColour)
{
    const Rgb back{200, 100, 0};
    const Rgb to{0, 50, 255};
    const auto bands = GradientBands(gdRight, back, to, 227);
    EXPECT_EQ(bands.front().color, to);
    EXPECT_EQ(bands.back().color, back);
    EXPECT_EQ(bands.front().from, 0);
    EXPECT_EQ(bands.front().to, 1);
    EXPECT_EQ(bands.back().from, 226);
    EXPECT_EQ(bands.back().to, 227);
    // Strips follow each other without gap or overlap; some are empty at 227 pixels.
    int empty = 0;
    for (int i = 1; i < kGradientBands; ++i) {
        EXPECT_EQ(bands[i].from, bands[i - 1].to);
        empty += bands[i].from == bands[i].to;
    }
    EXPECT_EQ(empty, 256 - 227);
    // Band 128 from the gradient colour: 0 + 100.39, 50 + 25.1, 255 - 128.
    EXPECT_EQ(bands[128].color, (Rgb{100, 75, 127}));
}

TEST(GradientBands, DirectionChoosesTheStartColour)
{
    const Rgb back{255, 255, 255};
    const Rgb to{0, 0, 0};
    const std::pair<TFillDirection, Rgb> cases[] = {
        {gdUp, back}, {gdLeft, back}, {gdDown, to}, {gdRight, to}};
    for (const auto& [direction, first] : cases) {
        const auto bands = GradientBands(direction, back, to, 512);
        EXPECT_EQ(bands.front().color, first) << direction;
        EXPECT_EQ(bands.back().color, first == back ? to : back) << direction;
        EXPECT_EQ(bands[1].from, 2);
    }
}

TEST(GradientBands, EqualEndsGiveOneColour)
{
    const Rgb c{12, 34, 56};
    std::set<std::uint32_t> colours;
    for (const GradientBand& band : GradientBands(gdDown, c, c, 24))
        colours.insert(ColorValueFromRgb(band.color));
    EXPECT_EQ(colours.size(), 1u);
}

TEST(Stipple, PatternsRepeatEveryEightPixels)
{
    for (int y = -8; y < 16; ++y)
        for (int x = -8; x < 16; ++x) {
            const bool even = ((x + y) % 2 + 2) % 2 == 0;
            EXPECT_EQ(StippleBit(kStipple50, x, y), even) << x << "," << y;
            const bool both = (x % 2 == 0) && (y % 2 == 0);
            EXPECT_EQ(StippleBit(kStipple25, x, y), both) << x << "," << y;
        }
}

TEST(Stipple, AndsTheColourIntoMarkedPixels)
{
    const Rgb pixel{0xF0, 0x0F, 0xAA};
    EXPECT_EQ(StippledPixel(kStipple50, 0, 0, pixel, {255, 255, 255}), pixel);
    EXPECT_EQ(StippledPixel(kStipple50, 0, 0, pixel, {0, 0, 0}), (Rgb{0, 0, 0}));
    EXPECT_EQ(StippledPixel(kStipple50, 1, 0, pixel, {0, 0, 0}), pixel);
    EXPECT_EQ(StippledPixel(kStipple25, 2, 2, pixel, {0x3C, 0xFF, 0x0F}), (Rgb{0x30, 0x0F, 0x0A}));
    EXPECT_EQ(StippledPixel(kStipple25, 2, 1, pixel, {0, 0, 0}), pixel);
}

} // namespace
} // namespace nimbrel
