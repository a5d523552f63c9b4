/*
 * Checks TManyShape's defaults, the range checks on its setters and meta-object properties, how it
 * paints each surface, outline, shape and shadow, and how it turns mouse input into signals. Each
 * painting test renders the control over kBackground with Render and compares single pixels. Many
 * expected values come from helpers such as GradientBands, StippledPixel and StarPoints rather
 * than being written out. Each case builds its own control, so one setter cannot leak into another
 * case, except where a test changes a setter and renders again on purpose.
 */
#include "controls/many_shape.h"

#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace nimbrel {
namespace {

// Every render starts from this colour, so a pixel still equal to it is one the shape did not
// paint; no colour the tests paint with may equal it.
const QColor kBackground(0xF0, 0x0F, 0xAA);

// What the shape paints over a background of one colour, as its owner would show it.
QImage Render(TManyShape& shape, const QColor& background = kBackground, QSize size = {})
{
    // An invalid size means the control's own size at call time.
    // CircleIsSquaredOnlyWhenWiderThanTall passes the size from before squaring, so the columns
    // the control gave up stay in the image.
    if (!size.isValid())
        size = shape.size();
    // Filled with an opaque colour, so QColor(pixel) later compares equal to plain RGB colours.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    // An empty region paints the whole widget, and DrawChildren without DrawWindowBackground keeps
    // the widget's own background off the image, so only what the shape paints changes it.
    shape.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QColor At(const QImage& image, int x, int y)
{
    // QColor built from the QRgb is opaque RGB, matching the QColor constants it is compared with.
    return QColor(image.pixel(x, y));
}

QColor FromValue(std::uint32_t value)
{
    // Lets a test give the control the same colour value from which it computes its expected Rgb.
    const Rgb rgb = RgbFromColorValue(value);
    return QColor(rgb.r, rgb.g, rgb.b);
}

TEST(ManyShape, NewControlHasThePublishedDefaults)
{
    // Pins every published property of a fresh control, so a changed default shows up here.
    TManyShape shape;
    EXPECT_EQ(shape.size(), QSize(25, 25));
    EXPECT_EQ(shape.Shape(), gstRectangle);
    EXPECT_EQ(shape.SurfaceType(), stBrushOpaque);
    EXPECT_EQ(shape.Pattern(), bsClear);
    EXPECT_EQ(shape.BackColor(), QColor(Qt::white));
    EXPECT_EQ(shape.ForeColor(), QColor(Qt::black));
    EXPECT_EQ(shape.GradientToColor(), QColor(Qt::black));
    EXPECT_EQ(shape.FillDirection(), gdUp);
    EXPECT_EQ(shape.OutlineWidth(), 1);
    EXPECT_EQ(shape.OutlineStyle(), psSolid);
    EXPECT_EQ(shape.ShadowOrient(), soNone);
    EXPECT_EQ(shape.ShadowDepth(), 5);
    EXPECT_EQ(shape.ShadowFill(), sfSolid);
    EXPECT_EQ(shape.RoundPerc(), 25);
    EXPECT_EQ(shape.Vectors(), 10);
    EXPECT_EQ(shape.InVectorPercent(), 50);
    EXPECT_EQ(shape.StartingAngle(), 90);
    EXPECT_TRUE(shape.Image().isNull());
    EXPECT_EQ(shape.Align(), alNone);
}

// One setter call and the int read back afterwards.
struct SetterCase
{
    const char* name;
    std::function<void(TManyShape&)> set;
    // An int getter, so plain member pointers and lambdas that cast an enum fit the same
    // std::function.
    std::function<int(const TManyShape&)> get;
    int expected;
};

TEST(ManyShape, SettersIgnoreValuesOutOfRange)
{
    // Each out-of-range value must leave the default in place (Vectors 10, StartingAngle 90,
    // InVectorPercent 50, ShadowOrient soNone, ShadowDepth 5), and each edge value must stick.
    // That gives Vectors 3 to 100, StartingAngle 0 to 359, InVectorPercent 101 rejected and 0
    // accepted, and orient 5 rejected.
    const SetterCase cases[] = {
        {"Vectors 2", [](TManyShape& s) { s.SetVectors(2); }, &TManyShape::Vectors, 10},
        {"Vectors 101", [](TManyShape& s) { s.SetVectors(101); }, &TManyShape::Vectors, 10},
        {"Vectors 3", [](TManyShape& s) { s.SetVectors(3); }, &TManyShape::Vectors, 3},
        {"Vectors 100", [](TManyShape& s) { s.SetVectors(100); }, &TManyShape::Vectors, 100},
        {"StartingAngle 360", [](TManyShape& s) { s.SetStartingAngle(360); },
         &TManyShape::StartingAngle, 90},
        {"StartingAngle -1", [](TManyShape& s) { s.SetStartingAngle(-1); },
         &TManyShape::StartingAngle, 90},
        {"StartingAngle 359", [](TManyShape& s) { s.SetStartingAngle(359); },
         &TManyShape::StartingAngle, 359},
        {"InVectorPercent 101", [](TManyShape& s) { s.SetInVectorPercent(101); },
         &TManyShape::InVectorPercent, 50},
        {"InVectorPercent 0", [](TManyShape& s) { s.SetInVectorPercent(0); },
         &TManyShape::InVectorPercent, 0},
        {"ShadowOrient 5", [](TManyShape& s) { s.SetShadowOrient(TShadowOrient(5)); },
         [](const TManyShape& s) { return int(s.ShadowOrient()); }, soNone},
        {"ShadowOrient soLowerLeft", [](TManyShape& s) { s.SetShadowOrient(soLowerLeft); },
         [](const TManyShape& s) { return int(s.ShadowOrient()); }, soLowerLeft},
        // 30 x 30: at most 15.
        {"ShadowDepth 20", [](TManyShape& s) { s.SetShadowDepth(20); }, &TManyShape::ShadowDepth,
         5},
        {"ShadowDepth 16", [](TManyShape& s) { s.SetShadowDepth(16); }, &TManyShape::ShadowDepth,
         5},
        {"ShadowDepth 15", [](TManyShape& s) { s.SetShadowDepth(15); }, &TManyShape::ShadowDepth,
         15},
    };
    for (const SetterCase& c : cases) {
        // A fresh control per case, resized to 30 x 30, so the ShadowDepth bound is 30 / 2 = 15.
        TManyShape shape;
        shape.resize(30, 30);
        c.set(shape);
        EXPECT_EQ(c.get(shape), c.expected) << c.name;
    }
}

TEST(ManyShape, ShadowDepthBoundUsesBothHalves)
{
    TManyShape shape;
    shape.resize(60, 21); // half height 10
    // The bound takes the smaller half: 60 / 2 = 30 would allow 11, but 21 / 2 = 10 rejects it and
    // the default 5 stays.
    shape.SetShadowDepth(11);
    EXPECT_EQ(shape.ShadowDepth(), 5);
    shape.SetShadowDepth(10);
    EXPECT_EQ(shape.ShadowDepth(), 10);
}

TEST(ManyShape, PropertiesWorkThroughTheMetaObject)
{
    TManyShape shape;
    // setProperty returns true only when a declared property took the value, so these asserts
    // check that Shape and OutlineWidth are registered on the meta-object.
    ASSERT_TRUE(shape.setProperty("Shape", QVariant::fromValue(gstStar)));
    EXPECT_EQ(shape.Shape(), gstStar);
    ASSERT_TRUE(shape.setProperty("OutlineWidth", 3));
    EXPECT_EQ(shape.property("OutlineWidth").toInt(), 3);
    // The property path is range checked too: 2 is dropped and Vectors keeps 10; the return value
    // is not checked.
    shape.setProperty("Vectors", 2);
    EXPECT_EQ(shape.Vectors(), 10);
}

TEST(ManyShape, StarResetsItsValues)
{
    TManyShape shape;
    shape.SetInVectorPercent(0);
    shape.SetVectors(5);
    shape.SetStartingAngle(45);
    // Switching from the default rectangle to gstStar puts InVectorPercent, Vectors and
    // StartingAngle back to 50, 10 and 90, even though 0, 5 and 45 had been accepted.
    shape.SetShape(gstStar);
    EXPECT_EQ(shape.InVectorPercent(), 50);
    EXPECT_EQ(shape.Vectors(), 10);
    EXPECT_EQ(shape.StartingAngle(), 90);

    // Coming from gstPolyGon, the values set there carry over to the star; StartingAngle is not
    // checked in this second case.
    shape.SetShape(gstPolyGon);
    shape.SetInVectorPercent(30);
    shape.SetVectors(12);
    shape.SetShape(gstStar);
    EXPECT_EQ(shape.InVectorPercent(), 30);
    EXPECT_EQ(shape.Vectors(), 12);
}

TEST(ManyShape, SquareShapesResetAlignAndAlignedOnesLoseTheirSquareness)
{
    QWidget owner;
    owner.resize(100, 50);
    owner.show(); // a hidden owner tells its children of a resize only when shown
    auto* shape = new TManyShape(&owner);
    // alTop docks the control to the owner's top edge at full width and keeps the default height
    // 25.
    shape->SetAlign(alTop);
    EXPECT_EQ(shape->geometry(), QRect(0, 0, 100, 25));
    // A circle keeps itself square, so choosing it drops the alignment back to alNone.
    shape->SetShape(gstCircle);
    EXPECT_EQ(shape->Align(), alNone);

    // The shape is read only after a Render: an alClient circle then reads back as gstEllipse, so
    // it can fill the whole owner instead of squaring itself.
    shape->SetAlign(alClient);
    EXPECT_EQ(shape->geometry(), QRect(0, 0, 100, 50));
    Render(*shape);
    EXPECT_EQ(shape->Shape(), gstEllipse);
    // The owner is shown, so its resize reaches the aligned child and alClient follows it to 120 x
    // 70.
    owner.resize(120, 70);
    EXPECT_EQ(shape->size(), QSize(120, 70));
}

TEST(ManyShape, ImageIsCopied)
{
    QImage picture(3, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    TManyShape shape;
    shape.SetImage(picture);
    // Refilling the caller's picture after SetImage must not reach the control's own copy.
    picture.fill(Qt::blue);
    EXPECT_EQ(shape.Image().pixelColor(1, 1), QColor(Qt::red));
    // A null image clears the stored one; its size then reads as 0 x 0.
    shape.SetImage(QImage());
    EXPECT_TRUE(shape.Image().isNull());
    EXPECT_EQ(shape.Image().size(), QSize(0, 0));
}

TEST(ManyShape, ImageIsTiledFromTheCorner)
{
    QImage picture(3, 2, QImage::Format_RGB32);
    // Every pixel of the 3 x 2 picture differs in red or green, so any wrong tiling offset shows
    // up as a mismatch.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            picture.setPixel(x, y, qRgb(x * 80, y * 120, 7));
    TManyShape shape;
    shape.resize(20, 15);
    // stBrushImage with psClear draws no outline, so every pixel of the 20 x 15 control must come
    // from the picture.
    shape.SetSurfaceType(stBrushImage);
    shape.SetOutlineStyle(psClear);
    shape.SetImage(picture);
    const QImage image = Render(shape);
    // Tiles start at (0, 0): control pixel (x, y) is picture pixel (x % 3, y % 2), so (10, 7) maps
    // to (1, 1).
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(image.pixel(x, y), picture.pixel(x % 3, y % 2)) << x << "," << y;

    // With no image, the image surface paints nothing, and the centre keeps the background.
    shape.SetImage(QImage());
    EXPECT_EQ(At(Render(shape), 10, 7), kBackground);
}

TEST(ManyShape, GradientWithEqualEndsIsFlat)
{
    TManyShape shape;
    shape.resize(50, 20);
    shape.SetSurfaceType(stGradientFill);
    shape.SetOutlineStyle(psClear);
    // With both gradient ends the same colour, every direction must paint that exact colour, so no
    // band may round off.
    const QColor c(10, 20, 30);
    shape.SetBackColor(c);
    shape.SetGradientToColor(c);
    for (TFillDirection direction : {gdUp, gdDown, gdLeft, gdRight}) {
        shape.SetFillDirection(direction);
        const QImage image = Render(shape);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 50; ++x)
                ASSERT_EQ(At(image, x, y), c) << direction << ": " << x << "," << y;
    }
}

// The forecast window's header band.
TEST(ManyShape, TopLineRunsFromGradientColourToBackColourUnderADottedOutline)
{
    TManyShape shape;
    shape.resize(227, 24);
    shape.SetSurfaceType(stGradientFill);
    shape.SetFillDirection(gdRight);
    shape.SetOutlineStyle(psDot);
    shape.SetOutlineColor(Qt::black);
    // The gradient starts at GradientToColor (top1) on the left and runs to BackColor (top2) on
    // the right; GradientBands takes them in the order back colour first.
    const Rgb top1 = RgbFromColorValue(7721192);
    const Rgb top2 = RgbFromColorValue(13628410);
    shape.SetGradientToColor(FromValue(7721192));
    shape.SetBackColor(FromValue(13628410));
    const QImage image = Render(shape);

    // GradientBands gives the expected colour for each column span of the 227 columns. Columns 0
    // and 226 and rows 0 and 23 carry the dotted outline and are skipped.
    const auto bands = GradientBands(gdRight, top2, top1, 227);
    for (const GradientBand& band : bands)
        for (int x = band.from; x < band.to; ++x) {
            const QColor expected(band.color.r, band.color.g, band.color.b);
            for (int y = 1; y < 23; ++y) {
                if (x == 0 || x == 226)
                    continue;
                ASSERT_EQ(At(image, x, y), expected) << x << "," << y;
            }
        }
    // Border: dots of black with the gradient between them, on all four sides.
    auto countBlack = [&](auto pixelAt, int length, const QColor& between) {
        // Counts black pixels along one edge. When between is valid, every other pixel must equal
        // it; an invalid between skips that check on the top and bottom edges, which cross the
        // whole gradient.
        int black = 0;
        for (int i = 0; i < length; ++i) {
            const QColor c = pixelAt(i);
            if (c == QColor(Qt::black)) {
                ++black;
            } else if (between.isValid()) {
                EXPECT_EQ(c, between) << i;
            }
        }
        return black;
    };
    const QColor first(top1.r, top1.g, top1.b);
    const QColor last(top2.r, top2.g, top2.b);
    // The left edge lies in the first band, so its gaps show GradientToColor; the right edge lies
    // in the last band, so its gaps show BackColor.
    const int left = countBlack([&](int i) { return At(image, 0, i); }, 24, first);
    const int right = countBlack([&](int i) { return At(image, 226, i); }, 24, last);
    const int top = countBlack([&](int i) { return At(image, i, 0); }, 227, QColor());
    const int bottom = countBlack([&](int i) { return At(image, i, 23); }, 227, QColor());
    // The edges must be dotted rather than solid or empty: 7 to 17 of the 24 side pixels and 91 to
    // 139 of the 227 top or bottom pixels are black, which leaves room for wherever the dot
    // pattern starts.
    for (int black : {left, right})
        EXPECT_TRUE(black > 6 && black < 18) << black;
    for (int black : {top, bottom})
        EXPECT_TRUE(black > 90 && black < 140) << black;
}

// The hourly view's stripes.
TEST(ManyShape, OpaqueSolidBandWithoutOutlineIsOneColour)
{
    TManyShape shape;
    shape.resize(224, 20);
    shape.SetSurfaceType(stBrushOpaque);
    shape.SetPattern(bsSolid);
    // With bsSolid, the fore colour fills the band, and psClear leaves no outline pixel, so all
    // 224 x 20 pixels must match one colour.
    shape.SetForeColor(FromValue(11660284));
    shape.SetOutlineStyle(psClear);
    const QImage image = Render(shape);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 224; ++x)
            ASSERT_EQ(At(image, x, y), QColor(252, 235, 177)) << x << "," << y;
}

TEST(ManyShape, OpaqueSurfaceShowsBackColourOrHatchOnIt)
{
    TManyShape shape;
    shape.resize(16, 16);
    shape.SetOutlineStyle(psClear);
    shape.SetBackColor(Qt::yellow);
    shape.SetForeColor(Qt::blue);
    QImage image = Render(shape); // bsClear: the back colour only
    EXPECT_EQ(At(image, 5, 5), QColor(Qt::yellow));

    // Horizontal hatch lines span every column, so each row is either all fore colour or all back
    // colour, and a control 16 pixels high holds two lines.
    shape.SetPattern(bsHorizontal);
    image = Render(shape);
    int lines = 0;
    for (int y = 0; y < 16; ++y) {
        const QColor row = At(image, 3, y);
        ASSERT_TRUE(row == QColor(Qt::blue) || row == QColor(Qt::yellow));
        lines += row == QColor(Qt::blue);
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(At(image, x, y), row) << "horizontal lines: " << x << "," << y;
    }
    EXPECT_EQ(lines, 2);

    // Without the opaque back colour the spaces between the lines stay as they were.
    shape.SetSurfaceType(stBrushTransparent);
    image = Render(shape);
    // On the transparent surface the two line rows stay blue, and the other 14 rows show
    // kBackground.
    int background = 0;
    for (int y = 0; y < 16; ++y)
        background += At(image, 3, y) == kBackground;
    EXPECT_EQ(background, 14);
}

struct StippleCase
{
    TSurfaceType surface;
    // The stipple this surface type is expected to use; StippledPixel reads it to work out the
    // expected colour.
    const StipplePattern* pattern;
    QColor color;
};

TEST(ManyShape, StipplesAndTheirColourIntoWhatLiesBeneath)
{
    // White, black and one mixed colour are each blended over kBackground; the 50 and 25 percent
    // surfaces each pair with their own stipple table.
    const StippleCase cases[] = {
        {stBrush50PercentOpaque, &kStipple50, Qt::white},
        {stBrush50PercentOpaque, &kStipple50, Qt::black},
        {stBrush25PercentOpaque, &kStipple25, Qt::white},
        {stBrush25PercentOpaque, &kStipple25, Qt::black},
        {stBrush50PercentOpaque, &kStipple50, QColor(0x3C, 0xFF, 0x0F)},
    };
    const Rgb beneath{kBackground.red(), kBackground.green(), kBackground.blue()};
    for (const StippleCase& c : cases) {
        TManyShape shape;
        shape.resize(19, 13);
        shape.SetSurfaceType(c.surface);
        shape.SetOutlineStyle(psClear);
        shape.SetBackColor(c.color);
        const QImage image = Render(shape);
        const Rgb k{c.color.red(), c.color.green(), c.color.blue()};
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 19; ++x) {
                // The expected pixel depends on the stipple table, the pixel position, the colour
                // beneath and the back colour; psClear removes the outline, so the whole control
                // is compared.
                const Rgb e = StippledPixel(*c.pattern, x, y, beneath, k);
                ASSERT_EQ(At(image, x, y), QColor(e.r, e.g, e.b))
                    << c.color.name().toStdString() << " " << x << "," << y;
            }
    }
}

