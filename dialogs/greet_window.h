#pragma once

#include <QWidget>

namespace nimbrel {

// fmGreet: the first-run greeting.
class TfmGreet : public QWidget
{
    Q_OBJECT
public:
    explicit TfmGreet(QWidget* parent = nullptr);
};

} // namespace nimbrel
