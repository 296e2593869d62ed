// The kinds of document and the names the stored forms give them.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace doc_kinds {

inline const QString kNote = QStringLiteral("note");
inline const QString kFolder = QStringLiteral("folder");
inline const QString kTaskList = QStringLiteral("tasklist");
inline const QString kSketchpad = QStringLiteral("sketchpad");
inline const QString kFlashcards = QStringLiteral("flashcards");
// The overlay entry that holds settings rather than a document's values.
inline const QString kSettingsEntry = QStringLiteral("~settings");
// The title shown for a document that has none.
inline const QString kUntitled = QStringLiteral("Untitled");
// A document's update with nothing in it: no structs, no deletions.
inline const QByteArray kEmptyUpdate = QByteArray("\x00\x00", 2);

}  // namespace doc_kinds
