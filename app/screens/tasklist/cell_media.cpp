// The media of a task's cell. Every change is one rewrite of the cell's stored list, so what others wrote
// meanwhile is kept.
#include "screens/tasklist/cell_media.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include "audio/sketch_recordings.h"
#include "base/ascii.h"
#include "base/uncaught.h"
#include "pdf/pdf_js_io.h"
#include "platform/media_store_io.h"
#include "recording/recording_center.h"
#include "repo/repo_docs.h"
#include "repo/repo_media.h"
#include "screens/panes/attachments/attachment_entries.h"
#include "screens/panes/pdf_sketchpads.h"

namespace {

// New entries go to the front, so the latest one added is the first in the cell.
QString withEntryAtFront(const QString& stored, const MediaEntry& entry) {
  TaskCellMedia media = TaskCellMedia::parse(stored);
  media.entries.prepend(entry);
  return TaskCellMedia::encode(media);
}

// The stored text itself when the change leaves the entries as they were, so that nothing is written.
QString changedOr(const QString& stored, const TaskCellMedia& before, const TaskCellMedia& after) {
  // Both sides go through the same encoder, so a stored text that merely differs in form from its
  // encoding still counts as unchanged.
  const QString text = TaskCellMedia::encode(after);
  return text == TaskCellMedia::encode(before) ? stored : text;
}

// Takes out every entry with the id, and hands the stored text back untouched when there is none.
QString withoutId(const QString& stored, const QString& id) {
  const TaskCellMedia before = TaskCellMedia::parse(stored);
  TaskCellMedia media = before;
  media.entries.removeIf([&](const MediaEntry& entry) { return TaskCellMedia::idOf(entry) == id; });
  return changedOr(stored, before, media);
}

// The recording map of an audio file made into a recording entry.
MediaEntry recordingEntry(const SketchRecording& recording) {
  // The recording goes through its own JSON, so the entry gets the same members that the recording
  // writes elsewhere.
  const std::optional<stored_json::Value> map = stored_json::parse(recording.toJson());
  return MediaEntry(MediaRecording::fromMap(map.value_or(stored_json::Value())).value());
}

// The members a recording writes itself; others in a stored entry came from elsewhere and stay.
bool isRecordingMember(const QString& name) {
  static const QSet<QString> names{"id",  "title", "at",   "dur",  "mime",
                                   "len", "line",  "segs", "orig", "media"};
  return names.contains(name);
}

// The new recording's members replace the old ones, and foreign members are added after them. If
// the old entry holds "line" and "x" and the recording now writes no "line", then "line" is gone
// and "x" stays.
MediaRecording storedAs(const MediaRecording& old, const SketchRecording& recording) {
  const std::optional<stored_json::Value> parsed = stored_json::parse(recording.toJson());
  MediaRecording out;
  if (parsed && parsed->asObject()) out.map = *parsed->asObject();
  for (const stored_json::Member& member : old.map)
    if (!isRecordingMember(member.first)) out.map.push_back(member);
  return out;
}

// The tag decides what was played. Without a file id it was a recording entry, found by the
// recording's id; with one it was an attached audio file, which stays an attachment and takes over
// just its name, type, length and media.
QString withPlayedAudio(const QString& stored, const CellPlayback::Tag& tag,
                        const SketchRecording& recording) {
  TaskCellMedia media = TaskCellMedia::parse(stored);
  const QString before = TaskCellMedia::encode(media);
  for (MediaEntry& entry : media.entries) {
    if (!tag.fileId) {
      auto* entryRecording = std::get_if<MediaRecording>(&entry);
      if (!entryRecording || entryRecording->id() != recording.id) continue;
      entry = storedAs(*entryRecording, recording);
      break;
    }
    auto* file = std::get_if<TaskAtt>(&entry);
    if (!file || file->id != *tag.fileId) continue;
    file->name = recording.title;
    file->mime = recording.mime;
    file->len = recording.len;
    file->media = recording.media;
  }
  const QString after = TaskCellMedia::encode(media);
  return after == before ? stored : after;
}

}  // namespace

CellMedia::CellMedia(TaskListModel& model, CellEditors& cells, CellPlayback& playback,
                     const TaskListView& view, Steps steps)
    : model_(model), cells_(cells), playback_(playback), view_(view), steps_(std::move(steps)) {}

