// The media of a task's cell: adding picked files, camera photos, audio files
// and links, renaming, removing and reordering entries. Every change is one
// rewrite of the cell's stored list, so what others wrote meanwhile is kept.
#include <QtCore/QRegularExpression>

#include "audio/sketch_recordings.h"
#include "base/ascii.h"
#include "base/uncaught.h"
#include "pdf/pdf_js_io.h"
#include "platform/media_store_io.h"
#include "recording/recording_center.h"
#include "repo/repo_docs.h"
#include "repo/repo_media.h"
#include "screens/panes/attachment_entries.h"
#include "screens/panes/pdf_sketchpads.h"
#include "screens/tasklist/tasklist_screen.h"

namespace {

// The new entry takes index 0 and the others move back one: adding a to [b, c] gives [a, b, c]. It
// works on the text the rewrite hands in, not on the row the caller holds, which may be older.
QString withEntryAtFront(const QString& stored, const MediaEntry& entry) {
  TaskCellMedia media = TaskCellMedia::parse(stored);
  media.entries.prepend(entry);
  return TaskCellMedia::encode(media);
}

// The stored text itself when the change leaves the entries as they were, so that nothing is written.
QString changedOr(const QString& stored, const TaskCellMedia& before, const TaskCellMedia& after) {
  // Two encodings are compared, not the encoding with the stored text: a list that encodes
  // differently from how it was stored would otherwise count as changed.
  const QString text = TaskCellMedia::encode(after);
  return text == TaskCellMedia::encode(before) ? stored : text;
}

// Takes out each entry with this id, whatever its kind; an id that is not in the list gives the
// stored text back. For a link the id is its docId, which is what _removeDocLink passes down.
QString withoutId(const QString& stored, const QString& id) {
  const TaskCellMedia before = TaskCellMedia::parse(stored);
  TaskCellMedia media = before;
  media.entries.removeIf([&](const MediaEntry& entry) { return TaskCellMedia::idOf(entry) == id; });
  return changedOr(stored, before, media);
}

// The recording map of an audio file made into a recording entry.
MediaEntry recordingEntry(const SketchRecording& recording) {
  // The recording goes through its own JSON, so the entry's map has the members toJson writes.
  // Text that does not parse reaches fromMap as an empty value.
  const std::optional<stored_json::Value> map = stored_json::parse(recording.toJson());
  return MediaEntry(MediaRecording::fromMap(map.value_or(stored_json::Value())).value());
}

TaskNotice plain(const QString& text) {
  TaskNotice notice;
  notice.text = text;
  return notice;
}

}  // namespace

// The prefix keeps the kinds apart: an attachment and a link that both have the id x become a:x
// and l:x. Reordering works with these keys, while removing and renaming go by the bare id.
QString TaskListScreenState::_mediaKey(const MediaEntry& entry) {
  if (const auto* att = std::get_if<TaskAtt>(&entry)) return QStringLiteral("a:") + att->id;
  if (const auto* link = std::get_if<DocLink>(&entry)) return QStringLiteral("l:") + link->docId;
  return QStringLiteral("r:") + std::get<MediaRecording>(entry).id();
}

// Puts the entries named by the keys first, in the order of the keys, and the rest after them.
// Entries a:1, r:2, l:3 with keys l:3, a:1 give l:3, a:1, r:2.
QList<MediaEntry> TaskListScreenState::_orderedByKeys(const QList<MediaEntry>& entries,
                                                      const QStringList& keys) {
  // One place per key; a later entry with the same key takes the earlier one's place.
  QList<MediaEntry> unique;
  QHash<QString, qsizetype> placeOf;
  for (const MediaEntry& entry : entries) {
    const QString key = _mediaKey(entry);
    if (const auto it = placeOf.constFind(key); it != placeOf.constEnd()) {
      unique[*it] = entry;
      continue;
    }
    placeOf.insert(key, unique.size());
    unique.push_back(entry);
  }
  QList<MediaEntry> out;
  QSet<QString> placed;
  for (const QString& key : keys) {
    const auto it = placeOf.constFind(key);
    // A key may name an entry that has been removed since the order was made, or come twice; both
    // are passed over.
    if (it == placeOf.constEnd() || placed.contains(key)) continue;
    placed.insert(key);
    out.push_back(unique[*it]);
  }
  // Entries the keys do not name keep their own order at the end, so one added while the user was
  // reordering is not lost.
  for (const MediaEntry& entry : unique) {
    if (!placed.contains(_mediaKey(entry))) out.push_back(entry);
  }
  return out;
}

