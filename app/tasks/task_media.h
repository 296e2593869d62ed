#pragma once
// The media list: the stored form of a task's media cell, of the attachment
// list of a note or sketchpad ("atts") and of a flashcard side's files. One
// reader and one writer for every place that holds such a list, with the
// MIME type tests and the size label that every view of an entry uses.
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <optional>
#include <variant>

#include "base/doc_kinds.h"
#include "base/stored_json.h"

// A file attachment.
struct TaskAtt {
  QString id{};                    // also the media-store id of the bytes it was added with
  std::optional<QString> media{};  // media-store id of the current bytes, when they differ
  QString name = QStringLiteral("File");
  QString mime = QStringLiteral("application/octet-stream");
  std::optional<qint64> len{};
  std::optional<QString> sk{};  // the sketchpad made from this PDF
  std::optional<double> ar{};   // aspect ratio of an image that came from a note
  std::optional<qint64> nl{};   // lines such an image took in the note

  bool operator==(const TaskAtt&) const = default;

  stored_json::Object toMap() const;
  // None for a value that is not a map or has no "id"; *failed is set when a
  // member has a value of the wrong type.
  static std::optional<TaskAtt> fromMap(const stored_json::Value& value, bool* failed = nullptr);
};

// A link to another document.
struct DocLink {
  QString docId;
  QString kind = doc_kinds::kNote;  // the kind when the link was made
  QString title;                    // the title when the link was made

  bool operator==(const DocLink&) const = default;

  stored_json::Object toMap() const;
  static std::optional<DocLink> fromMap(const stored_json::Value& value, bool* failed = nullptr);
};

// A recording entry. Its fields belong to the recording model; the list keeps
// its map whole, so that a round trip through the list loses nothing.
struct MediaRecording {
  stored_json::Object map;

  QString id() const;
  QString title() const;  // "Recording" when it has none

  // None for a value that is not a map or has no "id".
  static std::optional<MediaRecording> fromMap(const stored_json::Value& value, bool* failed = nullptr);
};

using MediaEntry = std::variant<TaskAtt, DocLink, MediaRecording>;

enum class MediaKind { att, link, recording };

struct TaskCellMedia {
  QList<MediaEntry> entries;  // in the order they are shown

  // Never fails: reading stops at the first element with a member of the
  // wrong type, keeping the entries before it.
  static TaskCellMedia parse(QStringView text);
  // The compact JSON array; "[]" for no entries.
  static QString encode(const TaskCellMedia& media);
  QList<TaskAtt> files() const;
  // The id that removing and renaming match on: a file's or recording's id,
  // a link's document id.
  static QString idOf(const MediaEntry& entry);
  // The label the entry is known by: a link's or recording's title, a
  // file's name.
  static QString titleOf(const MediaEntry& entry);
};

namespace task_media {

// The kind of a stored entry, by which keys are present: "docId" is a link,
// else "title" or "dur" a recording, else a file.
MediaKind kindOf(const stored_json::Object& map);

bool isAudioMime(QStringView mime);
bool isImageMime(QStringView mime);
bool isPdfMime(QStringView mime);

// Whether a task list column of that type holds media lists.
inline bool isMediaType(QStringView type) { return type == u"files" || type == u"audio"; }

// "512 B", "10 KB", "1.0 MB"; "" for no size.
QString formatBytes(std::optional<qint64> bytes);

}  // namespace task_media