TEST(ManyShape, CircleIsSquaredOnlyWhenWiderThanTall)
{
    TManyShape wide;
    wide.resize(40, 30);
    wide.SetShape(gstCircle);
    QImage image = Render(wide, kBackground, {40, 30});
    EXPECT_EQ(wide.size(), QSize(30, 30));
    // Once the control is 30 wide, columns 30 to 39 belong to nothing and keep the background.
    for (int y = 0; y < 30; ++y)
        for (int x = 30; x < 40; ++x)
            ASSERT_EQ(At(image, x, y), kBackground) << x << "," << y;
    // The centre shows the default white BackColor, and corner (1, 1) lies outside the circle.
    EXPECT_EQ(At(image, 15, 15), QColor(Qt::white));
    EXPECT_EQ(At(image, 15, 0), QColor(Qt::black)); // outline at the top of the circle
    EXPECT_EQ(At(image, 1, 1), kBackground);

    // Resized wider later, it squares itself again.
    wide.resize(50, 30);
    Render(wide);
    EXPECT_EQ(wide.size(), QSize(30, 30));

    // A control taller than wide is left at its size and drawn as an ellipse that touches its
    // edges: black at the top, bottom and left, white just inside the bottom, and the background
    // in the corner.
    TManyShape tall;
    tall.resize(30, 40);
    tall.SetShape(gstCircle);
    image = Render(tall);
    EXPECT_EQ(tall.size(), QSize(30, 40));
    EXPECT_EQ(At(image, 15, 0), QColor(Qt::black));
    EXPECT_EQ(At(image, 15, 39), QColor(Qt::black));
    EXPECT_EQ(At(image, 15, 36), QColor(Qt::white));
    EXPECT_EQ(At(image, 0, 20), QColor(Qt::black));
    EXPECT_EQ(At(image, 2, 2), kBackground);
}

