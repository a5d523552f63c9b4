#include "dialogs/greet_window.h"

namespace nimbrel {

TfmGreet::TfmGreet(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("fmGreet"));
    setWindowTitle(QStringLiteral("Приветствие"));
    resize(415, 342);
}

} // namespace nimbrel
