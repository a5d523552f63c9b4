#include "forecast_window/window_controls.h"

#include <QLinearGradient>
#include <QPainter>
#include <QToolButton>

namespace nimbrel {

namespace {

// Stand-in for the gradient shape: a left-to-right gradient with a dotted outline.
class GradientBand : public QWidget
{
public:
    using QWidget::QWidget;
    QColor gradientTo = QColor(232, 209, 117);
    QColor back = QColor(250, 244, 207);

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, gradientTo);
        g.setColorAt(1, back);
        p.fillRect(rect(), g);
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

} // namespace

TGradientBand* MakeGradientBand(QWidget* parent, const QString& name)
{
    auto* band = new GradientBand(parent);
    band->setObjectName(name);
    return band;
}

void SetBandColors(TGradientBand* band, const QColor& gradientTo, const QColor& back)
{
    if (auto* b = dynamic_cast<GradientBand*>(band)) {
        b->gradientTo = gradientTo;
        b->back = back;
        b->update();
    }
}

TFlatButton* MakeFlatButton(QWidget* parent, const QString& name, const QString& caption,
                            std::function<void()> onClick)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    QObject::connect(button, &QToolButton::clicked, button, [onClick = std::move(onClick)] {
        if (onClick)
            onClick();
    });
    return button;
}

void SetFlatButtonPicture(TFlatButton* button, const QImage& picture)
{
    if (picture.isNull())
        return;
    button->setIcon(QIcon(QPixmap::fromImage(picture)));
    button->setIconSize(picture.size());
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

} // namespace nimbrel
