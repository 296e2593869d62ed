/*
 * Converts a task list to a note and back. Towards a note, a builder appends one checkbox line per
 * title and tracks the text offset and line number, which place the style spans, images and
 * recordings; media a note cannot show is set aside. Towards tasks, images and recordings become
 * blocks of lines, lines with text become tasks, and each block goes to the task with the fewest
 * unreserved blank lines in between. Both directions have to agree on how offsets and lines are
 * counted.
 */
#include "tasks/note_task_convert.h"

#include <QtCore/QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

#include "tasks/task_media.h"

namespace {

using stored_json::Object;
using stored_json::Value;

// Room an image takes in a note by default: its height at a width of 320 px
// in lines of 22 px.
constexpr double kImageWidth = 320;
constexpr double kLineHeight = 22;

const Value* member(const Object& map, QStringView name) { return stored_json::memberOf(map, name); }

// A member of another type counts as absent, so the caller's default covers both cases.
std::optional<double> numberOf(const Object& map, QStringView name) {
  const Value* value = member(map, name);
  if (!value || !value->asNumber()) return std::nullopt;
  return *value->asNumber();
}

// Truncated toward zero and held inside int.
int toInt(double value) {
  // clamp would let NaN through, and converting it to int is undefined.
  if (std::isnan(value)) return 0;
  // The clamp has to come before the cast, since converting a double outside int's range is
  // undefined; 1e12 gives 2147483647.
  return int(std::clamp(std::trunc(value), double(std::numeric_limits<int>::min()),
                        double(std::numeric_limits<int>::max())));
}

// An absent member stays absent in the copy instead of gaining a default.
void copyMember(const Object& from, Object& to, const QString& name) {
  if (const Value* value = member(from, name)) to.emplace_back(name, *value);
}

QString textOr(const Object& map, QStringView name, const QString& fallback) {
  return stored_json::stringOr(member(map, name), fallback);
}

// ---- tasks to note ----

class NoteBuilder {
 public:
  int nextLine() const { return lineCount_; }
  int offset() const { return offset_; }

  void addLine(const QString& line) {
    lines_.push_back(line);
    // The extra 1 is the line break that text() puts between entries, so offset_ is where the next
    // line will start.
    offset_ += int(line.size()) + 1;
    // A title may hold line breaks: one with a single break is one entry of lines_ but advances
    // the count by 2.
    lineCount_ += int(line.count(u'\n')) + 1;
  }
  void addEmptyLines(int count) {
    for (int i = 0; i < count; ++i) addLine(QString());
  }
  QString text() const { return lines_.join(u'\n'); }

