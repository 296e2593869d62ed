#pragma once
// Media references inside a document's stored JSON texts: which files a
// document needs and what each is called, the rewriting of media ids when a
// document must point at other files, and the readable names of media files
// on Drive.
#include <QtCore/QHash>
#include <QtCore/QString>
#include <optional>
#include <utility>

#include "base/media_companions.h"
#include "base/ordered_map.h"
#include "base/stored_json.h"

// Old media id (or file name) to its replacement.
using MediaIdMap = QHash<QString, QString>;

// What one document references, filled by the visitors. Every set keeps the
// order in which its members were first met.
class MediaRefCollector {
 public:
  OrderedSet<QString> ids;             // every id and media id met
  OrderedSet<QString> fileIds;         // the files needed, companions included
  OrderedSet<QString> recIds;          // ids of recording entries
  OrderedSet<QString> pinIds;          // page audio pins that are not recordings
  OrderedMap<QString, QString> names;  // display label per file; the first wins
  OrderedSet<QString> bareIds;         // non-audio attachments without a media id
  OrderedSet<QString> aliasIds;        // entries whose media id differs from their id

  // Each visitor reads one stored text; an empty or malformed text adds nothing.
  void noteImages(const QString& text);
  void recordings(const QString& text);
  void sketchPage(const QString& text);
  void cardMedia(const QString& text);
  // Only a text that starts with "[" after leading blanks is a media cell.
  void taskCell(const QString& text);
  // The entries of an attachment list.
  void _cellEntries(const stored_json::Array& list);

  // Every file the document needs: the file ids, then each pin that is not a
  // recording of the document with its transcript.
  OrderedSet<QString> files() const;

 private:
  void _file(const stored_json::Value* value, const QString& label);
  void _rec(const stored_json::Value& entry);
  void _name(const QString& file, const QString& label);
};

// Rewriters of the same texts: the new text, or none when nothing changed.
class MediaRemap {
 public:
  static std::optional<QString> noteImages(const QString& text, const MediaIdMap& map);
  static std::optional<QString> recordings(const QString& text, const MediaIdMap& map);
  static std::optional<QString> sketchPage(const QString& text, const MediaIdMap& map);
  static std::optional<QString> cardMedia(const QString& text, const MediaIdMap& map);
  static std::optional<QString> taskCell(const QString& text, const MediaIdMap& map);
  // Replaces entry[key] when it is a text the map sends elsewhere.
  static bool _key(stored_json::Object& entry, const QString& key, const MediaIdMap& map);
};

namespace media_refs {

// Whether the text starts with "[" after leading blanks.
bool looksLikeCell(const QString& text);
// Start and length of the last run of 13 or more ASCII digits, or none.
std::optional<std::pair<qsizetype, qsizetype>> lastDigitRun(const QString& text);

}  // namespace media_refs

// Each file name that the map renames, itself or through its "txt-" or
// "orig-" companion prefix, paired with its new name, in the order given.
OrderedMap<QString, QString> mediaFilePairs(const QList<QString>& fileNames, const MediaIdMap& map);

// A sibling of oldId with core in place of its last run of 13 or more
// digits, or oldId + "-" + core when it has none.
QString mintLike(const QString& oldId, const QString& core);

// "folder › document › label", each part whitespace-folded and cut.
QString mediaDriveName(const std::optional<QString>& folderTitle, const std::optional<QString>& label,
                       const QString& docTitle);
