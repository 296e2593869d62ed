#pragma once
// Find in the note from the header's field: the matches marked in the body,
// stepping through them, and the search hit the note was opened on, marked
// for a while.
#include <QString>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "screens/note/note_find.h"
#include "screens/panes/open_doc.h"

struct NoteContext;

class NoteSearch {
 public:
  static constexpr qint64 kRevealClearMs = 2500;

  NoteSearch(NoteContext& c, std::optional<RevealTarget> reveal);
  NoteSearch(const NoteSearch&) = delete;
  NoteSearch& operator=(const NoteSearch&) = delete;

  const NoteFind& find() const { return find_; }
  const std::optional<RevealTarget>& reveal() const { return reveal_; }
  int currentMatch() const { return find_.current(); }
  const std::vector<styled_text::FindRange>& matches() const { return find_.matches(); }

  // The header bar's find callbacks, with the trimmed query.
  void onSearchChanged(const QString& query);
  void findNext(const QString& query) { step(query, 1); }
  void findPrev(const QString& query) { step(query, -1); }
  // The matches again after the body changed.
  void refresh();
  // After the first load: the search hit nearest the offset opened on is marked and scrolled to.
  void startReveal();

 private:
  void pushMarks();
  void step(const QString& query, int direction);

  NoteContext& c_;
  std::optional<RevealTarget> reveal_;
  NoteFind find_;
  // The body's text revision the matches were found in.
  quint64 searched_ = 0;
  Timer revealClear_;
};
