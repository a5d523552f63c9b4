#pragma once

#include <QDialog>

class QLabel;

namespace nimbrel {

// fmAbout: the program's name, version and the services' links.
class TfmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfmAbout(QWidget* parent = nullptr);

    QLabel* lbAppVersion = nullptr;
};

} // namespace nimbrel
