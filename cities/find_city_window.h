#pragma once

#include <QWidget>

namespace nimbrel {

// fmFindCity: the city search.
class TfmFindCity : public QWidget
{
    Q_OBJECT
public:
    explicit TfmFindCity(QWidget* parent = nullptr);
};

} // namespace nimbrel
