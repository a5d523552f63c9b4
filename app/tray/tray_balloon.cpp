#include "app/tray/tray_balloon.h"

#include "window_kit/screen_facts.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace nimbrel {

namespace {
// Long enough to read a headline twice.
constexpr int kShownMs = 15000;
constexpr int kWidth = 300;
} // namespace

TTrayBalloon::TTrayBalloon(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TrayBalloon"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(255, 255, 225));
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    lbTitle = new QLabel(this);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    QFont bold = lbTitle->font();
    bold.setBold(true);
    lbTitle->setFont(bold);
    lbTitle->setWordWrap(true);
    lbText = new QLabel(this);
    lbText->setObjectName(QStringLiteral("lbText"));
    lbText->setWordWrap(true);
    lbTitle->setTextFormat(Qt::PlainText);
    lbText->setTextFormat(Qt::PlainText);
    layout->addWidget(lbTitle);
    layout->addWidget(lbText);
    m_hide = new QTimer(this);
    m_hide->setSingleShot(true);
    m_hide->setInterval(kShownMs);
    connect(m_hide, &QTimer::timeout, this, &QWidget::hide);
}

void TTrayBalloon::ShowMessage(const QString& title, const QString& text, const QRect& icon)
{
    // Several warnings come at once: a message while one shows goes under it, none is lost.
    if (isVisible()) {
        lbText->setText(lbText->text() + QStringLiteral("\n\n") + title + QStringLiteral("\n") +
                        text);
    } else {
        lbTitle->setText(title);
        lbText->setText(text);
    }
    setFixedWidth(kWidth);
    adjustSize();
    const QRect area = WorkArea();
    // Beside the icon where it is known, else at the corner where trays usually are.
    QPoint at(area.right() + 1 - width() - 4, area.bottom() + 1 - height() - 4);
    if (!icon.isEmpty()) {
        at.setX(std::clamp(icon.center().x() - width() / 2, area.left() + 4,
                           area.right() + 1 - width() - 4));
        at.setY(icon.center().y() > area.center().y() ? icon.top() - height() - 4
                                                      : icon.bottom() + 5);
        at.setY(std::clamp(at.y(), area.top() + 4, area.bottom() + 1 - height() - 4));
    }
    move(at);
    show();
    raise();
    m_hide->start();
}

void TTrayBalloon::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit Clicked();
    hide();
}

void TTrayBalloon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(QColor(118, 118, 118));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace nimbrel
