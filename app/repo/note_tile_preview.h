#pragma once
// The markers of a note's tile: where the note's inline images, pinned
// attachments and recordings sit among its lines. The repository reads them
// for a note's preview; the tile draws them over the head of the text.
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <optional>

struct NoteTileAtt {
  int line = 0;                  // note line (0-based, split at "\n")
  int lines = 1;                 // text lines an inline image takes
  std::optional<QString> id;     // an image's media id; set exactly for images
  double ar = 0.75;              // an image's height / width
  QString title;                 // chip label
  int dur = 0;                   // a recording's length in ms
  bool wrap = false;             // text flows around the image
  QString kind;                  // "rec", "pdf", "file" or "link:" + kind; empty for images
  std::optional<QString> docId;  // the linked document, links only

  bool operator==(const NoteTileAtt&) const = default;

  // From the note's "images", recordings, "atts" and "attLines" texts:
  // images, then attachments, then recordings. A part that is empty or not
  // readable gives nothing; a value of the wrong type ends its part with the
  // markers found so far.
  static QList<NoteTileAtt> parse(QStringView images, QStringView recordings, QStringView atts,
                                  QStringView attLines);
};
