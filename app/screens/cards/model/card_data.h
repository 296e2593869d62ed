#pragma once
// A flashcard as the deck screen and the review session hold it, the media
// of its two sides and the settings of its deck, with the two JSON forms a
// deck document keeps: every reader and writer of a card's media text and a
// deck's settings text goes through these. Readers are lenient: a text they
// cannot read gives the empty media or the default settings.
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "audio/sketch_recordings.h"
#include "base/stored_json.h"
#include "tasks/task_media.h"

namespace card_data {
inline constexpr double kDayMs = 86'400'000;
}  // namespace card_data

// One review level: a card rated with it is due `days` after the rating; a
// 0-day level leaves the card due and shows it `seen` times in one run.
struct Difficulty {
  QString key;
  QString label;
  int days = 1;
  int seen = 1;

  Difficulty copyWith(std::optional<int> days = std::nullopt, std::optional<QString> label = std::nullopt,
                      std::optional<int> seen = std::nullopt) const;
  void toJson(stored_json::Writer& out) const;
  // *failed is set when a member has the wrong type.
  static Difficulty fromJson(const stored_json::Object& members, bool* failed);
  friend bool operator==(const Difficulty&, const Difficulty&) = default;
};

// A card's review level and when it is due again; "" and 0 for a card never rated.
struct CardLevel {
  QString key;
  double dueMs = 0;
  friend bool operator==(const CardLevel&, const CardLevel&) = default;
};

struct DeckSettings {
  static constexpr double kMinFrontPct = 15;
  static constexpr double kMaxFrontPct = 85;

  QList<Difficulty> levels = defaultLevels();
  QString timerMode = QStringLiteral("stopwatch");  // "stopwatch", "timer" or "off"
  int timerSecs = 300;
  QString playOrder = QStringLiteral("shuffle");  // "shuffle" or "ordered"
  double frontPct = 50;

  static QList<Difficulty> defaultLevels();
  static DeckSettings defaults() { return {}; }
  static DeckSettings parse(QStringView text);
  QString encode() const;
  // The first level with the key; none when no level has it.
  const Difficulty* level(const QString& key) const;
  int levelIndex(const QString& key) const;
  bool isDue(const QString& levelKey, double dueMs, double nowMs) const;
  // What a card set to the level with the key at nowMs becomes: due at once on a 0-day level, and never
  // rated when no level has the key.
  CardLevel levelAfter(const std::optional<QString>& key, double nowMs) const;
  friend bool operator==(const DeckSettings&, const DeckSettings&) = default;
};

// The media of one side: images (media ids, in order, with optional names),
// recordings and attachment entries.
struct CardSide {
  QStringList images;
  std::vector<std::pair<QString, QString>> imageNames;  // media id, name
  QList<SketchRecording> audio;
  TaskCellMedia files;
  // What the reader could not take, written back as it was stored so that a
  // change of the side drops nothing: recordings and file entries it skipped,
  // and members it does not know.
  stored_json::Array keptAudio;
  stored_json::Array keptFiles;
  stored_json::Object keptMembers;

  // Nothing to show (kept entries show nothing).
  bool isEmpty() const { return images.isEmpty() && audio.isEmpty() && files.entries.isEmpty(); }
  bool holdsKept() const { return !keptAudio.empty() || !keptFiles.empty() || !keptMembers.empty(); }
  std::optional<QString> imageName(const QString& mediaId) const;
  void setImageName(const QString& mediaId, const QString& name);
  void write(stored_json::Writer& out) const;
  // A non-object gives an empty side; *failed is set when "images" or
  // "audio" is not as stored, which fails the whole card's read.
  static CardSide fromMap(const stored_json::Value& value, bool* failed);
};

struct CardExtras {
  bool swapped = false;  // the review shows the back as the question
  CardSide front;
  CardSide back;

  // The stored object when a side of it could not be read (it may name media): written back as it is,
  // whatever the sides say.
  QString unread;

  bool isEmpty() const { return !swapped && front.isEmpty() && back.isEmpty() && unread.isEmpty(); }
  CardSide& side(bool back_) { return back_ ? back : front; }
  const CardSide& side(bool back_) const { return back_ ? back : front; }
  static CardExtras parse(QStringView text);
  QString encode() const;
};

struct CardData {
  QString id;
  QString front;
  QString back;
  QString level;     // "" when never rated
  double dueMs = 0;  // 0: due at once
  CardExtras extras;

  const QString& text(bool back_) const { return back_ ? back : front; }
  QString& text(bool back_) { return back_ ? back : front; }
};