// 7 March 2024, 9:05 gives "Photo 2024-03-07 09.05.jpg". Two photos of the same minute share a
// name; their ids tell them apart.
QString TaskListScreenState::_photoName(const QDateTime& local) {
  const QDate d = local.date();
  const QTime t = local.time();
  return QStringLiteral("Photo ") + QString::number(d.year()) + u'-' + ascii::twoDigits(d.month()) + u'-' +
         ascii::twoDigits(d.day()) + u' ' + ascii::twoDigits(t.hour()) + u'.' + ascii::twoDigits(t.minute()) +
         QStringLiteral(".jpg");
}

QString TaskListScreenState::_audioTitle(const QString& fileName) {
  // Matches just the last dot and the letters or digits up to the end: "song.v2.mp3" becomes
  // "song.v2", and ".mp3" becomes empty, which then shows as "Audio".
  static const QRegularExpression extension(QStringLiteral("\\.[A-Za-z0-9]+$"));
  QString title = fileName;
  title.remove(extension);
  title = title.trimmed();
  return title.isEmpty() ? QStringLiteral("Audio") : title;
}

// Reads the rows the model holds now, without going to the store; a task that is no longer there
// gives an empty list.
QList<MediaEntry> TaskListScreenState::_cellMediaOf(const QString& taskId, const QString& key) const {
  const TaskRow* row = model_.rows().byId(taskId);
  return row ? TaskCellMedia::parse(row->fields.value(key)).entries : QList<MediaEntry>();
}

// The methods here that add media check for a view-only list before they get this far. The entry
// is captured by value, so the rewrite has its own copy.
QCoro::Task<> TaskListScreenState::insertMedia(QString taskId, QString key, MediaEntry entry) {
  auto rewriting =
      _rewriteCell(taskId, key, [entry](const QString& stored) { return withEntryAtFront(stored, entry); });
  co_await rewriting;
}

// Takes the entry out of the cell and leaves the bytes in MediaStore alone: an attachment in
// another cell may carry the same id, because _addAttachment reuses the id of a file it finds
// stored.
QCoro::Task<> TaskListScreenState::removeMedia(QString taskId, QString key, QString id) {
  if (store_->isViewOnly(docId_)) co_return;
  // Playback of this entry ends before the rewrite, so that the player does not go on with an
  // entry that is gone.
  if (playback_.plays(taskId, key, id)) playback_.close();
  auto rewriting = _rewriteCell(taskId, key, [id](const QString& stored) { return withoutId(stored, id); });
  co_await rewriting;
}

