#pragma once
// The active row: the one highlighted row, lit while a pointer is down on the table, while one of its
// cells is edited or while an action holds it, and faded 3 s after the last of these ends; the editing
// lock that keeps it on the edited row, with the edited row remembered 3 s after its editing ends; and
// the row a pointer is pressed on.
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "base/clock.h"
#include "base/observable.h"

class ActiveRow {
 public:
  static constexpr qint64 kFadeMs = 3000;
  static constexpr qint64 kEditGraceMs = 3000;

  // What the list does when the editing of its rows starts or ends.
  struct Steps {
    std::function<void()> lockChanged;                 // the editing lock came or went
    std::function<void(const QString& rowId)> frozen;  // a row's editing started: a sort keeps it in place
    std::function<void()> settle;                      // the rows kept in place may settle
  };

  explicit ActiveRow(Steps steps);
  ActiveRow(const ActiveRow&) = delete;
  ActiveRow& operator=(const ActiveRow&) = delete;

  const std::optional<QString>& row() const { return row_.value(); }
  Subscription listen(std::function<void(const std::optional<QString>&)> listener) {
    return row_.listen(std::move(listener));
  }
  // Another row cannot become active while a row is being edited.
  void set(const std::optional<QString>& id);
  // Typing in the row: when it is the active one, its fade starts again.
  void typedIn(const QString& id);

  bool editLocked() const { return lock_; }
  const std::optional<QString>& editingRow() const { return editingRow_; }
  // The row a new task goes after: the one being edited, else the active one.
  const std::optional<QString>& addAnchor() const { return editingRow_ ? editingRow_ : row(); }
  bool editing(const QString& id) const { return lock_ && editingRow_ == id; }
  // A cell of the row starts or stops being edited.
  void cellEditing(const QString& rowId, bool editing);
  // Forgets the edited row and lets go of the lock.
  void clearEditing();

  // An action of the row's cells (a dialog, a sheet) holds it lit while it runs.
  void hold(bool on);
  int holds() const { return holds_; }
  // A pointer went down on the table or came up; the row stays lit meanwhile.
  void pointerDown();
  void pointerUp();
  int pointers() const { return pointers_; }
  bool fading() const { return fade_.isActive(); }

  const std::optional<QString>& pressed() const { return pressed_; }
  void press(const QString& id) { pressed_ = id; }
  void release(const QString& id);

  // The list goes: nothing fades or changes after this.
  void stop();

 private:
  void restartFade();
  void restartGrace();
  void lock(bool on);

  Steps steps_;
  bool stopped_ = false;
  Observable<std::optional<QString>> row_;
  bool lock_ = false;
  std::optional<QString> editingRow_;
  int editingCells_ = 0;
  int pointers_ = 0;
  int holds_ = 0;
  std::optional<QString> pressed_;
  Timer fade_;
  Timer grace_;
};
