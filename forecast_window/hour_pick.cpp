#include "forecast_window/hour_pick.h"

namespace nimbrel {

TfmHourPick::TfmHourPick(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmHourPick"));
}

} // namespace nimbrel
