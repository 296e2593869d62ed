// The list's side of a cell's inline playback: what the player bar changes
// is written back into the entry it came from.
#include <QtCore/QSet>

#include "screens/tasklist/tasklist_screen.h"

namespace {

using CellPlayTag = TaskListScreenState::CellPlayTag;

// The members a recording writes itself; others in a stored entry came from elsewhere and stay.
bool isRecordingMember(const QString& name) {
  // Has to match what SketchRecording::toJson writes: a member missing here would be copied from
  // the old entry and stand twice in the new one.
  static const QSet<QString> names{"id",  "title", "at",   "dur",  "mime",
                                   "len", "line",  "segs", "orig", "media"};
  return names.contains(name);
}

// The recording's own members come first, then the foreign ones of the old entry. An old "segs"
// that the recording no longer writes is dropped, while an unknown member stays.
MediaRecording storedAs(const MediaRecording& old, const SketchRecording& recording) {
  const std::optional<stored_json::Value> parsed = stored_json::parse(recording.toJson());
  MediaRecording out;
  if (parsed && parsed->asObject()) out.map = *parsed->asObject();
  for (const stored_json::Member& member : old.map)
    if (!isRecordingMember(member.first)) out.map.push_back(member);
  return out;
}

// Without a fileId the audio is a recording entry, found by its id and replaced. With one it is an
// attached file, which keeps its id and takes over name, type, length and media.
QString withPlayedAudio(const QString& stored, const CellPlayTag& tag, const SketchRecording& recording) {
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
  // Equal encodings return the stored text itself, the sign that nothing changed.
  return after == before ? stored : after;
}

// A free coroutine with parameters by value, so its frame owns the tag and recording even if the
// function that started it is gone.
QCoro::Task<> persistPlayed(std::weak_ptr<TaskListScreenState> weak, CellPlayTag tag,
                            SketchRecording recording) {
  const std::shared_ptr<TaskListScreenState> state = weak.lock();
  if (!state) co_return;
  auto rewriting = state->_rewriteCell(tag.taskId, tag.colKey, [tag, recording](const QString& stored) {
    return withPlayedAudio(stored, tag, recording);
  });
  co_await rewriting;
}

}  // namespace

CellPlayback::Host TaskListScreenState::playbackHost() {
  CellPlayback::Host host;
  host.shown = [this] { return _mounted; };
  host.persistFor = [this](CellPlayTag tag) { return _cellAudioPersist(std::move(tag)); };
  host.notice = [this](QString text) {
    notice(
        TaskNotice{.text = text, .actionLabel = {}, .action = {}, .durationMs = 0, .aboveBottomBar = false});
  };
  host.changed = [this] { model_.rebuild(); };
  host.retire = [this](std::unique_ptr<AudioPlayerController> player) {
    // The view takes a player leaving the player bar, which may still read it.
    if (view_.retirePlayer) {
      view_.retirePlayer(std::move(player));
      return;
    }
    player->dispose();
  };
  return host;
}

// The tag is bound here, so a late change still goes to the cell the playback came from. Once the
// state is gone, nothing is written.
TaskListScreenState::CellPersist TaskListScreenState::_cellAudioPersist(CellPlayTag tag) {
  const std::weak_ptr<TaskListScreenState> weak = weak_from_this();
  return [weak, tag](SketchRecording recording) { return persistPlayed(weak, tag, recording); };
}
