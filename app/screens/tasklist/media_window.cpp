/*
 * Turns the media stored in one task's cell into the configuration of the attachments window and
 * carries out what the user does there. config() builds a snapshot from entries(), which parses
 * the row's field and lays a pending order over it. The remove, rename and add callbacks capture
 * copies of the parts, the key and the task, so they do not need this object, while the open and
 * reorder callbacks capture `this` and must not run after it is gone. A reorder shows at once
 * through pending_ and `changes`, and writeOrder drops the pending order when the write is done.
 */
#include "screens/tasklist/media_window.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "base/uncaught.h"
#include "screens/panes/attachments/attachment_controls.h"
#include "screens/panes/attachments/attachment_entries.h"
#include "screens/panes/players/recording_badge.h"
#include "screens/panes/players/recording_controls.h"
#include "screens/panes/players/sketch_audio.h"
#include "screens/panes/players/sketch_audio_views.h"
#include "ui/theme.h"

namespace {

const QColor kRed(0xE5, 0x53, 0x4B);

}  // namespace

namespace media_window {

QString metaOf(const MediaEntry& entry) {
  if (const auto* link = std::get_if<DocLink>(&entry))
    return attachments_window::linkSubtitle(attachments_window::linkKind(*link));
  if (const auto* att = std::get_if<TaskAtt>(&entry)) return attachments_window::fileSubtitle(*att);
  // The length is stored in milliseconds and formatClock is given seconds: 65000 becomes 65, shown
  // as 1:05. A missing length reads as 0 and leaves the clock out.
  const double dur =
      stored_json::numberOr(stored_json::memberOf(std::get<MediaRecording>(entry).map, u"dur"), 0);
  if (dur < 1) return QStringLiteral("Voice recording");
  return QStringLiteral("Voice recording · ") + sketch_audio::formatClock(dur / 1000);
}

}  // namespace media_window

MediaWindow::MediaWindow(Parts parts, TaskRow row, QString key, MediaWindowHost host)
    : parts_(std::move(parts)), row_(std::move(row)), key_(std::move(key)), host_(std::move(host)) {}

// The flag is shared with each running writeOrder, which holds its own pointer to it and can still
// read it after the window is destroyed.
MediaWindow::~MediaWindow() { *alive_ = false; }

// Looks the row up on each call, so a reload is seen, and falls back to the copy taken at
// construction when the list no longer has the task. The result refers into the model or to row_,
// so use it at once rather than keep it.
const TaskRow& MediaWindow::task() const {
  const TaskRow* now = parts_.model.rows().byId(row_.id);
  return now ? *now : row_;
}

QList<MediaEntry> MediaWindow::entries() const {
  const QList<MediaEntry> stored = TaskCellMedia::parse(task().fields.value(key_)).entries;
  return pending_ ? CellMedia::orderedByKeys(stored, *pending_) : stored;
}

AttachmentsWindowConfig MediaWindow::config() {
  const bool editable = !host_.viewOnly;
  AttachmentsWindowConfig config;
  QString subtitle = task().fields.value(QStringLiteral("title"));
  // A title may span lines; it is flattened to one, and a blank one leaves the config's own
  // default title.
  subtitle.replace(u'\n', u' ');
  subtitle = subtitle.trimmed();
  if (!subtitle.isEmpty()) config.title = subtitle;
  for (const MediaEntry& entry : entries()) config.items.append(itemFor(entry, editable));
  if (editable) {
    config.adds = adds();
    config.onReorder = [this](int from, int to) { reorder(from, to); };
  }
  // The host's callbacks are optional, so each is tested before it is called. The controls are
  // fetched once, here, and every card the factory makes shares them.
  if (host_.recording && host_.recording() && host_.recordingControls) {
    config.liveCard = [controls = host_.recordingControls()] { return new LiveRecordingCard(controls); };
  }
  config.onClose = host_.close;
  config.emptyHint = QStringLiteral("Add a file, a recording or a tile below.");
  return config;
}