 private:
  QStringList lines_;
  int offset_ = 0;
  int lineCount_ = 0;
};

Object noteImage(const Object& att, int line) {
  const double ratio = std::clamp(numberOf(att, u"ar").value_or(0.75), 0.05, 8.0);
  const std::optional<double> nl = numberOf(att, u"nl");
  // A ratio of 0.75 is 240 px high, and 240 / 22 = 10.9 rounds up to 11 lines.
  const int fromRatio = std::clamp(int(std::ceil(ratio * kImageWidth / kLineHeight)), 2, 30);
  // A stored height wins over the estimate and may reach 40 lines. noteToTasks writes "nl", so a
  // height of 2 to 40 lines survives a round trip.
  const int lines = std::clamp(nl ? toInt(*nl) : fromRatio, 2, 40);
  Object image;
  copyMember(att, image, QStringLiteral("id"));
  image.emplace_back(QStringLiteral("line"), Value(double(line)));
  image.emplace_back(QStringLiteral("lines"), Value(double(lines)));
  image.emplace_back(QStringLiteral("ar"), Value(ratio));
  image.emplace_back(QStringLiteral("name"), Value(textOr(att, u"name", QStringLiteral("Image"))));
  image.emplace_back(QStringLiteral("mime"), Value(textOr(att, u"mime", QStringLiteral("image/*"))));
  copyMember(att, image, QStringLiteral("len"));
  return image;
}

QString recordingTitle(const Object& att) {
  static const QRegularExpression extension(QStringLiteral("\\.[\\p{L}\\p{N}]+$"));
  const QString name = textOr(att, u"name", QString());
  // Only the last extension goes: "a.b.mp3" becomes "a.b". A name that is nothing but an extension
  // falls back to "Audio".
  const QString title = QString(name).remove(extension).trimmed();
  return title.isEmpty() ? QStringLiteral("Audio") : title;
}

// "at" and "dur" start at 0 whatever the entry holds; tasksToNote adds the line afterwards.
Object audioRecording(const Object& att) {
  Object recording;
  copyMember(att, recording, QStringLiteral("id"));
  copyMember(att, recording, QStringLiteral("media"));
  recording.emplace_back(QStringLiteral("title"), Value(recordingTitle(att)));
  recording.emplace_back(QStringLiteral("at"), Value(0.0));
  recording.emplace_back(QStringLiteral("dur"), Value(0.0));
  copyMember(att, recording, QStringLiteral("mime"));
  copyMember(att, recording, QStringLiteral("len"));
  return recording;
}

// ---- note to tasks ----

struct Block {
  int start = 0;
  // The block covers the lines from start up to, but not including, start + span.
  int span = 1;
  Object entry;
};

bool isBlank(QStringView line) { return line.trimmed().isEmpty(); }

// Without the characters up to U+0020 at both ends.
QString stripControls(QStringView text) {
  qsizetype from = 0;
  qsizetype to = text.size();
  while (from < to && text[from].unicode() <= 0x20) ++from;
  while (to > from && text[to - 1].unicode() <= 0x20) --to;
  return text.sliced(from, to - from).toString();
}

struct TaskLine {
  QString title;
  int titleStart = 0;  // offset of the title in the note
  bool done = false;
  bool indented = false;
};

// Peels the line from the left: indent, then a checkbox or other lead-in, then blanks. The lengths
// are summed so that titleStart still points into the note. "  - [x] Milk" at offset 10 has indent
// 2 and skip 6, so its title starts at 18.
TaskLine readTaskLine(const QString& line, int lineStart) {
  static const QRegularExpression check(QStringLiteral("^[-*]\\s*\\[([ xX])\\]\\s?"));
  static const QRegularExpression leadIn(QStringLiteral("^(?:[-*+]\\s+|\\d+[.)]\\s+|#{1,6}\\s+|>\\s+)"));
  qsizetype indent = 0;
  while (indent < line.size() && (line[indent] == u' ' || line[indent] == u'\t')) ++indent;
  TaskLine task;
  task.indented = indent > 0;
  const QStringView rest = QStringView(line).sliced(indent);
  qsizetype skip = 0;
  // The checkbox is tried first, because leadIn would also match its "- " and leave the brackets
  // in the title.
  if (const QRegularExpressionMatch match = check.match(rest); match.hasMatch()) {
    task.done = match.capturedView(1) != u" ";
    skip = match.capturedLength(0);
  } else if (const QRegularExpressionMatch lead = leadIn.match(rest); lead.hasMatch()) {
    skip = lead.capturedLength(0);
  }
  const QStringView tail = rest.sliced(skip);
  // Counts the same characters that stripControls removes in front, which keeps titleStart and
  // title in step.
  qsizetype lead = 0;
  while (lead < tail.size() && tail[lead].unicode() <= 0x20) ++lead;
  task.title = stripControls(tail);
  task.titleStart = lineStart + int(indent + skip + lead);
  return task;
}

// The note's spans over [start, start + length), moved to start at 0, without size.
std::vector<StyleSpan> titleSpans(const std::vector<StyleSpan>& spans, int start, int length) {
  std::vector<StyleSpan> out;
  const int end = start + length;
  for (const StyleSpan& span : spans) {
    // With a title of length 6 at offset 10, a span over [8, 14) is cut to [10, 14) and stored as
    // [0, 4).
    const int s = std::max(span.s, start);
    const int e = std::min(span.e, end);
    if (s >= e) continue;
    StyleSpan cut = span;
    cut.s = s - start;
    cut.e = e - start;
    // Cleared before the isPlain test, so that the test judges the span as it would be stored.
    cut.sz.reset();
    if (cut.isPlain()) continue;
    out.push_back(std::move(cut));
  }
  return out;
}

}  // namespace

