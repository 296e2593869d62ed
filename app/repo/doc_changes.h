#pragma once
// Which documents changed and how, told once per document per event-loop turn. Marks of one turn
// are merged: a document marked twice is told once with both kinds. A listener names the document
// (or every document) and the kinds it shows, and hears only those.
#include <QtCore/QFlags>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <functional>

#include "base/observable.h"

enum class DocChange : unsigned {
  text = 0x01,       // what it says: a note's text and styles, task cells, card sides, strokes, page text
  structure = 0x02,  // what it holds and in which order: rows, columns, pages, cards, a folder's children
  settings = 0x04,   // how it shows: title, colour, list, page, deck and pen settings, sort and view
  media = 0x08,      // recordings, images and files attached to it
  trash = 0x10,      // trashed, restored, archived or unarchived
  // Came from elsewhere (a sync pass, a live room): merged into the core, not typed in this window. In
  // a listener's kinds it narrows the notices to those.
  remote = 0x20,
};
Q_DECLARE_FLAGS(DocChangeFlags, DocChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(DocChangeFlags)

namespace doc_change {
// Every kind of content change, whatever its origin.
inline constexpr DocChangeFlags kAnyKind = DocChangeFlags(0x1F);
// Whatever came from elsewhere: a merge may have changed any part of a document.
inline constexpr DocChangeFlags kRemote = kAnyKind | DocChange::remote;
// Whether a notice of `flags` reaches a listener of `kinds`.
bool reaches(DocChangeFlags flags, DocChangeFlags kinds);
}  // namespace doc_change

// One turn's notices: document id → what changed.
using DocChangeBatch = QHash<QString, DocChangeFlags>;

class DocChanges {
 public:
  DocChanges() = default;
  DocChanges(const DocChanges&) = delete;
  DocChanges& operator=(const DocChanges&) = delete;

  // Notes a change; the notices go out at the end of this event-loop turn (or at flush).
  void mark(const QString& id, DocChangeFlags flags);
  // Hears one document's changes of `kinds` with what changed.
  Subscription listen(const QString& id, DocChangeFlags kinds, std::function<void(DocChangeFlags)> listener);
  // Hears every turn's changes of `kinds` at once, only the documents they reach.
  Subscription listenAll(DocChangeFlags kinds, std::function<void(const DocChangeBatch&)> listener);
  // Tells what is marked now. Marks made while it tells go out in a turn of their own.
  void flush();
  // The marks made so far: a caller that compares two readings learns whether anything changed.
  quint64 marks() const { return marks_; }
  bool pending() const { return !pending_.isEmpty(); }
  // Drops what is marked and not yet told; the listeners stay with their subscriptions.
  void resetForTests();

 private:
  void schedule();
  DocChangeBatch pending_;
  QHash<QString, observable_detail::Listeners<DocChangeFlags>> byDoc_;
  observable_detail::Listeners<DocChangeBatch> all_;
  quint64 marks_ = 0;
  quint64 generation_ = 0;
  bool scheduled_ = false;
};
