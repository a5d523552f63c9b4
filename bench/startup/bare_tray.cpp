// The yardstick of the start-up benchmark: the least a Qt 6 program needs to show a tray
// icon with a menu. Its icon has the navy frame the benchmark looks for.
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap picture(16, 16);
    picture.fill(Qt::white);
    {
        QPainter p(&picture);
        p.setPen(QColor(0, 0, 132));
        p.drawRect(0, 0, 15, 15);
        p.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("20"));
    }
    QMenu menu;
    menu.addAction(QStringLiteral("Exit"), &app, &QApplication::quit);
    QSystemTrayIcon icon{QIcon(picture)};
    icon.setContextMenu(&menu);
    icon.show();
    return QApplication::exec();
}