void CellMedia::notice(const QString& text) const {
  if (view_.showNotice)
    view_.showNotice(
        TaskNotice{.text = text, .actionLabel = {}, .action = {}, .durationMs = 0, .aboveBottomBar = false});
}

// The prefix keeps the kinds apart, so an attachment and a link with equal ids still have
// different keys.
QString CellMedia::key(const MediaEntry& entry) {
  if (const auto* att = std::get_if<TaskAtt>(&entry)) return QStringLiteral("a:") + att->id;
  if (const auto* link = std::get_if<DocLink>(&entry)) return QStringLiteral("l:") + link->docId;
  return QStringLiteral("r:") + std::get<MediaRecording>(entry).id();
}

// Sorts by the wanted keys without losing an entry. With entries A, B, C and keys C, A, X, C the
// result is C, A, B: the unknown X and the second C are skipped, and B, which no key names,
// follows at the end.
QList<MediaEntry> CellMedia::orderedByKeys(const QList<MediaEntry>& entries, const QStringList& keys) {
  // One place per key; a later entry with the same key takes the earlier one's place.
  QList<MediaEntry> unique;
  QHash<QString, qsizetype> placeOf;
  for (const MediaEntry& entry : entries) {
    const QString entryKey = key(entry);
    if (const auto it = placeOf.constFind(entryKey); it != placeOf.constEnd()) {
      unique[*it] = entry;
      continue;
    }
    placeOf.insert(entryKey, unique.size());
    unique.push_back(entry);
  }
  QList<MediaEntry> out;
  QSet<QString> placed;
  for (const QString& wanted : keys) {
    const auto it = placeOf.constFind(wanted);
    if (it == placeOf.constEnd() || placed.contains(wanted)) continue;
    placed.insert(wanted);
    out.push_back(unique[*it]);
  }
  for (const MediaEntry& entry : unique) {
    if (!placed.contains(key(entry))) out.push_back(entry);
  }
  return out;
}

// The time is written with a dot, not a colon, so that the name can serve as a file name: 9:07
// becomes "09.07".
QString CellMedia::photoName(const QDateTime& local) {
  const QDate d = local.date();
  const QTime t = local.time();
  return QStringLiteral("Photo ") + QString::number(d.year()) + u'-' + ascii::twoDigits(d.month()) + u'-' +
         ascii::twoDigits(d.day()) + u' ' + ascii::twoDigits(t.hour()) + u'.' + ascii::twoDigits(t.minute()) +
         QStringLiteral(".jpg");
}

// Just the last extension is cut: "song.final.mp3" gives "song.final". A name such as ".mp3"
// leaves nothing and becomes "Audio".
QString CellMedia::audioTitle(const QString& fileName) {
  static const QRegularExpression extension(QStringLiteral("\\.[A-Za-z0-9]+$"));
  QString title = fileName;
  title.remove(extension);
  title = title.trimmed();
  return title.isEmpty() ? QStringLiteral("Audio") : title;
}

// Parsed from the row's field on each call; an unknown task gives an empty list.
QList<MediaEntry> CellMedia::of(const QString& taskId, const QString& key) const {
  const TaskRow* row = model_.rows().byId(taskId);
  return row ? TaskCellMedia::parse(row->fields.value(key)).entries : QList<MediaEntry>();
}

// The entry is captured by value and put in front of whatever text the rewrite step passes in, not
// of the list the caller last saw. View-only lists are not checked here; addAttachment,
// insertAudio and addDocLink do that before they call it.
QCoro::Task<> CellMedia::insert(QString taskId, QString key, MediaEntry entry) {
  auto rewriting =
      steps_.rewrite(taskId, key, [entry](const QString& stored) { return withEntryAtFront(stored, entry); });
  co_await rewriting;
}

QCoro::Task<> CellMedia::remove(QString taskId, QString key, QString id) {
  if (model_.viewOnly()) co_return;
  // The player is closed first, so that it does not go on playing an entry that is being taken
  // out.
  if (playback_.plays(taskId, key, id)) playback_.close();
  auto rewriting = steps_.rewrite(taskId, key, [id](const QString& stored) { return withoutId(stored, id); });
  co_await rewriting;
}

