#pragma once
// The note that the crash test's child saves again and again: each version
// is long enough that its file takes real writing, and says which it is.
#include <QtCore/QString>

namespace repo_crash {

inline const QString kNoteId = QStringLiteral("burst");
// The note whose saves go to its log.
inline const QString kLogNoteId = QStringLiteral("logged");

inline QString payload(int version) {
  return QStringLiteral("version %1\n").arg(version) + QString(100'000, QChar(u'a' + version % 26));
}

}  // namespace repo_crash