TEST(ManyShape, WideOutlineSitsOnTheFigureRectangle)
{
    TManyShape shape;
    shape.resize(30, 20);
    shape.SetOutlineWidth(3);
    shape.SetOutlineColor(Qt::red);
    const QImage image = Render(shape);
    // Figure rectangle (1, 1, 28, 18): the pen is centred on its border pixels.
    for (int x : {0, 1, 2, 26, 27, 28})
        EXPECT_EQ(At(image, x, 10), QColor(Qt::red)) << x;
    for (int y : {0, 1, 2, 16, 17, 18})
        EXPECT_EQ(At(image, 15, y), QColor(Qt::red)) << y;
    EXPECT_EQ(At(image, 3, 10), QColor(Qt::white));
    EXPECT_EQ(At(image, 25, 10), QColor(Qt::white));
    EXPECT_EQ(At(image, 15, 3), QColor(Qt::white));
    EXPECT_EQ(At(image, 15, 15), QColor(Qt::white));
}

TEST(ManyShape, InsideFrameKeepsAWidePenWithinTheFigure)
{
    TManyShape shape;
    shape.resize(30, 20);
    shape.SetOutlineWidth(3);
    shape.SetOutlineStyle(psInsideFrame);
    shape.SetOutlineColor(Qt::red);
    const QImage image = Render(shape);
    // Figure rectangle (1, 1, 28, 18): pixels 1 to 27 across.
    EXPECT_EQ(At(image, 0, 10), kBackground);
    for (int x : {1, 2, 3, 25, 26, 27})
        EXPECT_EQ(At(image, x, 10), QColor(Qt::red)) << x;
    EXPECT_EQ(At(image, 4, 10), QColor(Qt::white));
}

