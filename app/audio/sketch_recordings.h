#pragma once
// The record of one audio recording attached to a document (a note, a
// sketchpad, a task cell, a flashcard side) and its stored JSON form: which
// media id holds the current audio, how long it is, what the lossless editor
// cut from it, and the original it came from.
#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>

#include "audio/audio_edit.h"
#include "base/stored_json.h"

// The unedited audio of a recording, kept on its first edit under
// SketchRecording::origMediaId.
struct RecordingOriginal {
  QString mime;
  qint64 len = 0;  // bytes
  qint64 dur = 0;  // ms
  std::optional<audio_edit::Segments> segs{};

  void write(stored_json::Writer& out) const;
  QString toJson() const;
  // None for anything but an object with a string "mime" and numbers "len"
  // and "dur"; never an error.
  static std::optional<RecordingOriginal> fromMap(const stored_json::Value& value);

  friend bool operator==(const RecordingOriginal&, const RecordingOriginal&) = default;
};

struct SketchRecordingRead;

struct SketchRecording {
  QString id;  // "rec-" and a fresh id; also the media id of the first audio
  QString title = QStringLiteral("Recording");
  qint64 at = 0;   // made at, ms since the epoch
  qint64 dur = 0;  // ms of the current audio
  QString mime = QStringLiteral("audio/webm");
  std::optional<qint64> len{};   // bytes of the current audio
  std::optional<qint64> line{};  // note line the chip is pinned to, from 0
  std::optional<audio_edit::Segments> segs{};
  std::optional<RecordingOriginal> orig{};
  std::optional<QString> media{};  // media id of the current audio when not id; never empty

  // Where the transcript of the current audio is stored.
  QString transcriptId() const;
  // Where the kept original audio is stored.
  QString origMediaId() const;
  // The media id of the current audio.
  QString currentMediaId() const;

  void write(stored_json::Writer& out) const;
  QString toJson() const;

  static SketchRecordingRead fromMap(const stored_json::Value& value);

  friend bool operator==(const SketchRecording&, const SketchRecording&) = default;
};

// The outcome of reading one entry: none without an id; wrongKind when a
// member the record needs is of another JSON type.
struct SketchRecordingRead {
  std::optional<SketchRecording> recording;
  bool wrongKind = false;
};

// A document's list of recordings as read. When the stored text held an
// entry of the wrong kind the list reads as empty and the text is kept, so
// that writing the list back adds to what was stored instead of wiping it.
struct SketchRecordings {
  QList<SketchRecording> items;
  std::optional<QString> unreadText{};

  // Never fails: empty, invalid or non-array text gives no recordings.
  static SketchRecordings parseList(QStringView text);
  // The list's JSON array. After an unreadable read, the stored entries are
  // kept (without the members of the wrong type, so that they read again),
  // those with the id of a listed recording replaced by it, and the listed
  // recordings not among them follow.
  QString encodeList() const;
  static QString encodeList(const QList<SketchRecording>& items);
};