// Picks a file or takes a photo, stores its bytes and puts an attachment into the cell. The list
// can close during any of the waits, so model_.open() is asked again after them before the work
// goes on.
QCoro::Task<> CellMedia::addAttachment(TaskRow row, QString key, bool camera) {
  // Held in the coroutine's frame until it ends, so the owner of this object outlives every
  // suspension. It does not keep the list open, which is why model_.open() is checked as well.
  const auto keep = steps_.keep();
  if (model_.viewOnly()) co_return;
  auto picking =
      camera ? audio_tools_io::capturePhoto() : audio_tools_io::pickDeviceFile(QStringLiteral("*/*"));
  const std::optional<audio_tools_io::DeviceFile> picked = co_await picking;
  if (!picked || !model_.open()) co_return;
  // A picked audio file becomes a recording entry instead of an attachment, with its own checks in
  // insertAudio.
  if (!camera && task_media::isAudioMime(picked->mime)) {
    co_await insertAudio(row, key, *picked);
    co_return;
  }
  const qint64 size = picked->bytes.size();
  if (size > attachments_window::kMaxAttachmentBytes) {
    notice(attachments_window::kTooLarge);
    co_return;
  }
  // A camera photo is always new; a picked file may already be stored for this list.
  std::optional<QString> id;
  if (!camera) {
    // When the same bytes are already stored, their id is used again and nothing is stored or
    // uploaded twice.
    id = co_await sameStoredFile(picked->bytes);
    if (!model_.open()) co_return;
    const QList<MediaEntry> entries = of(row.id, key);
    // The refusal covers this one cell. The same file in another cell or task is attached here
    // under the shared id.
    const bool here = id && std::ranges::any_of(entries, [&](const MediaEntry& entry) {
                        const auto* att = std::get_if<TaskAtt>(&entry);
                        return att && att->id == *id;
                      });
    if (here) {
      notice(QStringLiteral("That file is already attached to this task."));
      co_return;
    }
  }
  if (!id) {
    id = QStringLiteral("att-") + repo::newId();
    // The upload is given just the id, so the bytes have to be in the media store first. It is
    // launched, not awaited, and the entry appears without waiting for the network.
    co_await MediaStore::put(*id, picked->bytes);
    uncaught::launch(Repo::uploadMedia(*id, model_.docId()));
    if (!model_.open()) co_return;
  }
  TaskAtt att;
  att.id = *id;
  att.name =
      camera ? photoName(QDateTime::fromMSecsSinceEpoch(qint64(repo::nowMs()))) : picked->name.trimmed();
  // A picked name made of blanks is empty after trimming, and the entry still needs something to
  // show.
  if (att.name.isEmpty()) att.name = QStringLiteral("File");
  att.mime = picked->mime;
  att.len = size;
  co_await insert(row.id, key, att);
}

// Size comes first as the cheap check, then the content. Both refusals end with a notice before
// anything is stored.
QCoro::Task<> CellMedia::insertAudio(TaskRow row, QString key, audio_tools_io::DeviceFile picked) {
  const auto keep = steps_.keep();
  if (model_.viewOnly() || !model_.open()) co_return;
  if (picked.bytes.size() > attachments_window::kMaxAttachmentBytes) {
    notice(attachments_window::kTooLarge);
    co_return;
  }
  auto checking = audio_tools_io::audioFileRefusal(picked.bytes);
  const std::optional<QString> refusal = co_await checking;
  if (!model_.open()) co_return;
  if (refusal) {
    notice(*refusal);
    co_return;
  }
  SketchRecording recording;
  recording.id = QStringLiteral("rec-") + repo::newId();
  // Stored before the upload starts, as in addAttachment, and under the id that the entry will
  // carry.
  co_await MediaStore::put(recording.id, picked.bytes);
  uncaught::launch(Repo::uploadMedia(recording.id, model_.docId()));
  const double seconds = co_await audio_tools_io::probeAudioDuration(picked.bytes, picked.mime);
  if (!model_.open()) co_return;
  recording.title = audioTitle(picked.name);
  recording.at = qint64(repo::nowMs());
  // The probe gives seconds and the entry holds whole milliseconds: 2.5 s becomes 2500.
  recording.dur = std::llround(seconds * 1000);
  recording.mime = picked.mime;
  recording.len = picked.bytes.size();
  co_await insert(row.id, key, recordingEntry(recording));
}

