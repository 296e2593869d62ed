// The kinds of document and the names the stored forms give them, as Qt
// strings of the names the core library uses.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "qen_doc_names.h"

namespace doc_kinds {

inline QString named(std::string_view name) {
  return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

inline const QString kNote = named(qen::doc_names::note);
inline const QString kFolder = named(qen::doc_names::folder);
inline const QString kTaskList = named(qen::doc_names::tasklist);
inline const QString kSketchpad = named(qen::doc_names::sketchpad);
inline const QString kFlashcards = named(qen::doc_names::flashcards);
// The overlay entry that holds settings rather than a document's values.
inline const QString kSettingsEntry = named(qen::doc_names::settings_id);
// The title shown for a document that has none.
inline const QString kUntitled = named(qen::doc_names::untitled);
// A document's title as shown: its own, or kUntitled when it is blank.
inline QString shownTitle(const QString& title) { return title.trimmed().isEmpty() ? kUntitled : title; }
// A document's update with nothing in it: no structs, no deletions.
inline const QByteArray kEmptyUpdate(reinterpret_cast<const char*>(qen::doc_names::empty_update.data()),
                                     qsizetype(qen::doc_names::empty_update.size()));

}  // namespace doc_kinds
