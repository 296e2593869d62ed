// The tile module's rules that draw nothing: text heads, the toast texts
// and the shared colour.
#include <algorithm>

#include "base/doc_kinds.h"
#include "repo/repo_docs.h"
#include "screens/home/doc_tile.h"
#include "theme/app_theme.h"

namespace {

// Works out the words and colours that tiles and their toasts show, without painting anything. The
// toast builders are pure functions of their arguments, and the trash and archive toasts share one
// quoting helper. Only the shared colour reads document state, through Repo, at each call.
constexpr int kHeadUnitsPerLine = 200;

}  // namespace

QString DocTile::previewHead(const QString& text, int lines) {
  lines = std::max(lines, 0);
  qsizetype limit = std::min<qsizetype>(text.size(), qsizetype(kHeadUnitsPerLine) * (lines + 1));
  qsizetype from = 0;
  // Stops at newline number lines + 1, leaving that newline out. With lines = 2, "a\nb\nc\nd" is
  // cut at index 5 and gives "a\nb\nc".
  for (int found = 0;;) {
    const qsizetype at = text.indexOf(u'\n', from);
    if (at < 0 || at >= limit) break;
    if (++found == lines + 1) {
      limit = at;
      break;
    }
    from = at + 1;
  }
  if (limit == text.size()) return text;
  // The limit is 0 when lines is 0 and the text starts with a newline, so it is tested before
  // looking back one unit.
  if (limit > 0 && text.at(limit - 1).isHighSurrogate()) --limit;
  return text.left(limit);
}

QString doc_tile::_quotedTitle(const QString& title) {
  const QString trimmed = title.trimmed();
  return u'"' + (trimmed.isEmpty() ? doc_kinds::kUntitled : trimmed) + u'"';
}

QString doc_tile::trashedText(int count, const QString& firstTitle, std::optional<qint64> retentionDays) {
  // firstTitle is used only when count is 1; 0 reads "0 tiles".
  const QString head = count == 1 ? _quotedTitle(firstTitle) + QStringLiteral(" moved to Trash")
                                  : QStringLiteral("%1 tiles moved to Trash").arg(count);
  // No retention value means no automatic deletion; 1 gives "1 day", 0 gives "0 days".
  const QString tail = !retentionDays ? QStringLiteral("kept there until you delete them for good")
                                      : QStringLiteral("auto-deletes in %1 day%2")
                                            .arg(*retentionDays)
                                            .arg(*retentionDays == 1 ? QString() : QStringLiteral("s"));
  return head + QStringLiteral(" — ") + tail;
}

QString doc_tile::archivedText(int count, const QString& firstTitle) {
  return count == 1 ? _quotedTitle(firstTitle) + QStringLiteral(" archived")
                    : QStringLiteral("%1 tiles archived").arg(count);
}

QString doc_tile::movedIntoText(const QString& title, const QString& folderTitle) {
  // Titles pass through doc_kinds::shownTitle here, so a change to _quotedTitle does not reach
  // this toast.
  const auto quoted = [](const QString& text) { return u'"' + doc_kinds::shownTitle(text) + u'"'; };
  return QStringLiteral("Moved ") + quoted(title) + QStringLiteral(" into ") + quoted(folderTitle);
}

std::optional<QString> doc_tile::sharedTileColor(const QStringList& ids) {
  std::optional<QString> shared;
  for (const QString& id : ids) {
    const QString color = Repo::_effColor(id).value_or(QString()).toLower();
    // An uncoloured document counts as the colour "", so mixing it with a coloured one gives none,
    // while "#DAA227" and "#daa227" agree.
    if (shared && *shared != color) return std::nullopt;
    shared = color;
  }
  return shared;
}

const QStringList& doc_tile::palette() {
  // Entries are upper case but sharedTileColor answers in lower case, so matching the two must
  // ignore case.
  static const QStringList colors = {QString(),
                                     QStringLiteral("#DAA227"),
                                     QStringLiteral("#F5EFE3"),
                                     QStringLiteral("#F6E7B2"),
                                     QStringLiteral("#DFE9DC"),
                                     QStringLiteral("#CFE2F0"),
                                     QStringLiteral("#E9D9EE"),
                                     QStringLiteral("#F6D3C4"),
                                     QStringLiteral("#3B2F1E"),
                                     QStringLiteral("#2A2342"),
                                     QStringLiteral("#1E3A34"),
                                     QStringLiteral("#3A2330"),
                                     QStringLiteral("#23344A"),
                                     QStringLiteral("#7A2430")};
  return colors;
}
