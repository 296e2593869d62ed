#pragma once

#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <QtCore/QStringList>

// The in-app update service. This platform updates outside the application.
namespace app_update_io {

QCoro::Task<> watchForUpdates(QStringList manifestUrls, QString buildStamp);
// Always throws UnsupportedError.
void applyUpdate();

}  // namespace app_update_io
