// The association of a desktop other than Windows.
#include <QtCore/QStandardPaths>

#include "file_association.h"

namespace file_association {

void registerPdfAssociation(const QString& executablePath) {
  registerXdg(executablePath, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
              QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

}  // namespace file_association
