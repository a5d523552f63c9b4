#include "cities/find_city_window.h"

namespace nimbrel {

TfmFindCity::TfmFindCity(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("fmFindCity"));
    setWindowTitle(QStringLiteral("Поиск города"));
}

} // namespace nimbrel
