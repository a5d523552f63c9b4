#pragma once

#include <QDialog>

namespace nimbrel {

// fmHourPick: the choice of day and hour for the hourly view.
class TfmHourPick : public QDialog
{
    Q_OBJECT
public:
    explicit TfmHourPick(QWidget* parent = nullptr);
};

} // namespace nimbrel
