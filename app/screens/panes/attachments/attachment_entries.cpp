/*
 * Gives attachment entries their texts, stores picked files and opens linked documents. A picked
 * file travels as a name, a type, a size and a reader that is run only when its bytes are needed;
 * storing it yields an entry that the caller still has to add to its own list. Link texts prefer
 * what the repository knows now and fall back on the values kept in the link. The coroutines watch
 * the calling widget through a QPointer, because it may be deleted while they wait.
 */
#include "screens/panes/attachments/attachment_entries.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>

#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "platform/media_store_io.h"
#include "repo/repo_docs.h"
#include "repo/repo_media.h"
#include "screens/panes/open_doc.h"
#include "screens/panes/split_shell.h"
#include "theme/theme_controller.h"
#include "ui/toast.h"

namespace {

void showPlainToast(QWidget* context, const QString& text) {
  // A null context is accepted, so a caller whose widget has gone meanwhile simply shows nothing.
  ui::ToastMessenger* messenger = context ? ui::ToastMessenger::maybeOf(context) : nullptr;
  if (!messenger) return;
  ui::Toast toast;
  toast.content = ui::ToastContent::plain(text);
  toast.durationMs = 4000;
  toast.persist = false;
  messenger->showToast(std::move(toast), context);
}

}  // namespace

PickedFile PickedFile::atPath(const QString& path, const QString& name) {
  const QFileInfo info(path);
  PickedFile file;
  file.name = name.isEmpty() ? info.fileName() : name;
  // Matching by extension alone leaves the content unopened, so an unreadable file is noticed only
  // when readBytes runs.
  file.mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).name();
  file.size = info.size();
  // The path lives in the lambda object, not in the coroutine frame, so the PickedFile must
  // outlive the task it started. storeAttachment() ensures this by taking the file by value.
  file.readBytes = [path]() -> QCoro::Task<QByteArray> {
    QFile in(path);
    // The exception surfaces where the task is awaited; storeAttachment() does not catch it, so it
    // passes on to that function's own awaiter.
    if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("the file could not be read");
    co_return in.readAll();
  };
  return file;
}

PickedFile PickedFile::inMemory(const QString& name, const QString& mime, const QByteArray& bytes) {
  PickedFile file;
  file.name = name;
  file.mime = mime;
  file.size = bytes.size();
  // QByteArray shares its data, so the capture costs no second copy of the file.
  file.readBytes = [bytes]() -> QCoro::Task<QByteArray> { co_return bytes; };
  return file;
}

namespace attachments_window {

// The prefix keeps a document and an attachment with equal ids apart: "7" becomes "l:7" or "a:7".
QString attachmentEntryKey(const MediaEntry& entry) {
  if (const auto* link = std::get_if<DocLink>(&entry)) return QStringLiteral("l:") + link->docId;
  if (const auto* att = std::get_if<TaskAtt>(&entry)) return QStringLiteral("a:") + att->id;
  return {};
}

QString typeLabel(const QString& name, const QString& mime) {
  if (task_media::isPdfMime(mime)) return QStringLiteral("PDF");
  if (task_media::isImageMime(mime)) return QStringLiteral("Image");
  if (task_media::isAudioMime(mime)) return QStringLiteral("Audio");
  const qsizetype dot = name.lastIndexOf(u'.');
  // A dot in first place starts a hidden file's name, not an extension. "report.docx" gives
  // "DOCX", while ".env", "name." and "x.markdown" all give "File".
  if (dot > 0) {
    const QString extension = name.mid(dot + 1);
    if (!extension.isEmpty() && extension.size() <= 5) return extension.toUpper();
  }
  return QStringLiteral("File");
}

QString linkSubtitle(const QString& kind) {
  QString label = QStringLiteral("Tile");
  if (kind == doc_kinds::kNote) label = QStringLiteral("Note");
  if (kind == doc_kinds::kSketchpad) label = QStringLiteral("Sketchpad");
  if (kind == doc_kinds::kFlashcards) label = QStringLiteral("Flashcards");
  if (kind == doc_kinds::kTaskList) label = QStringLiteral("Task list");
  return label + QStringLiteral(" tile");
}

QString fileSubtitle(const TaskAtt& att) {
  const QString label = typeLabel(att.name, att.mime);
  // A length of zero leaves the size out and shows the type alone.
  if (!att.len) return label;
  return label + QStringLiteral(" · ") + task_media::formatBytes(att.len);
}

QString linkTitle(const DocLink& link) {
  const QString now = Repo::docTitleOf(link.docId);
  return now.isEmpty() ? link.title : now;
}

QString linkKind(const DocLink& link) {
  // The repository is asked only once it is ready; before that, the kind stored in the link is
  // used.
  const std::optional<DocIdentity> identity =
      Repo::ready.value() ? Repo::docIdentity(link.docId) : std::nullopt;
  return identity ? identity->kind : link.kind;
}

QString shownLabel(const QString& label) { return doc_kinds::shownTitle(label); }

// The order of the steps matters, as each can expose work for the next. "../a:b." becomes
// ".._a_b.", then "._a_b." once double dots are collapsed, and "_a_b" after the dots at both ends
// are removed.
QString safeFileName(const QString& suggested) {
  QString name;
  for (const QChar c : suggested) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) continue;
    name.append(QStringLiteral("/\\:*?\"<>|").contains(c) ? QChar(u'_') : c);
  }
  while (name.contains(QStringLiteral(".."))) name.replace(QStringLiteral(".."), QStringLiteral("."));
  name = name.trimmed();
  while (name.endsWith(u'.') || name.endsWith(u' ')) name.chop(1);
  while (name.startsWith(u'.')) name.remove(0, 1);
  static const QRegularExpression reserved(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\\..*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
  // Windows reserves these names even with an extension, so "con.txt" becomes "_con.txt" while
  // "console" is kept. The test comes after trimming because ".nul" turns into "nul" only then.
  if (reserved.match(name).hasMatch()) name.prepend(u'_');
  return name.isEmpty() ? QStringLiteral("File") : name;
}

