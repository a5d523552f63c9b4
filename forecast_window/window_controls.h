#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <functional>

namespace nimbrel {

// The forecast window's custom controls, made in this one place: the header band and the
// hourly stripes are gradient shapes, the lock, close and paging buttons flat buttons.
// Until those controls exist, a plain band and a tool button stand in; the window only
// uses what is declared here.
using TGradientBand = QWidget;
using TFlatButton = QToolButton;

TGradientBand* MakeGradientBand(QWidget* parent, const QString& name);
// Gradient to the right, from `gradientTo` at the left to `back` at the right.
void SetBandColors(TGradientBand* band, const QColor& gradientTo, const QColor& back);

TFlatButton* MakeFlatButton(QWidget* parent, const QString& name, const QString& caption,
                            std::function<void()> onClick);
void SetFlatButtonPicture(TFlatButton* button, const QImage& picture);

} // namespace nimbrel