TEST(ManyShape, StarIsDrawnThroughItsVertices)
{
    TManyShape shape;
    shape.resize(100, 90);
    shape.SetShape(gstStar);
    shape.SetSurfaceType(stBrushTransparent);
    shape.SetOutlineColor(Qt::red);
    const QImage image = Render(shape);
    // StarPoints is given the full 100 x 90 rectangle and the star defaults (10 vectors, 50
    // percent, 90 degrees), and every vertex it returns must be outline red.
    for (const ShapePoint& p : StarPoints({0, 0, 100, 90}, 10, 50, 90))
        EXPECT_EQ(At(image, p.x, p.y), QColor(Qt::red)) << p.x << "," << p.y;
    // Transparent surface with bsClear: the inside shows what lies beneath.
    EXPECT_EQ(At(image, 50, 45), kBackground);
    EXPECT_EQ(At(image, 2, 2), kBackground);
}

struct ShadowCase
{
    TShadowOrient orient;
    QPoint shadow;     // inside the shadow only
    QPoint background; // in neither figure
};

TEST(ManyShape, ShadowFallsOnItsSide)
{
    // 40 x 40, depth 8: the figure is 32 x 32 and the shadow sticks out by 8.
    const ShadowCase cases[] = {
        {soLowerRight, {36, 36}, {36, 3}},
        {soUpperRight, {36, 3}, {36, 36}},
        {soUpperLeft, {3, 3}, {36, 3}},
        {soLowerLeft, {3, 36}, {3, 3}},
    };
    for (const ShadowCase& c : cases) {
        TManyShape shape;
        shape.resize(40, 40);
        shape.SetShadowDepth(8);
        shape.SetShadowOrient(c.orient);
        shape.SetShadowColor(Qt::blue);
        shape.SetShadowFill(sfSolid);
        QImage image = Render(shape);
        EXPECT_EQ(At(image, c.shadow.x(), c.shadow.y()), QColor(Qt::blue)) << c.orient;
        EXPECT_EQ(At(image, c.background.x(), c.background.y()), kBackground) << c.orient;
        // The middle of the 32 x 32 figure keeps the default white BackColor for every orient.
        EXPECT_EQ(At(image, 20, 20), QColor(Qt::white)) << c.orient; // the figure
        // The solid shadow has a black border: its far corner pixel.
        const QPoint corner(c.shadow.x() < 20 ? 0 : 39, c.shadow.y() < 20 ? 0 : 39);
        EXPECT_EQ(At(image, corner.x(), corner.y()), QColor(Qt::black)) << c.orient;

        // A stippled shadow has no border and lets the background show through.
        shape.SetShadowFill(sf50Percent);
        image = Render(shape);
        const Rgb beneath{kBackground.red(), kBackground.green(), kBackground.blue()};
        // Checks one shadow pixel, its right neighbour, and the corner where the solid shadow drew
        // its border; each must be the blue stipple blended over kBackground.
        for (const QPoint p : {c.shadow, c.shadow + QPoint(1, 0), corner}) {
            const Rgb e = StippledPixel(kStipple50, p.x(), p.y(), beneath, {0, 0, 255});
            EXPECT_EQ(At(image, p.x(), p.y()), QColor(e.r, e.g, e.b)) << c.orient;
        }
    }
}