namespace note_task_convert {

bool _isLinkEntry(const Object& entry) { return task_media::kindOf(entry) == MediaKind::link; }

bool _isRecEntry(const Object& entry) { return task_media::kindOf(entry) == MediaKind::recording; }

QString _mimeOf(const Object& entry) { return textOr(entry, u"mime", QString()).toLower(); }

NoteFromTasks tasksToNote(const QList<ConvTask>& tasks) {
  NoteFromTasks out;
  NoteBuilder note;
  for (qsizetype index = 0; index < tasks.size(); ++index) {
    const ConvTask& task = tasks[index];
    const QString marker = (task.sub ? QStringLiteral("  ") : QString()) + QStringLiteral("- [") +
                           (task.done ? u'x' : u' ') + QStringLiteral("] ");
    // Has to be read before addLine, while offset() is still the start of this line. The marker
    // takes 6 characters, or 8 for a subtask.
    const int titleStart = note.offset() + int(marker.size());
    const int titleLength = int(task.title.size());
    for (const StyleSpan& span : task.styles) {
      // Clamping keeps a span from reaching into the marker or the next line; one left empty is
      // dropped.
      const int s = std::clamp(span.s, 0, titleLength);
      const int e = std::clamp(span.e, 0, titleLength);
      if (s >= e) continue;
      StyleSpan moved = span;
      moved.s = titleStart + s;
      moved.e = titleStart + e;
      out.note.styles.push_back(std::move(moved));
    }
    // The title goes in before the media, so nextLine() below is the first line under it.
    note.addLine(marker + task.title);

    for (const Object& entry : task.media) {
      const QString mime = _mimeOf(entry);
      const bool recording = _isRecEntry(entry);
      // A link is set aside whatever its mime, and a recording is accepted without one; other
      // entries need an image or audio mime.
      if (_isLinkEntry(entry) || (!recording && !mime.startsWith(u"image/") && !mime.startsWith(u"audio/"))) {
        out.aside.push_back(HeldEntry{int(index), entry});
        continue;
      }
      if (!recording && mime.startsWith(u"image/")) {
        Object image = noteImage(entry, note.nextLine());
        // Reserves as many lines as the image map states. They are blank, so noteToTasks makes no
        // tasks of them.
        note.addEmptyLines(toInt(stored_json::numberOr(member(image, u"lines"), 2)));
        out.note.images.push_back(std::move(image));
        continue;
      }
      Object pinned = recording ? entry : audioRecording(entry);
      stored_json::setMember(pinned, QStringLiteral("line"), Value(double(note.nextLine())));
      note.addEmptyLines(1);
      out.note.recordings.push_back(std::move(pinned));
    }
  }
  // The empty last entry makes the text end in a line break; without tasks the text is empty.
  note.addEmptyLines(1);
  out.note.text = note.text();
  return out;
}

// Works in stages: media with an id become blocks, lines with text become tasks, then each block
// finds its owner. The blocks have to be complete and sorted before the owners are sought.
QList<ConvTask> noteToTasks(const ConvNote& note) {
  const QStringList lines = note.text.split(u'\n');
  QList<int> lineStarts;
  lineStarts.reserve(lines.size());
  int offset = 0;
  for (const QString& line : lines) {
    lineStarts.push_back(offset);
    // Counts like NoteBuilder::addLine, with 1 for the line break, so the offsets match the note's
    // spans.
    offset += int(line.size()) + 1;
  }

  QList<Block> blocks;
  for (const Object& image : note.images) {
    const QString id = textOr(image, u"id", QString());
    if (id.isEmpty()) continue;
    Block block;
    block.start = toInt(numberOf(image, u"line").value_or(0));
    block.span = std::clamp(toInt(numberOf(image, u"lines").value_or(4)), 1, 40);
    block.entry.emplace_back(QStringLiteral("id"), Value(id));
    block.entry.emplace_back(QStringLiteral("name"), Value(textOr(image, u"name", QStringLiteral("Image"))));
    block.entry.emplace_back(QStringLiteral("mime"),
                             Value(textOr(image, u"mime", QStringLiteral("image/*"))));
    copyMember(image, block.entry, QStringLiteral("len"));
    if (const auto ar = numberOf(image, u"ar")) block.entry.emplace_back(QStringLiteral("ar"), Value(*ar));
    // noteImage prefers this height to the one it derives from the ratio.
    block.entry.emplace_back(QStringLiteral("nl"), Value(double(block.span)));
    blocks.push_back(std::move(block));
  }
  QList<Object> unplaced;
  for (const Object& recording : note.recordings) {
    if (textOr(recording, u"id", QString()).isEmpty()) continue;
    Object entry;
    for (const auto& member : recording) {
      // The line is a position in this note and has no meaning inside a task.
      if (member.first != u"line") entry.push_back(member);
    }
    if (const auto line = numberOf(recording, u"line")) {
      blocks.push_back(Block{toInt(*line), 1, std::move(entry)});
    } else {
      unplaced.push_back(std::move(entry));
    }
  }
  // Sorting decides the order in which a task receives its media. Being stable, it keeps images
  // before recordings that start on the same line.
  std::ranges::stable_sort(blocks, {}, &Block::start);

  const int lineCount = int(lines.size());
  const auto reserved = [&](int line) {
    // A line with text is not reserved even inside a block's range, so it can still become a task.
    if (line >= lineCount || isBlank(lines[line])) {
      return std::ranges::any_of(blocks,
                                 [&](const Block& b) { return line >= b.start && line - b.start < b.span; });
    }
    return false;
  };

  QList<ConvTask> tasks;
  QHash<int, int> taskAtLine;
  for (int line = 0; line < lineCount; ++line) {
    if (isBlank(lines[line])) continue;
    const TaskLine read = readTaskLine(lines[line], lineStarts[line]);
    // The first task is never a subtask, however far its line is indented, as there is no task
    // above it.
    const bool sub = read.indented && !tasks.isEmpty();
    // Inserted before the push, while the size is still the new task's index.
    taskAtLine.insert(line, int(tasks.size()));
    tasks.push_back(ConvTask(read.title, read.done, sub,
                             titleSpans(note.styles, read.titleStart, int(read.title.size()))));
  }
  // Media without any text line still needs an owner, so one untitled task is made.
  if (tasks.isEmpty() && (!blocks.isEmpty() || !unplaced.isEmpty())) tasks.push_back(ConvTask(QString()));
  if (tasks.isEmpty()) return tasks;

  // The nearest task line from line on in the direction of step, with the
  // blank lines passed on the way; reserved lines do not count.
  const auto nearest = [&](int line, int step) -> std::optional<std::pair<int, int>> {
    int blanks = 0;
    for (; line >= 0 && line < lineCount; line += step) {
      if (const auto task = taskAtLine.constFind(line); task != taskAtLine.cend())
        return std::pair(*task, blanks);
      if (!reserved(line)) ++blanks;
    }
    return std::nullopt;
  };
  for (Block& block : blocks) {
    // A block past the last line belongs to the last task line above it.
    const auto above = nearest(std::min(block.start, lineCount) - 1, -1);
    const auto below = nearest(block.start + block.span, 1);
    // Task 0 stands when neither search finds a line, as with the untitled task or when the only
    // text lies inside the block's own range.
    int owner = 0;
    // A tie goes to the task above; the one below wins only with strictly fewer blanks, such as 1
    // against 2.
    if (above && !(below && below->second < above->second)) {
      owner = above->first;
    } else if (below) {
      owner = below->first;
    }
    // Only the entry is moved out. start and span have to stay intact, because reserved still
    // scans all blocks for the later ones.
    tasks[owner].media.push_back(std::move(block.entry));
  }
  for (Object& entry : unplaced) tasks.front().media.push_back(std::move(entry));
  return tasks;
}

}  // namespace note_task_convert
