#pragma once

#include "controls/many_shape.h"
#include "controls/outlook_button.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <functional>

namespace nimbrel {

// The forecast window's custom controls, made in this one place: the header band is a
// gradient shape, the hourly stripes plain shapes, the lock, close and paging buttons flat
// buttons.
using TGradientBand = TManyShape;
using TFlatButton = TOutlookBtn;

// A band with a gradient to the right and a dotted black outline.
TGradientBand* MakeGradientBand(QWidget* parent, const QString& name);
// A plain opaque band of one colour without an outline.
TGradientBand* MakeStripe(QWidget* parent, const QString& name, const QColor& color);
// Gradient to the right, from `gradientTo` at the left to `back` at the right.
void SetBandColors(TGradientBand* band, const QColor& gradientTo, const QColor& back);

TFlatButton* MakeFlatButton(QWidget* parent, const QString& name, const QString& caption,
                            std::function<void()> onClick);
void SetFlatButtonPicture(TFlatButton* button, const QImage& picture);

} // namespace nimbrel
