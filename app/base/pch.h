// Precompiled for the sources of the application's libraries that link no Qt Widgets: Qt Core, QCoro's
// tasks and the standard library. Nothing of Qt Gui or Qt Widgets, so that the data layer still fails to
// compile an include of theirs.
#pragma once
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