QCoro::Task<> TaskListScreenState::_addAttachment(TaskRow row, QString key, bool camera) {
  // This keeps the object alive across the awaits, but the screen may be disposed meanwhile. That
  // is why _mounted is checked again after them.
  const auto keep = shared_from_this();
  if (store_->isViewOnly(docId_)) co_return;
  auto picking =
      camera ? audio_tools_io::capturePhoto() : audio_tools_io::pickDeviceFile(QStringLiteral("*/*"));
  const std::optional<audio_tools_io::DeviceFile> picked = co_await picking;
  if (!picked || !_mounted) co_return;
  // Picked audio becomes a recording entry instead of an attachment. It leaves before the size
  // check below, so _insertCellAudio makes that check itself.
  if (!camera && task_media::isAudioMime(picked->mime)) {
    co_await _insertCellAudio(row, key, *picked);
    co_return;
  }
  const qint64 size = picked->bytes.size();
  if (size > attachments_window::kMaxAttachmentBytes) {
    notice(plain(attachments_window::kTooLarge));
    co_return;
  }
  // A camera photo is always new; a picked file may already be stored for this list.
  std::optional<QString> id;
  if (!camera) {
    // A match lends its id to the new entry, and the bytes are neither stored nor uploaded a
    // second time.
    id = co_await _sameStoredFile(picked->bytes);
    if (!_mounted) co_return;
    // The cell is looked up again by id, since the row passed in dates from before the picker
    // opened. The same file in this cell is refused; in another cell it gets a further entry with
    // the shared id.
    const QList<MediaEntry> entries = _cellMediaOf(row.id, key);
    const bool here = id && std::ranges::any_of(entries, [&](const MediaEntry& entry) {
                        const auto* att = std::get_if<TaskAtt>(&entry);
                        return att && att->id == *id;
                      });
    if (here) {
      notice(plain(QStringLiteral("That file is already attached to this task.")));
      co_return;
    }
  }
  if (!id) {
    id = QStringLiteral("att-") + repo::newId();
    // The bytes are stored before the upload starts, which gets no more than their id, and before
    // the entry that names them is inserted. The upload is not waited for.
    co_await MediaStore::put(*id, picked->bytes);
    uncaught::launch(Repo::uploadMedia(*id, docId_));
    if (!_mounted) co_return;
  }
  TaskAtt att;
  att.id = *id;
  att.name =
      camera ? _photoName(QDateTime::fromMSecsSinceEpoch(qint64(repo::nowMs()))) : picked->name.trimmed();
  if (att.name.isEmpty()) att.name = QStringLiteral("File");
  att.mime = picked->mime;
  att.len = size;
  co_await insertMedia(row.id, key, att);
}

// Turns picked audio into a recording entry: size check, refusal check, storing the bytes,
// measuring the duration, then the insert. A refusal therefore leaves nothing stored.
QCoro::Task<> TaskListScreenState::_insertCellAudio(TaskRow row, QString key,
                                                    audio_tools_io::DeviceFile picked) {
  const auto keep = shared_from_this();
  if (store_->isViewOnly(docId_) || !_mounted) co_return;
  if (picked.bytes.size() > attachments_window::kMaxAttachmentBytes) {
    notice(plain(attachments_window::kTooLarge));
    co_return;
  }
  auto checking = audio_tools_io::audioFileRefusal(picked.bytes);
  const std::optional<QString> refusal = co_await checking;
  if (!_mounted) co_return;
  if (refusal) {
    notice(plain(*refusal));
    co_return;
  }
  SketchRecording recording;
  // One id serves both the entry and its bytes in MediaStore.
  recording.id = QStringLiteral("rec-") + repo::newId();
  co_await MediaStore::put(recording.id, picked.bytes);
  uncaught::launch(Repo::uploadMedia(recording.id, docId_));
  const double seconds = co_await audio_tools_io::probeAudioDuration(picked.bytes, picked.mime);
  if (!_mounted) co_return;
  recording.title = _audioTitle(picked.name);
  // The time of adding, not a date taken from the file.
  recording.at = qint64(repo::nowMs());
  // The probe answers in seconds and the entry keeps whole milliseconds: 12.3456 becomes 12346.
  recording.dur = std::llround(seconds * 1000);
  recording.mime = picked.mime;
  recording.len = picked.bytes.size();
  co_await insertMedia(row.id, key, recordingEntry(recording));
}

