#include "dialogs/about_window.h"

#include <QLabel>

namespace nimbrel {

TfmAbout::TfmAbout(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("fmAbout"));
    setWindowTitle(QStringLiteral("О программе"));
    resize(415, 342);
    lbAppVersion = new QLabel(this);
    lbAppVersion->setObjectName(QStringLiteral("lbAppVersion"));
    lbAppVersion->setGeometry(386, 40, 12, 10);
}

} // namespace nimbrel