QCoro::Task<std::optional<TaskAtt>> storeAttachment(QWidget* context, PickedFile file, QString ownerId) {
  const QPointer<QWidget> caller(context);
  // Checking the announced size first spares reading a huge file into memory.
  if (file.size > kMaxAttachmentBytes) {
    showPlainToast(caller, kTooLarge);
    co_return std::nullopt;
  }
  const QByteArray bytes = co_await file.readBytes();
  // A file that grew after it was picked is held to the same limit.
  if (bytes.size() > kMaxAttachmentBytes) {
    showPlainToast(caller, kTooLarge);
    co_return std::nullopt;
  }
  TaskAtt att;
  att.id = QStringLiteral("att-") + repo::newId();
  // The bytes must be in the store before the upload is started for the same id.
  co_await MediaStore::put(att.id, bytes);
  // The upload is not awaited, so the entry is returned without waiting for the network.
  uncaught::launch(Repo::uploadMedia(att.id, ownerId));
  att.name = file.name.trimmed().isEmpty() ? QStringLiteral("File") : file.name.trimmed();
  att.mime = file.mime;
  // The count of bytes actually stored, which may differ from the size seen at picking.
  att.len = bytes.size();
  co_return att;
}

QCoro::Task<> openTileLink(QWidget* context, DocLink link) {
  const QPointer<QWidget> caller(context);
  const std::optional<QString> kind = co_await Repo::docKind(link.docId);
  // A missing kind already means gone, so the trash is not asked. Past the check below, kind is
  // therefore known to hold a value.
  const bool gone = !kind || co_await Repo::isTrashed(link.docId);
  // Both lookups may suspend, so the widget is checked before it is used to show or open anything.
  if (!caller) co_return;
  if (gone) {
    showPlainToast(caller, kTileGone);
    co_return;
  }
  const DocSummary doc{link.docId, *kind, Repo::docTitleOf(link.docId)};
  const AppThemeKey key = ThemeController::notifier().value();
  if (const std::optional<SplitScope> split = SplitScope::maybeOf(caller)) {
    co_await split->openBeside(caller, doc, key);
  } else {
    co_await open_doc::openDoc(caller, doc, key);
  }
}

std::optional<QString> renameResult(const std::optional<QString>& answer, const QString& current) {
  if (!answer) return std::nullopt;
  // Both sides are trimmed for the comparison: with "Plan" as the current name, " Plan " gives
  // none and " Plan B " gives "Plan B". A dismissed prompt has no answer and also gives none.
  const QString name = answer->trimmed();
  if (name.isEmpty() || name == current.trimmed()) return std::nullopt;
  return name;
}

}  // namespace attachments_window
