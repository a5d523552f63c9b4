#include "forecast_window/window_controls.h"

#include "window_kit/fonts.h"

namespace nimbrel {

namespace {
// The paging captions' look: bold "MS Sans Serif" 11 pixels high, dark blue.
constexpr TColor kCaptionColor = kHintTextColor; // the look's default, not the user's
} // namespace

TGradientBand* MakeGradientBand(QWidget* parent, const QString& name)
{
    auto* band = new TManyShape(parent);
    band->setObjectName(name);
    band->SetShape(gstRectangle);
    band->SetSurfaceType(stGradientFill);
    band->SetFillDirection(gdRight);
    band->SetOutlineColor(Qt::black);
    band->SetOutlineWidth(1);
    band->SetOutlineStyle(psDot);
    return band;
}

TGradientBand* MakeStripe(QWidget* parent, const QString& name, const QColor& color)
{
    auto* stripe = new TManyShape(parent);
    stripe->setObjectName(name);
    stripe->SetShape(gstRectangle);
    stripe->SetSurfaceType(stBrushOpaque);
    stripe->SetPattern(bsSolid);
    stripe->SetForeColor(color);
    stripe->SetOutlineStyle(psClear);
    return stripe;
}

void SetBandColors(TGradientBand* band, const QColor& gradientTo, const QColor& back)
{
    band->SetGradientToColor(gradientTo);
    band->SetBackColor(back);
}

TFlatButton* MakeFlatButton(QWidget* parent, const QString& name, const QString& caption,
                            std::function<void()> onClick)
{
    auto* button = new TOutlookBtn(parent);
    button->setObjectName(name);
    button->SetStyle(bsMSOffice);
    button->SetCaption(caption);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    font.setBold(true);
    button->SetFont(font);
    button->SetFontColor(ToQColor(kCaptionColor));
    QObject::connect(button, &TOutlookBtn::Click, button, [onClick = std::move(onClick)] {
        if (onClick)
            onClick();
    });
    return button;
}

void SetFlatButtonPicture(TFlatButton* button, const QImage& picture)
{
    button->SetBitmap(picture);
}

} // namespace nimbrel