// Finds an attachment of this list with exactly these bytes. Length is compared first, so that
// just files of equal size are read from the media store.
QCoro::Task<std::optional<QString>> CellMedia::sameStoredFile(QByteArray bytes) {
  const auto keep = steps_.keep();
  QSet<QString> tried;
  QStringList candidates;
  // The candidates are gathered before the first wait, because the rows may change while this is
  // suspended and the loop holds references into them.
  for (const TaskRow& row : model_.rows().all()) {
    for (const QString& value : row.fields) {
      // Encoded media begins with a bracket, so other field values are skipped without parsing
      // them.
      if (!value.startsWith(u'[')) continue;
      for (const TaskAtt& att : TaskCellMedia::parse(value).files()) {
        // An id can occur in several cells; `tried` has it read from the store once.
        if (att.media || att.len != bytes.size() || tried.contains(att.id)) continue;
        tried.insert(att.id);
        candidates.push_back(att.id);
      }
    }
  }
  for (const QString& id : candidates) {
    const std::optional<QByteArray> stored = co_await MediaStore::get(id);
    // A file the media store does not have is passed over, and the first full match ends the
    // search.
    if (stored && *stored == bytes) co_return id;
  }
  co_return std::nullopt;
}

// Does nothing when the view offers no picker. A cancelled pick, or a list closed meanwhile,
// leaves the cell as it was.
QCoro::Task<> CellMedia::addDocLink(TaskRow row, QString key) {
  const auto keep = steps_.keep();
  if (model_.viewOnly() || !view_.pickDocLink) co_return;
  const std::optional<DocLink> link = co_await view_.pickDocLink();
  if (!link || !model_.open()) co_return;
  co_await insert(row.id, key, *link);
}

// Links are left out, since their entries have no name to set here. The entry is found again by id
// in the stored text, so a rename does not undo what else changed in it; if it is gone, nothing is
// written.
QCoro::Task<> CellMedia::rename(QString taskId, QString key, MediaEntry entry, QString name) {
  const auto keep = steps_.keep();
  if (std::holds_alternative<DocLink>(entry)) co_return;
  const QString id = TaskCellMedia::idOf(entry);
  auto rewriting = steps_.rewrite(taskId, key, [id, name](const QString& stored) {
    const TaskCellMedia before = TaskCellMedia::parse(stored);
    TaskCellMedia media = before;
    for (MediaEntry& each : media.entries) {
      if (TaskCellMedia::idOf(each) != id) continue;
      if (auto* att = std::get_if<TaskAtt>(&each)) att->name = name;
      // Setting the one member in the recording's map leaves its other members as they are.
      if (auto* recording = std::get_if<MediaRecording>(&each))
        stored_json::setMember(recording->map, QStringLiteral("title"), stored_json::Value(name));
    }
    return changedOr(stored, before, media);
  });
  co_await rewriting;
}

// The shared question before any removal. View-only is checked before asking and once more in
// remove(), because it may change while the dialog is open.
QCoro::Task<> CellMedia::confirmRemoval(TaskRow row, QString key, QString id, QString title, QString text,
                                        QString action) {
  const auto keep = steps_.keep();
  if (model_.viewOnly() || !view_.confirmWith) co_return;
  const bool confirmed = co_await view_.confirmWith(title, text, action);
  if (!confirmed || !model_.open()) co_return;
  co_await remove(row.id, key, id);
}

QCoro::Task<> CellMedia::removeAttachment(TaskRow row, QString key, TaskAtt att, bool confirmed) {
  const auto keep = steps_.keep();
  // With `confirmed` set, the question has been answered already and is not asked again.
  if (confirmed) {
    co_await remove(row.id, key, att.id);
    co_return;
  }
  co_await confirmRemoval(row, key, att.id, QStringLiteral("Remove \"") + att.name + QStringLiteral("\"?"),
                          QStringLiteral("The attachment will be removed from this task."),
                          QStringLiteral("Remove"));
}

QCoro::Task<> CellMedia::deleteAudio(TaskRow row, QString key, MediaRecording recording) {
  const auto keep = steps_.keep();
  co_await confirmRemoval(
      row, key, recording.id(), QStringLiteral("Delete \"") + recording.title() + QStringLiteral("\"?"),
      QStringLiteral("The audio will be removed from this task."), QStringLiteral("Delete"));
}

// A link is removed by the id of the document it leads to; the title serves just the question.
QCoro::Task<> CellMedia::removeDocLink(TaskRow row, QString key, DocLink link) {
  const auto keep = steps_.keep();
  const QString name = attachments_window::shownLabel(attachments_window::linkTitle(link));
  co_await confirmRemoval(row, key, link.docId, QStringLiteral("Remove \"") + name + QStringLiteral("\"?"),
                          QStringLiteral("The link will be removed from this task."),
                          QStringLiteral("Remove"));
}