// Finds an attachment of this list with exactly these bytes and returns its id. The candidates are
// gathered in one go before the first await, because the model's rows may be replaced while a read
// is waited for.
QCoro::Task<std::optional<QString>> TaskListScreenState::_sameStoredFile(QByteArray bytes) {
  const auto keep = shared_from_this();
  QSet<QString> tried;
  QStringList candidates;
  for (const TaskRow& row : model_.rows().all()) {
    for (const QString& value : row.fields) {
      if (!value.startsWith(u'[')) continue;
      for (const TaskAtt& att : TaskCellMedia::parse(value).files()) {
        // The stored length rules out most files without reading them, and an id attached in
        // several cells is tried once.
        if (att.media || att.len != bytes.size() || tried.contains(att.id)) continue;
        tried.insert(att.id);
        candidates.push_back(att.id);
      }
    }
  }
  for (const QString& id : candidates) {
    const std::optional<QByteArray> stored = co_await MediaStore::get(id);
    // Equal length is not enough, so the contents decide. Bytes that are missing from the store
    // count as no match, and the caller then stores the file under a new id.
    if (stored && *stored == bytes) co_return id;
  }
  co_return std::nullopt;
}

// A link brings no bytes, so nothing is stored or uploaded. Without a picker in the view, or with
// nothing picked, the cell stays as it is.
QCoro::Task<> TaskListScreenState::_addDocLink(TaskRow row, QString key) {
  const auto keep = shared_from_this();
  if (store_->isViewOnly(docId_) || !view_.pickDocLink) co_return;
  const std::optional<DocLink> link = co_await view_.pickDocLink();
  if (!link || !_mounted) co_return;
  co_await insertMedia(row.id, key, *link);
}

// The new name goes to an attachment's name or to a recording's title member, whose map keeps its
// other members. Links are turned away at the start.
QCoro::Task<> TaskListScreenState::_renameCellEntry(QString taskId, QString key, MediaEntry entry,
                                                    QString name) {
  const auto keep = shared_from_this();
  if (std::holds_alternative<DocLink>(entry)) co_return;
  const QString id = TaskCellMedia::idOf(entry);
  auto rewriting = _rewriteCell(taskId, key, [id, name](const QString& stored) {
    const TaskCellMedia before = TaskCellMedia::parse(stored);
    TaskCellMedia media = before;
    for (MediaEntry& each : media.entries) {
      if (TaskCellMedia::idOf(each) != id) continue;
      if (auto* att = std::get_if<TaskAtt>(&each)) att->name = name;
      if (auto* recording = std::get_if<MediaRecording>(&each))
        stored_json::setMember(recording->map, QStringLiteral("title"), stored_json::Value(name));
    }
    return changedOr(stored, before, media);
  });
  co_await rewriting;
}

// The one question behind the three removals below. The list may turn view-only while the dialog
// is open, which removeMedia checks again.
QCoro::Task<> TaskListScreenState::confirmRemoval(TaskRow row, QString key, QString id, QString title,
                                                  QString text, QString action) {
  const auto keep = shared_from_this();
  if (store_->isViewOnly(docId_) || !view_.confirmWith) co_return;
  const bool confirmed = co_await view_.confirmWith(title, text, action);
  if (!confirmed || !_mounted) co_return;
  co_await removeMedia(row.id, key, id);
}

// With confirmed set the question is skipped, for a caller that already has the user's answer.
QCoro::Task<> TaskListScreenState::_removeAttachment(TaskRow row, QString key, TaskAtt att, bool confirmed) {
  const auto keep = shared_from_this();
  if (confirmed) {
    co_await removeMedia(row.id, key, att.id);
    co_return;
  }
  co_await confirmRemoval(row, key, att.id, QStringLiteral("Remove \"") + att.name + QStringLiteral("\"?"),
                          QStringLiteral("The attachment will be removed from this task."),
                          QStringLiteral("Remove"));
}

