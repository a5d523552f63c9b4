#pragma once

#include <QObject>

class QSocketNotifier;

namespace nimbrel {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the UI thread, so that an
// ended session or Ctrl-C leaves through the same door as the Exit command.
class UnixSignals : public QObject
{
    Q_OBJECT
public:
    explicit UnixSignals(QObject* parent = nullptr);
    ~UnixSignals() override;

signals:
    void Terminate();

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace nimbrel
