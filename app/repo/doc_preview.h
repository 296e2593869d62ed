#pragma once
// What lists of documents show: a document's identity and everything its
// tile draws. Built by the repository from the core and the overlays on
// demand; nothing of them is stored.
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <initializer_list>
#include <optional>

#include "repo/note_tile_preview.h"
#include "share/share_models.h"

// The identity of a document as lists show it.
struct DocSummary {
  QString id;
  QString kind;  // "note" when the core gives none
  QString title;
  bool operator==(const DocSummary&) const = default;
};

// One line of a task list's tile.
struct TaskLine {
  QString text;
  bool done = false;             // on a ghost line: the parent's own state
  bool sub = false;              // listed under its parent
  int count = 0;                 // sub-task lines of this line in its part; 0 on sub lines
  bool ghost = false;            // a parent shown only as the header of its sub-tasks
  std::optional<QDateTime> due;  // end of the schedule, for the overdue mark
  bool operator==(const TaskLine&) const = default;
};

// A sketchpad's first-page stroke texts. A preview read from the core holds
// only the page's stamp (its stroke count and a hash of its texts) and reads
// the texts again when a cover is drawn, through the repository's budgeted
// page cache, so the texts of every sketchpad on the home are not held. One
// made from texts (demo and test previews) holds them.
class PageStrokes {
 public:
  PageStrokes() = default;
  PageStrokes(QStringList texts) : held_(std::move(texts)) {}  // NOLINT(google-explicit-constructor)
  PageStrokes(std::initializer_list<QString> texts) : held_(texts) {}
  // The first page of the sketchpad as the stamp tells it.
  static PageStrokes ofPage(const QString& docId, const QString& stamp);

  // The texts: the page as it is now, for one read from the core.
  QStringList texts() const;
  bool isEmpty() const;
  // Two read from the core are the same when they stamp the same page.
  friend bool operator==(const PageStrokes& a, const PageStrokes& b);

 private:
  QStringList held_;
  QString docId_;
  QString stamp_;  // empty for held texts
};

// Everything a tile draws of one document. The members that belong to one
// kind keep their empty values for the other kinds.
struct DocPreview {
  DocSummary summary{};
  QString color{};  // effective tile colour, empty for none
  int badge = -1;   // open tasks, cards or live children; -1 for the other kinds
  QList<TaskLine> tasks{};
  std::optional<QString> note{};  // notes only
  QList<NoteTileAtt> noteAtts{};
  QStringList cards{};      // fronts of the first cards, trimmed
  QStringList cardBacks{};  // backs of the same cards
  PageStrokes strokes{};    // first page's stroke texts, as stored
  std::optional<QString> sketchSettings{};
  QString sketchText{};
  QString sketchPaper = QStringLiteral("plain");
  QStringList children{};  // titles of the live children in the folder's order
  QList<DocPreview> childPreviews{};
  bool favorite = false;
  double updatedMs = 0;
  double order = 0;  // effective order; the edit time where that is 0
  QList<Collaborator> collaborators{};
  bool mergePending = false;
  // False for a head alone (summary, colour, favourite, order, edit time and
  // collaborators): its tile reads the rest when it is built.
  bool contentRead = true;
  bool operator==(const DocPreview&) const = default;
};
