#pragma once
// The note as a document: its body and items read when it opens, the
// debounced writes and the writes of its items, and a change from elsewhere
// merged with what the screen has not written yet.
#include <QCoro/QCoroTask>
#include <QString>
#include <array>
#include <optional>

#include "base/clock.h"
#include "screens/note/note_body_writes.h"

struct NoteContext;

class NoteDocument {
 public:
  // The body's layout settles over the first moments after a load; the items are checked again then.
  static constexpr std::array<qint64, 4> kSettleMs{150, 500, 1200, 2500};

  explicit NoteDocument(NoteContext& c);
  NoteDocument(const NoteDocument&) = delete;
  NoteDocument& operator=(const NoteDocument&) = delete;

  NoteBodyWrites& writes() { return writes_; }
  const NoteBodyWrites& writes() const { return writes_; }

  // Reads the body and the items after the coming frame; the first time, the search hit is shown.
  QCoro::Task<> load();
  // A change from elsewhere: merged with the unwritten body, which is then written at once.
  QCoro::Task<> onDocUpdates();
  // After an edit: the find marks follow and the write waits out the pause.
  void save();
  // Writes text, styles and what else is dirty, at once.
  QCoro::Task<> flushAll();
  // The images, recordings and attachment entries as stored; reload: local changes not written yet stay.
  QCoro::Task<> loadItems(bool reload);
  void writeItems();
  void writeAtts();

 private:
  NoteContext& c_;
  NoteBodyWrites writes_;
  bool merging_ = false;
  // The stored recordings' text this version could not read, written back as it was.
  std::optional<QString> recordingsUnread_;
  std::array<Timer, 4> settleChecks_;
};
