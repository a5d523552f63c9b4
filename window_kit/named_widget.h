#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

namespace nimbrel {

// A child control with its objectName and design geometry: code and language files reach
// controls by name, so every control is made through here.
template <typename T> T* MakeNamed(QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* widget = new T(parent);
    widget->setObjectName(name);
    widget->setGeometry(geometry);
    return widget;
}

template <typename T> T* MakeNamed(QWidget* parent, const char* name, const QRect& geometry)
{
    return MakeNamed<T>(parent, QString::fromLatin1(name), geometry);
}

} // namespace nimbrel