TEST(ManyShape, DiamondShadowOnlyMovesSideways)
{
    TManyShape shape;
    shape.resize(41, 41);
    shape.SetShape(gstDiamond);
    shape.SetShadowDepth(8);
    shape.SetShadowOrient(soLowerRight);
    shape.SetShadowColor(Qt::blue);
    const QImage image = Render(shape);
    // Shadow diamond (8, 0, 41, 41) pokes out right of the figure (0, 0, 33, 41) at mid height.
    EXPECT_EQ(At(image, 36, 20), QColor(Qt::blue));
    EXPECT_EQ(At(image, 24, 0), QColor(Qt::black)); // the shadow's top tip, not lower
    // The middle of the diamond, which the shadow lies under, stays the default white BackColor.
    EXPECT_EQ(At(image, 16, 20), QColor(Qt::white));
}

TEST(ManyShape, TrianglesAndEllipseFillTheirInsideOnly)
{
    struct Case
    {
        TGPShapeType shape;
        QPoint inside, outside;
    };
    // Each inside point is well away from the outline, and each outside point lies in a corner the
    // figure leaves empty: (0, 0) for the round rectangle and (1, 1) for the polygon.
    const Case cases[] = {
        {gstTriangleUp, {20, 30}, {3, 3}},   {gstTriangleDown, {20, 8}, {3, 36}},
        {gstTriangleLeft, {30, 20}, {3, 3}}, {gstTriangleRight, {8, 20}, {36, 3}},
        {gstEllipse, {20, 20}, {2, 2}},      {gstRoundRect, {20, 20}, {0, 0}},
        {gstPolyGon, {20, 20}, {1, 1}},
    };
    for (const Case& c : cases) {
        TManyShape shape;
        shape.resize(40, 40);
        shape.SetShape(c.shape);
        // A green back colour tells the inside apart from both the default white and the
        // background.
        shape.SetBackColor(Qt::green);
        const QImage image = Render(shape);
        EXPECT_EQ(At(image, c.inside.x(), c.inside.y()), QColor(Qt::green)) << c.shape;
        EXPECT_EQ(At(image, c.outside.x(), c.outside.y()), kBackground) << c.shape;
    }
}