QCoro::Task<> TaskListScreenState::_deleteAudioEntry(TaskRow row, QString key, MediaRecording recording) {
  const auto keep = shared_from_this();
  co_await confirmRemoval(
      row, key, recording.id(), QStringLiteral("Delete \"") + recording.title() + QStringLiteral("\"?"),
      QStringLiteral("The audio will be removed from this task."), QStringLiteral("Delete"));
}

QCoro::Task<> TaskListScreenState::_removeDocLink(TaskRow row, QString key, DocLink link) {
  const auto keep = shared_from_this();
  const QString name = attachments_window::shownLabel(attachments_window::linkTitle(link));
  co_await confirmRemoval(row, key, link.docId, QStringLiteral("Remove \"") + name + QStringLiteral("\"?"),
                          QStringLiteral("The link will be removed from this task."),
                          QStringLiteral("Remove"));
}

// The order holds keys as _mediaKey makes them. It is applied to the list as stored at the time of
// the write, and an order that changes nothing writes nothing.
QCoro::Task<> TaskListScreenState::_reorderCellMedia(QString taskId, QString key, QStringList order) {
  const auto keep = shared_from_this();
  auto rewriting = _rewriteCell(taskId, key, [order](const QString& stored) {
    const TaskCellMedia before = TaskCellMedia::parse(stored);
    TaskCellMedia media = before;
    media.entries = _orderedByKeys(media.entries, order);
    return changedOr(stored, before, media);
  });
  co_await rewriting;
}

bool TaskListScreenState::_recordingInto(const QString& taskId, const QString& key) {
  const std::optional<ActiveRecording>& running = RecordingCenter::state.value();
  return running && running->taskId == taskId && running->colKey == key;
}

QCoro::Task<> TaskListScreenState::_startCellRecording(TaskRow row, QString key) {
  const auto keep = shared_from_this();
  if (store_->isViewOnly(docId_)) co_return;
  // Text still being typed goes out before the recording starts. What start returns is the reason
  // for a refusal; no value means it went ahead.
  cells_.flush();
  const std::optional<QString> refused =
      co_await RecordingCenter::start(docId_, QStringLiteral("task"), row.id, key);
  if (!_mounted) co_return;
  if (refused) notice(plain(*refused));
  model_.rebuild();
}

QCoro::Task<> TaskListScreenState::_stopRecording() {
  const auto keep = shared_from_this();
  if (_recStopping) co_return;
  // Set before the first await, so a second stop while this one is under way returns at once. The
  // rebuild lets the cells show the change.
  _recStopping = true;
  model_.rebuild();
  std::optional<SketchRecording> saved;
  try {
    saved = co_await RecordingCenter::stop();
  } catch (...) {
    // A failed stop clears the mark before the error goes on; otherwise each later stop would
    // return at once.
    _recStopping = false;
    if (_mounted) model_.rebuild();
    throw;
  }
  _recStopping = false;
  if (!_mounted) co_return;
  model_.rebuild();
  // A notice left by the recording center goes before the two plain ones. Without it, an empty
  // result means there was nothing to save.
  if (const std::optional<QString>& said = RecordingCenter::lastStopNotice())
    notice(plain(*said));
  else
    notice(plain(saved ? QStringLiteral("Recording saved") : QStringLiteral("Recording was empty")));
}

void TaskListScreenState::_onRecordingState() {
  if (!_mounted) return;
  if (!RecordingCenter::active() && _loaded) {
    // Once no recording runs, the list is read again to take in what was stored. The state is a
    // parameter and not a capture, because the coroutine's frame keeps parameters while captures
    // end with the lambda object.
    uncaught::launch([](std::shared_ptr<TaskListScreenState> self) -> QCoro::Task<> {
      self->cells_.flush();
      if (self->_mounted) co_await self->_load();
    }(shared_from_this()));
  }
  model_.rebuild();
}

