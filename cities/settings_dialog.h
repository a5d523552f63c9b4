#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace nimbrel {

// fmSettings: the settings dialog.
class TfmSettings : public QDialog
{
    Q_OBJECT
public:
    explicit TfmSettings(QWidget* parent = nullptr);

    QComboBox* cbMeasured = nullptr;
    QComboBox* cbRefresh = nullptr;
    QCheckBox* cbRefreshOnStart = nullptr;
    QCheckBox* cbRefreshTemp = nullptr;
    QCheckBox* cbAutorun = nullptr;
    QCheckBox* cbUseProxy = nullptr;
    QLineEdit* edUserName = nullptr;
    QLineEdit* edProxyServer = nullptr;
    QLineEdit* edPort = nullptr;
    QLineEdit* edPassword = nullptr;
    QCheckBox* cbBasic = nullptr;
    QComboBox* cbPicturePack = nullptr;
    QComboBox* cbLanguage = nullptr;

    // Folders and files of Pictures/, without "." and "..".
    void FillPicturePacks(const QString& picturesPath);
};

} // namespace nimbrel