TEST(ManyShape, ForwardsMouseToItsOwner)
{
    TManyShape shape;
    shape.resize(50, 20);
    QSignalSpy downs(&shape, &TManyShape::MouseDown);
    QSignalSpy moves(&shape, &TManyShape::MouseMove);
    QSignalSpy ups(&shape, &TManyShape::MouseUp);
    QSignalSpy clicks(&shape, &TManyShape::Click);
    QTest::mousePress(&shape, Qt::LeftButton, {}, QPoint(5, 6));
    QMouseEvent move(QEvent::MouseMove, QPointF(8, 9), QPointF(8, 9), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&shape, &move);
    QTest::mouseRelease(&shape, Qt::LeftButton, {}, QPoint(8, 9));
    ASSERT_EQ(downs.count(), 1);
    // MouseDown carries the button first and the position third; for MouseMove the position is the
    // second argument.
    EXPECT_EQ(downs[0][0].value<Qt::MouseButton>(), Qt::LeftButton);
    EXPECT_EQ(downs[0][2].toPoint(), QPoint(5, 6));
    ASSERT_GE(moves.count(), 1);
    EXPECT_EQ(moves.last()[1].toPoint(), QPoint(8, 9));
    EXPECT_EQ(ups.count(), 1);
    EXPECT_EQ(clicks.count(), 1);

    QTest::mousePress(&shape, Qt::LeftButton, {}, QPoint(5, 6));
    // Released at x 80, outside the 50-wide control: MouseUp fires, and the Click count stays 1.
    QTest::mouseRelease(&shape, Qt::LeftButton, {}, QPoint(80, 6));
    EXPECT_EQ(ups.count(), 2);
    EXPECT_EQ(clicks.count(), 1) << "released outside";

    // A double click: one click for the first press, then the double click alone.
    QSignalSpy doubles(&shape, &TManyShape::DblClick);
    // What a widget receives of a double click: press, release, double click, release.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        // Presses and the double click hold the left button, and each release reports no held
        // buttons.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(5, 6), QPointF(5, 6), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&shape, &event);
    }
    // Only the first press and release pair clicks, taking Click from 1 to 2; the double click and
    // its release add one DblClick and no second Click.
    EXPECT_EQ(doubles.count(), 1);
    EXPECT_EQ(clicks.count(), 2);
}

TEST(ManyShape, OutlineWidthZeroStillDrawsOnePixel)
{
    TManyShape shape;
    shape.resize(20, 10);
    // A width of 0 still gives a one-pixel red outline on the left and top edges, with white just
    // inside it.
    shape.SetOutlineWidth(0);
    shape.SetOutlineColor(Qt::red);
    const QImage image = Render(shape);
    // Figure rectangle (0, 0, 21, 11): the right and bottom edges fall outside.
    EXPECT_EQ(At(image, 0, 5), QColor(Qt::red));
    EXPECT_EQ(At(image, 10, 0), QColor(Qt::red));
    EXPECT_EQ(At(image, 1, 5), QColor(Qt::white));
    EXPECT_EQ(At(image, 19, 5), QColor(Qt::white));
}

} // namespace
} // namespace nimbrel
