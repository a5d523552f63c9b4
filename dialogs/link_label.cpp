#include "dialogs/link_label.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

namespace nimbrel {

TLinkLabel::TLinkLabel(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void TLinkLabel::lbLinkClick()
{
    if (!m_hint.isEmpty())
        QDesktopServices::openUrl(QUrl(m_hint));
}

void TLinkLabel::lbLinkMouseEnter()
{
    SetUnderline(true);
}

void TLinkLabel::lbLinkMouseLeave()
{
    SetUnderline(false);
}

void TLinkLabel::SetUnderline(bool on)
{
    QFont f = font();
    f.setUnderline(on);
    setFont(f);
}

void TLinkLabel::enterEvent(QEnterEvent* event)
{
    lbLinkMouseEnter();
    QLabel::enterEvent(event);
}

void TLinkLabel::leaveEvent(QEvent* event)
{
    lbLinkMouseLeave();
    QLabel::leaveEvent(event);
}

// The press is taken here, so it never reaches the window behind and never drags it.
void TLinkLabel::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

// A click: released over the label it was pressed on.
void TLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        lbLinkClick();
}

} // namespace nimbrel
