#include "cities/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QLineEdit>

namespace nimbrel {

namespace {
template <typename T> T* Named(QWidget* parent, const char* name)
{
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
} // namespace

TfmSettings::TfmSettings(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmSettings"));
    setWindowTitle(QStringLiteral("Настройки"));
    auto* form = new QFormLayout(this);

    cbMeasured = Named<QComboBox>(this, "cbMeasured");
    cbMeasured->addItems({QStringLiteral("Английская"), QStringLiteral("Метрическая")});
    cbRefresh = Named<QComboBox>(this, "cbRefresh");
    cbRefresh->addItems({QStringLiteral("По запросу"), QStringLiteral("30 минут"),
                         QStringLiteral("2 часа"), QStringLiteral("6 часов")});
    cbRefreshOnStart = Named<QCheckBox>(this, "cbRefreshOnStart");
    cbRefreshTemp = Named<QCheckBox>(this, "cbRefreshTemp");
    cbAutorun = Named<QCheckBox>(this, "cbAutorun");
    cbUseProxy = Named<QCheckBox>(this, "cbUseProxy");
    edUserName = Named<QLineEdit>(this, "edUserName");
    edProxyServer = Named<QLineEdit>(this, "edProxyServer");
    edPort = Named<QLineEdit>(this, "edPort");
    edPassword = Named<QLineEdit>(this, "edPassword");
    edPassword->setEchoMode(QLineEdit::Password);
    cbBasic = Named<QCheckBox>(this, "cbBasic");
    cbPicturePack = Named<QComboBox>(this, "cbPicturePack");
    cbLanguage = Named<QComboBox>(this, "cbLanguage");

    form->addRow(QStringLiteral("Система мер:"), cbMeasured);
    form->addRow(QStringLiteral("Обновление:"), cbRefresh);
    form->addRow(cbRefreshOnStart);
    form->addRow(cbRefreshTemp);
    form->addRow(cbAutorun);
    form->addRow(cbUseProxy);
    form->addRow(QStringLiteral("Сервер:"), edProxyServer);
    form->addRow(QStringLiteral("Порт:"), edPort);
    form->addRow(QStringLiteral("Пользователь:"), edUserName);
    form->addRow(QStringLiteral("Пароль:"), edPassword);
    form->addRow(cbBasic);
    form->addRow(cbPicturePack);
    form->addRow(cbLanguage);
}

void TfmSettings::FillPicturePacks(const QString& picturesPath)
{
    cbPicturePack->clear();
    const QStringList entries =
        QDir(picturesPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    cbPicturePack->addItems(entries);
}

} // namespace nimbrel
