// The association of a desktop other than Windows.
#include <QtCore/QStandardPaths>

#include "file_association.h"

namespace file_association {

void registerAtStart(const QString&) {}

bool registerWhenAsked(const QString& executablePath) {
  return registerXdg(executablePath, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                     QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

}  // namespace file_association
