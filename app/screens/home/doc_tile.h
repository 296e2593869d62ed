#pragma once
// The tile module: the one tile view of every tile grid, and the small
// rules that tiles, their dialogs, toasts and the selection bar share.
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <optional>

class DocTile {
 public:
  // The head of a text that fills at most lines lines with one to spare:
  // at most lines + 1 lines and 200 × (lines + 1) code units, never cut
  // inside a surrogate pair.
  static QString previewHead(const QString& text, int lines);
};

namespace doc_tile {

struct BarMetrics {
  double buttonSize = 44;
  double gap = 0;
  bool operator==(const BarMetrics&) const = default;
};

// Button size and gap for n actions in a bar of the given width: the gaps
// give way first, then the buttons, never below 32 px.
BarMetrics actionBarMetrics(int n, double width);
// A red for late tasks that stays readable on the surface; memoised.
QColor overdueRed(const QColor& surface);
// The title trimmed, "Untitled" when blank, between straight quotes.
QString _quotedTitle(const QString& title);
// The toast texts after tiles went to the trash or the archive.
QString trashedText(int count, const QString& firstTitle, std::optional<qint64> retentionDays);
QString archivedText(int count, const QString& firstTitle);
// The colour all the documents share, lower-cased ("" when none has one);
// none when they differ or there are none.
std::optional<QString> sharedTileColor(const QStringList& ids);

// The palette: none ("") first, then a gold, six pale and six dark colours.
const QStringList& palette();

}  // namespace doc_tile
