#pragma once

#include <QLabel>

namespace nimbrel {

// A label that opens the address in its Hint with the desktop's default handler, and is
// underlined while the pointer is over it. The hint is the target, never a tooltip.
class TLinkLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
public:
    explicit TLinkLabel(QWidget* parent = nullptr);

    QString Hint() const { return m_hint; }
    void SetHint(const QString& address) { m_hint = address; }

    void lbLinkClick();
    void lbLinkMouseEnter();
    void lbLinkMouseLeave();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetUnderline(bool on);

    QString m_hint;
    bool m_pressed = false;
};

} // namespace nimbrel