// The order is applied to the stored list at the time of the rewrite. An entry added since the
// drag began has no key in `order` and lands at the end instead of being lost.
QCoro::Task<> CellMedia::reorder(QString taskId, QString key, QStringList order) {
  const auto keep = steps_.keep();
  auto rewriting = steps_.rewrite(taskId, key, [order](const QString& stored) {
    const TaskCellMedia before = TaskCellMedia::parse(stored);
    TaskCellMedia media = before;
    media.entries = orderedByKeys(media.entries, order);
    return changedOr(stored, before, media);
  });
  co_await rewriting;
}

// True just for the cell the running recording belongs to; both task and column have to match.
bool CellMedia::recordingInto(const QString& taskId, const QString& key) {
  const std::optional<ActiveRecording>& running = RecordingCenter::state.value();
  return running && running->taskId == taskId && running->colKey == key;
}

QCoro::Task<> CellMedia::startRecording(TaskRow row, QString key) {
  const auto keep = steps_.keep();
  if (model_.viewOnly()) co_return;
  // Typed text is written now, before the wait for the recorder, instead of being left to its
  // timer.
  cells_.flush();
  const std::optional<QString> refused =
      co_await RecordingCenter::start(model_.docId(), QStringLiteral("task"), row.id, key);
  if (!model_.open()) co_return;
  if (refused) notice(*refused);
  // Also runs after a refusal, so the rows show the state the recording centre really has.
  redrawRecordingRows();
}

QCoro::Task<> CellMedia::stopRecording() {
  const auto keep = steps_.keep();
  // A second stop while the first is still waiting returns at once. The flag is cleared on both
  // ways out, so a stop that failed can be tried again.
  if (stopping_) co_return;
  stopping_ = true;
  std::optional<SketchRecording> saved;
  try {
    saved = co_await RecordingCenter::stop();
  } catch (...) {
    stopping_ = false;
    if (model_.open()) redrawRecordingRows();
    throw;
  }
  stopping_ = false;
  if (!model_.open()) co_return;
  redrawRecordingRows();
  // A notice from the recording centre takes precedence over the plain message about a saved or
  // empty recording.
  if (const std::optional<QString>& said = RecordingCenter::lastStopNotice())
    notice(*said);
  else
    notice(saved ? QStringLiteral("Recording saved") : QStringLiteral("Recording was empty"));
}

// Once no recording runs any more, the list is loaded again to pick up what was stored. While one
// runs, or before the first load, the rows are just redrawn.
void CellMedia::onRecordingState() {
  if (!model_.open()) return;
  if (!RecordingCenter::active() && steps_.loaded()) {
    // The lambda captures nothing on purpose: its captures would live in a temporary that is gone
    // after this statement, while its parameters are copied into the coroutine's frame.
    uncaught::launch([](CellMedia* self, [[maybe_unused]] std::shared_ptr<const void> keep) -> QCoro::Task<> {
      // Flushed before the reload, because a load drops controllers whose text differs from the
      // stored one, apart from the cell being typed in.
      self->cells_.flush();
      if (self->model_.open()) co_await self->steps_.reload();
    }(this, steps_.keep()));
  }
  redrawRecordingRows();
}

void CellMedia::redrawRecordingRows() {
  const std::optional<ActiveRecording>& running = RecordingCenter::state.value();
  const std::optional<QString> now = running ? running->taskId : std::nullopt;
  QSet<QString> rows;
  // The exchange yields the row marked last time, so both the old and the new one are redrawn:
  // going from t1 to t2 restyles both, and a stop restyles t1 alone.
  for (const std::optional<QString>& id : {std::exchange(recordingRow_, now), now})
    if (id) rows.insert(*id);
  if (!rows.isEmpty()) model_.rows().restyled(rows);
}

