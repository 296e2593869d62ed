#pragma once
// Find in the note: the query, its matches in the body and the one stepped to.
#include <QString>
#include <optional>
#include <vector>

#include "text/styled_text.h"
#include "ui/text_editing.h"

class NoteFind {
 public:
  const QString& query() const { return query_; }
  const std::vector<styled_text::FindRange>& matches() const { return matches_; }
  // The match stepped to; -1 before the first step and when nothing matches.
  int current() const { return current_; }

  // A new query from the find field: its matches in the text, none stepped to yet.
  void setQuery(const QString& query, const QString& text);
  // The matches of the query in the changed text; a current match past the last moves to the first. Only
  // the stretch an edit changed is searched again: the matches clear of it are kept, moved by its length.
  // `change` is the edit from the text last searched, when known; else the whole text is searched again.
  void refresh(const QString& text, std::optional<ui::TextChange> change = std::nullopt);
  // Steps to the next match (direction 1) or the previous one, wrapping; a new query starts again.
  // False when the query matches nothing.
  bool step(const QString& query, const QString& text, int direction);

  // Of the matches, the one whose start is nearest to the offset; the earlier one of two as near.
  static int nearestMatch(const std::vector<styled_text::FindRange>& matches, qint64 offset);

 private:
  void searchAll(const QString& text);
  std::vector<styled_text::FindRange> searchAround(const QString& text, ui::TextChange change) const;

  QString query_;
  std::vector<styled_text::FindRange> matches_;
  int current_ = -1;
  bool known_ = false;
};
