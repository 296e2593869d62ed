#pragma once
// The two translations between a note and a task list: tasks become checkbox
// lines with their title styles, inline images and pinned recordings, and the
// lines of a note become tasks, each image and recording given to the
// nearest task. Neither reads or writes a document.
#include <QtCore/QList>
#include <QtCore/QString>
#include <vector>

#include "base/stored_json.h"
#include "text/styled_text.h"

// One task as the conversion sees it; media are maps as a media cell stores them.
struct ConvTask {
  ConvTask(QString title, bool done = false, bool sub = false, std::vector<StyleSpan> styles = {},
           QList<stored_json::Object> media = {})
      : title(std::move(title)), done(done), sub(sub), styles(std::move(styles)), media(std::move(media)) {}

  QString title;
  bool done = false;
  bool sub = false;
  std::vector<StyleSpan> styles;  // over the title
  QList<stored_json::Object> media;
};

// A note's content: the body, its spans, the "images" maps and the recording maps.
struct ConvNote {
  QString text{};
  std::vector<StyleSpan> styles{};
  QList<stored_json::Object> images{};
  QList<stored_json::Object> recordings{};
};

// A media entry that a note cannot show, with the index of its task.
struct HeldEntry {
  int task = 0;
  stored_json::Object entry;
};

struct NoteFromTasks {
  QList<HeldEntry> aside;
  ConvNote note;
};

namespace note_task_convert {

// tasks in manual order. A title with line breaks takes that many lines of
// the note, and the images and recordings after it are placed below them.
NoteFromTasks tasksToNote(const QList<ConvTask>& tasks);
// The tasks of the note in line order; none for a note without task lines,
// images and recordings.
QList<ConvTask> noteToTasks(const ConvNote& note);

bool _isLinkEntry(const stored_json::Object& entry);
bool _isRecEntry(const stored_json::Object& entry);
// "mime" lower-cased; "" when absent.
QString _mimeOf(const stored_json::Object& entry);

}  // namespace note_task_convert