// Opens the sketchpad already tied to the PDF if it is still usable. Otherwise it makes one, opens
// it, and keeps it just when it was changed; then its id is written into the attachment, so that
// the next call finds it.
QCoro::Task<> CellMedia::editPdfInSketchpad(TaskRow row, QString key, TaskAtt att, QByteArray bytes) {
  const auto keep = steps_.keep();
  const auto fileWithId = [&att](const QString& stored) -> std::optional<TaskAtt> {
    for (const TaskAtt& file : TaskCellMedia::parse(stored).files())
      if (file.id == att.id) return file;
    return std::nullopt;
  };
  // `row` and `att` are copies from when the step began, so the cell is read again from the store.
  // The copy's `sk` counts just when the file is no longer in the cell.
  const QString stored = (co_await model_.store().taskField(model_.docId(), row.id, key)).value_or(QString());
  const std::optional<TaskAtt> fresh = fileWithId(stored);
  const std::optional<QString> existing = fresh ? fresh->sk : att.sk;
  if (existing && !existing->isEmpty()) {
    const std::optional<QString> kind = co_await Repo::docKind(*existing);
    // An id that leads to another kind of document or to the trash is ignored, and a new sketchpad
    // is made.
    const bool usable = kind == doc_kinds::kSketchpad && !co_await Repo::isTrashed(*existing);
    if (usable) {
      if (model_.open() && view_.openTile) co_await view_.openTile(*existing);
      co_return;
    }
  }
  QString name = att.name;
  // A dot in first place is no extension: "plan.v2.pdf" becomes "plan.v2", but ".pdf" keeps its
  // name.
  if (const qsizetype dot = name.lastIndexOf(u'.'); dot > 0) name.truncate(dot);
  std::optional<QString> folder = Repo::parentFolderOf(model_.docId());
  // A view-only folder cannot take the new sketchpad; with no folder it goes to Home, as the last
  // notice says.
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
    failure = std::current_exception();
  }
  // Covers both a create that threw and one that returned no id; in the second case there is no
  // exception and `failure` is null.
  if (id.isEmpty()) {
    qDebug().noquote() << QStringLiteral("PDF → sketchpad failed: ") + error;
    if (model_.open())
      notice(pdf_js_io::withReason(QStringLiteral("Could not open that PDF in a sketchpad"), failure));
    co_return;
  }
  // Taken before the sketchpad is shown, as the mark to compare with afterwards. Taken later, it
  // would already contain the user's changes and the sketchpad would look untouched.
  const QString before = co_await maker.fingerprint(id);
  if (!model_.open()) {
    co_await maker.discard(id);
    co_return;
  }
  if (view_.openTile) co_await view_.openTile(id);
  // Nothing was drawn, so the sketchpad is discarded and the attachment gets no id. Looking at a
  // PDF leaves no document behind.
  if (co_await maker.fingerprint(id) == before) {
    co_await maker.discard(id);
    co_return;
  }
  co_await maker.keep(id);
  if (!model_.viewOnly()) {
    // Read once more, since the cell may have changed while the sketchpad was open; writing the
    // earlier text back would undo that.
    const QString now = (co_await model_.store().taskField(model_.docId(), row.id, key)).value_or(QString());
    TaskCellMedia media = TaskCellMedia::parse(now);
    for (MediaEntry& entry : media.entries) {
      if (auto* file = std::get_if<TaskAtt>(&entry); file && file->id == att.id) file->sk = id;
    }
    const QString written = TaskCellMedia::encode(media);
    if (written != now) {
      co_await model_.store().taskSetField(model_.docId(), row.id, key, written);
      if (model_.open()) co_await steps_.reload();
    }
  }
  if (model_.open())
    notice(QStringLiteral("Sketchpad saved to ") +
           (folder ? u'"' + Repo::docTitleOf(*folder) + u'"' : QStringLiteral("Home")));
}

// The player may hold this function longer than the list lives, so it carries a weak pointer: it
// neither keeps the list alive nor uses it once it is gone.
CellPlayback::Persist CellMedia::persistFor(CellPlayback::Tag tag) {
  const std::weak_ptr<const void> list = steps_.keep();
  return [this, list, tag](SketchRecording recording) { return persistPlayed(this, list, tag, recording); };
}

QCoro::Task<> CellMedia::persistPlayed(CellMedia* media, std::weak_ptr<const void> list,
                                       CellPlayback::Tag tag, SketchRecording recording) {
  // `media` may be touched just after the lock succeeds. The strong pointer then stays in the
  // frame until the rewrite is done.
  const std::shared_ptr<const void> keep = list.lock();
  if (!keep) co_return;
  auto rewriting = media->steps_.rewrite(tag.taskId, tag.colKey, [tag, recording](const QString& stored) {
    return withPlayedAudio(stored, tag, recording);
  });
  co_await rewriting;
}
