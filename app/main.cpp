#include "app/app_state.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    nimbrel::App().ExePath = QCoreApplication::applicationDirPath() + '/';
    return 0;
}
