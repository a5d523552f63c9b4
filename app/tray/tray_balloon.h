#pragma once

#include <QWidget>

class QLabel;
class QTimer;

namespace nimbrel {

// A message beside the tray, for desktops without a notification service: a small
// borderless window at the corner of the work area nearest the icon that goes after a while
// or when clicked (Clicked opens the forecast window).
class TTrayBalloon : public QWidget
{
    Q_OBJECT
public:
    explicit TTrayBalloon(QWidget* parent = nullptr);

    QLabel* lbTitle = nullptr;
    QLabel* lbText = nullptr;

    // `icon`: where the tray icon is on the screen, empty when not known.
    void ShowMessage(const QString& title, const QString& text, const QRect& icon);

signals:
    void Clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* m_hide = nullptr;
};

} // namespace nimbrel