AttachmentItem MediaWindow::itemFor(const MediaEntry& entry, bool editable) {
  // Copies for the callbacks below: Parts holds references, and its `alive` member keeps what they
  // refer to while a callback still holds the copy.
  const Parts state = parts_;
  const TaskRow row = row_;
  const QString key = key_;
  std::function<void()> remove;
  std::function<void(const QString&)> rename;
  if (editable) {
    remove = [state, row, key, entry] {
      if (const auto* att = std::get_if<TaskAtt>(&entry))
        uncaught::launch(state.media.removeAttachment(row, key, *att));
      else if (const auto* link = std::get_if<DocLink>(&entry))
        uncaught::launch(state.media.removeDocLink(row, key, *link));
      else
        uncaught::launch(state.media.deleteAudio(row, key, std::get<MediaRecording>(entry)));
    };
    // Links get no rename; the empty function is what the item then receives.
    if (!std::holds_alternative<DocLink>(entry)) {
      rename = [state, row, key, entry](const QString& name) {
        uncaught::launch(state.media.rename(row.id, key, entry, name));
      };
    }
  }
  // The shared builder fills the item first; the key, title, subtitle and, for some kinds, the
  // leading badge are then replaced with this cell's own.
  AttachmentItem item =
      attachments_window::attachmentEntryItem(entry, {}, remove, rename, [this, entry] { open(entry); });
  // The same key that reorder() collects, so items and stored order speak of the same entries.
  item.key = CellMedia::key(entry);
  item.title = std::holds_alternative<DocLink>(entry)
                   ? attachments_window::shownLabel(attachments_window::linkTitle(std::get<DocLink>(entry)))
                   : TaskCellMedia::titleOf(entry);
  item.subtitle = media_window::metaOf(entry);
  item.onRename = rename;
  const auto* att = std::get_if<TaskAtt>(&entry);
  if (!att) {
    if (!std::holds_alternative<DocLink>(entry))
      item.leading = [] { return new RecordingBadge(AudioIcon::equalizer); };
  } else if (!task_media::isPdfMime(att->mime) && task_media::isAudioMime(att->mime)) {
    item.leading = [] { return new RecordingBadge(std::nullopt); };
  } else if (task_media::isPdfMime(att->mime)) {
    item.leading = [] { return new AttachmentBadge(icons::pdf, kRed); };
  }
  return item;
}

QList<AttachmentAdd> MediaWindow::adds() {
  const Parts state = parts_;
  const QString key = key_;
  const QString id = row_.id;
  // The add works on the task as it stands when the button is pressed.
  const auto current = [state, id, fallback = row_] {
    const TaskRow* now = state.model.rows().byId(id);
    return now ? *now : fallback;
  };
  AttachmentAdd file;
  file.icon = icons::attach;
  file.label = QStringLiteral("File");
  file.tooltip = QStringLiteral("Attach any file from this device");
  file.onTap = [state, key, current] { uncaught::launch(state.media.addAttachment(current(), key)); };
  AttachmentAdd camera;
  camera.icon = icons::image;
  camera.label = QStringLiteral("Camera");
  camera.tooltip = QStringLiteral("Take a photo and attach it");
  camera.onTap = [state, key, current] { uncaught::launch(state.media.addAttachment(current(), key, true)); };
  AttachmentAdd record;
  record.icon = icons::history;
  record.label = QStringLiteral("Record");
  record.tooltip = QStringLiteral("Record audio");
  record.color = kRed;
  record.onTap = host_.record;
  AttachmentAdd tile;
  tile.icon = icons::note;
  tile.label = QStringLiteral("Tile");
  tile.tooltip = QStringLiteral("Link a tile");
  tile.onTap = [state, key, current] { uncaught::launch(state.media.addDocLink(current(), key)); };
  QList<AttachmentAdd> out{file, camera};
  // Without a record callback the button is left out, and the tile button follows the camera
  // directly.
  if (host_.record) out.append(record);
  out.append(tile);
  return out;
}

