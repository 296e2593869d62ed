#pragma once
// The writes of a note's body: after an edit a pause runs before the text and
// its styles are written, the items not written yet go with every write, and
// the body as last loaded or written tells the screen's own edit apart from a
// change made elsewhere.
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

#include "base/clock.h"

class StyledTextController;

class NoteBodyWrites {
 public:
  static constexpr qint64 kDelayMs = 400;

  // writeItems: writes the items not written yet; viewOnly: nothing is written while it holds.
  NoteBodyWrites(QString docId, StyledTextController& body, std::function<void()> writeItems,
                 std::function<bool()> viewOnly);

  // An edit waits in the pause.
  bool pending() const { return pending_; }
  // The body as last loaded or written.
  const QString& base() const { return base_; }
  // A copy of the body's own text is taken into a buffer of its own. `stamp` is the note's change stamp
  // read before the stored text `text` is: the first write splices into the stored body while it is
  // still the one of that stamp. Without one the first write is whole.
  void setBase(QString text, QString stamp = {});
  // The body holds an edit of the screen's own not written yet.
  bool ownEdit() const;

  // Starts the pause again; the body is written when it ends.
  void schedule();
  // Drops what the pause holds.
  void cancel();
  // Writes the body and the items now, without waiting for the writes to finish.
  void writeNow();
  // Writes at once what the pause holds, and the items not written yet.
  void writeHeld();
  // Writes the body and the items now, once the body's writes are done.
  QCoro::Task<> flush();

 private:
  void write();
  // The body written over the one last written, which the base then becomes: the changes since it was the
  // body's (which are all the write compares) spliced into it, when known, else a copy of the body's text.
  QCoro::Task<> writeText();

  QString docId_;
  StyledTextController& body_;
  std::function<void()> writeItems_;
  std::function<bool()> viewOnly_;
  Timer timer_;
  bool pending_ = false;
  // Never a share of the body's buffer, which the body's edits then would copy.
  QString base_;
  // The body's text revision the base is, when it is one.
  std::optional<quint64> baseRevision_;
  // The note's change stamp read after the body was last written as `base_`; empty when the stored body
  // may differ from it.
  QString stamp_;
};