// Opens the sketchpad already linked to the PDF, or makes one and opens it. A new one is kept and
// linked to the attachment if the user changed it, and discarded if not.
QCoro::Task<> TaskListScreenState::_editPdfInSketchpad(TaskRow row, QString key, TaskAtt att,
                                                       QByteArray bytes) {
  const auto keep = shared_from_this();
  const auto fileWithId = [&att](const QString& stored) -> std::optional<TaskAtt> {
    for (const TaskAtt& file : TaskCellMedia::parse(stored).files())
      if (file.id == att.id) return file;
    return std::nullopt;
  };
  // The cell is read from the store because the attachment passed in may be older than its link.
  // The passed link counts just when the file is no longer in the cell.
  const QString stored = (co_await store_->taskField(docId_, row.id, key)).value_or(QString());
  const std::optional<TaskAtt> fresh = fileWithId(stored);
  const std::optional<QString> existing = fresh ? fresh->sk : att.sk;
  if (existing && !existing->isEmpty()) {
    const std::optional<QString> kind = co_await Repo::docKind(*existing);
    // A linked document that is gone, of another kind or in the trash is not opened; a new
    // sketchpad is made instead.
    const bool usable = kind == doc_kinds::kSketchpad && !co_await Repo::isTrashed(*existing);
    if (usable) {
      if (_mounted && view_.openTile) co_await view_.openTile(*existing);
      co_return;
    }
  }
  QString name = att.name;
  // "plan.v2.pdf" gives "plan.v2". A dot at the very start is no extension, so ".pdf" stays whole.
  if (const qsizetype dot = name.lastIndexOf(u'.'); dot > 0) name.truncate(dot);
  std::optional<QString> folder = Repo::parentFolderOf(docId_);
  // A new document cannot go into a view-only folder. Without a folder the closing notice names
  // Home.
  if (folder && Repo::isViewOnly(*folder)) folder.reset();
  const PdfSketchpadMaker& maker = pdf_sketchpads::maker();
  QString id;
  QString error;
  std::exception_ptr failure;
  try {
    if (!maker.create) throw std::runtime_error("no sketchpads");
    id = co_await maker.create(bytes, name, folder);
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
    // Kept beyond the catch block so that the notice below can give the reason. It stays null when
    // the maker returns an empty id without throwing.
    failure = std::current_exception();
  }
  if (id.isEmpty()) {
    qDebug().noquote() << QStringLiteral("PDF → sketchpad failed: ") + error;
    if (_mounted)
      notice(plain(pdf_js_io::withReason(QStringLiteral("Could not open that PDF in a sketchpad"), failure)));
    co_return;
  }
  // Taken before the tile opens and compared once openTile is done, so openTile has to last until
  // the tile is closed. Equal fingerprints mean nothing was drawn.
  const QString before = co_await maker.fingerprint(id);
  if (!_mounted) {
    co_await maker.discard(id);
    co_return;
  }
  if (view_.openTile) co_await view_.openTile(id);
  if (co_await maker.fingerprint(id) == before) {
    co_await maker.discard(id);
    co_return;
  }
  co_await maker.keep(id);
  if (!store_->isViewOnly(docId_)) {
    // The tile may have been open for long, so the cell is read again and the link goes into what
    // it holds now. If the attachment was removed meanwhile, there is no entry to link.
    const QString now = (co_await store_->taskField(docId_, row.id, key)).value_or(QString());
    TaskCellMedia media = TaskCellMedia::parse(now);
    for (MediaEntry& entry : media.entries) {
      if (auto* file = std::get_if<TaskAtt>(&entry); file && file->id == att.id) file->sk = id;
    }
    const QString written = TaskCellMedia::encode(media);
    if (written != now) {
      co_await store_->taskSetField(docId_, row.id, key, written);
      if (_mounted) co_await _load();
    }
  }
  if (_mounted)
    notice(plain(QStringLiteral("Sketchpad saved to ") +
                 (folder ? u'"' + Repo::docTitleOf(*folder) + u'"' : QStringLiteral("Home"))));
}