// Both positions count in the order now shown, a pending one included. With A, B, C, moving 0 to 2
// gives B, C, A. Equal or out-of-range positions change nothing.
void MediaWindow::reorder(int from, int to) {
  if (from == to) return;
  QStringList keys;
  for (const MediaEntry& entry : entries()) keys.append(CellMedia::key(entry));
  if (from < 0 || from >= keys.size() || to < 0 || to >= keys.size()) return;
  keys.move(from, to);
  // Set before `changes` moves, so whoever reacts to it already reads the new order from
  // entries().
  pending_ = keys;
  changes.set(changes.value() + 1);
  uncaught::launch(writeOrder(keys));
}

// Takes the order by value and copies the parts and the flag before suspending, since the window
// may be destroyed during the write. Members may be touched afterwards only behind the *alive
// test. The comparison covers a second reorder made meanwhile: when the first write ends, pending_
// holds the newer order and stays until that one's own write ends.
QCoro::Task<> MediaWindow::writeOrder(QStringList order) {
  const Parts state = parts_;
  const std::shared_ptr<bool> alive = alive_;
  co_await state.media.reorder(row_.id, key_, order);
  if (*alive && pending_ == order) pending_.reset();
}

void MediaWindow::open(const MediaEntry& entry) {
  QWidget* context = host_.context;
  // The context is a QPointer and turns null when the screen is destroyed; then nothing opens.
  if (!context) return;
  if (const auto* link = std::get_if<DocLink>(&entry)) {
    uncaught::launch(attachments_window::openTileLink(context, *link));
    return;
  }
  const auto* att = std::get_if<TaskAtt>(&entry);
  // Recordings have no TaskAtt and fall through with audio files to the inline player.
  if (att && !task_media::isAudioMime(att->mime)) {
    openFile(*att);
    return;
  }
  // Audio plays inline under the table, once the window is closed.
  auto playable = CellPlayback::playableOf(entry, row_.id, key_);
  // The parts are copied and the playable is worked out before close(), which may end this
  // window's life; no member is used after it. An entry that cannot be played still closes the
  // window.
  const Parts state = parts_;
  if (host_.close) host_.close();
  if (!playable) return;
  uncaught::launch(state.playback.open(std::move(playable->first), std::move(playable->second)));
}

void MediaWindow::openFile(const TaskAtt& att) {
  // The pager pages through the cell's other files as the screen last loaded them.
  QList<MediaEntry> files;
  for (const MediaEntry& one : parts_.media.of(row_.id, key_)) {
    const auto* file = std::get_if<TaskAtt>(&one);
    if (file && !task_media::isAudioMime(file->mime)) files.append(one);
  }
  // The opened file may be absent from the loaded list; it is then put first, so the pager has it
  // to show. The std::get cannot fail, because the loop above admits only TaskAtt entries.
  if (!std::ranges::any_of(files, [&](const MediaEntry& one) { return std::get<TaskAtt>(one).id == att.id; }))
    files.prepend(att);
  std::function<QCoro::Task<>(TaskAtt)> onDelete;
  std::function<QCoro::Task<>(TaskAtt, QString)> onRename;
  if (!host_.viewOnly) {
    // Unlike the item callbacks, these return the task instead of launching it, so the pager can
    // wait for the change. In a view-only list both stay empty.
    onDelete = [state = parts_, row = row_, key = key_](TaskAtt entry) {
      return state.media.removeAttachment(row, key, entry, true);
    };
    onRename = [state = parts_, row = row_, key = key_](TaskAtt entry, QString name) {
      return state.media.rename(row.id, key, entry, name);
    };
  }
  std::function<void(TaskAtt, QByteArray)> onEditPdf = [state = parts_, row = row_, key = key_](
                                                           TaskAtt entry, QByteArray bytes) {
    uncaught::launch(state.media.editPdfInSketchpad(row, key, entry, bytes));
  };
  attachments_window::openDocAttEntry(host_.context, att, files, parts_.docId, onDelete, onRename, onEditPdf);
}
