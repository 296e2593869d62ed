#pragma once
// The two kinds of entries of attachment lists as every screen shows and
// handles them: file attachments and links to other documents. Their card
// texts, storing a picked file (size checked before any byte is read),
// opening a linked tile and the name a saved file is suggested under.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "screens/panes/locate_pulse_level.h"
#include "tasks/task_media.h"

class QWidget;

// A file the user picked: its size is known before its bytes are read.
struct PickedFile {
  QString name;
  QString mime;
  qint64 size = 0;
  std::function<QCoro::Task<QByteArray>()> readBytes;

  // The file at `path`, read when asked; its MIME type from its extension.
  static PickedFile atPath(const QString& path, const QString& name = {});
  // A file already read (a camera photo, a chosen audio file).
  static PickedFile inMemory(const QString& name, const QString& mime, const QByteArray& bytes);
};

namespace attachments_window {

inline constexpr qint64 kMaxAttachmentBytes = 52428800;  // 50 MiB; exactly that is accepted
inline const QString kTooLarge =
    QStringLiteral("That file is larger than 50 MB — please attach a smaller one.");
inline const QString kTileGone = QStringLiteral("This tile no longer exists.");

// "l:" + document id, "a:" + attachment id, "" for other entries.
QString attachmentEntryKey(const MediaEntry& entry);
// "PDF", "Image", "Audio", else the extension upper-cased (one to five characters), else "File".
QString typeLabel(const QString& name, const QString& mime);
// The kind label of a linked tile, followed by " tile".
QString linkSubtitle(const QString& kind);
// The card line under a file's name: its type label, and its size when known.
QString fileSubtitle(const TaskAtt& att);
// A linked document's title now, else the one stored in the link.
QString linkTitle(const DocLink& link);
QString linkKind(const DocLink& link);
// A label that is blank after trimming shows "Untitled".
QString shownLabel(const QString& label);

// A name that is safe to save under: no path separators, no "..", no control
// characters, no reserved device names; "File" when nothing is left.
QString safeFileName(const QString& suggested);

// Stores a picked file as an attachment of `ownerId`: none (with the 50 MB
// toast) for a file that is too large, else the new entry.
QCoro::Task<std::optional<TaskAtt>> storeAttachment(QWidget* context, PickedFile file, QString ownerId);

// Opens the linked document beside (inside the split shell) or on the pane;
// a document that is gone or trashed gives the toast instead.
QCoro::Task<> openTileLink(QWidget* context, DocLink link);

// The rule of the rename prompt's answer: the trimmed name when it is not
// blank and differs from the trimmed current name, else none.
std::optional<QString> renameResult(const std::optional<QString>& answer, const QString& current);

}  // namespace attachments_window
