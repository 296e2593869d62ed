#pragma once
// A picture shown between the lines of a note: its bytes live in the media
// store under its id, and it owns a run of blank lines of the body. The note
// keeps the list in the property "images" as one JSON array.
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <optional>

#include "base/stored_json.h"

struct NoteImage {
  static constexpr int kMinLines = 2;
  static constexpr int kMaxLines = 40;

  QString id;  // media id of the bytes
  int line = 0;
  int lines = 4;
  double ar = 0.75;  // pixel height / pixel width
  QString name = QStringLiteral("Image");
  QString mime = QStringLiteral("image/*");
  std::optional<qint64> len;
  bool wrap = false;  // text flows beside it elsewhere; it owns no lines

  // Lines it owns in the body: none while wrapped.
  int ownedLines() const { return wrap ? 0 : lines; }

  void write(stored_json::Writer& out) const;
  // None for an element that is not an object or has no "id"; *failed is set
  // when a member has a value of the wrong type.
  static std::optional<NoteImage> fromMap(const stored_json::Value& value, bool* failed);

  // The empty text for no images.
  static QString encodeList(const QList<NoteImage>& images);
  // Never fails: anything unreadable gives no images.
  static QList<NoteImage> parseList(QStringView text);

  friend bool operator==(const NoteImage&, const NoteImage&) = default;
};

// The note property "attLines": entry id to the line its chip is pinned on,
// in insertion order.
struct AttLines {
  QList<std::pair<QString, int>> items;

  std::optional<int> lineOf(const QString& id) const;
  void set(const QString& id, std::optional<int> line);
  bool isEmpty() const { return items.isEmpty(); }

  // The empty text for an empty map.
  QString encode() const;
  // Anything but an object of integers gives an empty map.
  static AttLines parse(QStringView text);

  friend bool operator==(const AttLines&, const AttLines&) = default;
};
