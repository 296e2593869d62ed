// Playing a cell's recording or audio file inline under the table: one
// player at a time, the newest request winning; what the player bar changes
// is written back into the entry it came from; a player still playing when
// the screen goes plays on in the background and comes back with the list.
#include <QtCore/QSet>

#include "audio/playback_center.h"
#include "base/uncaught.h"
#include "screens/panes/sketch_audio.h"
#include "screens/tasklist/tasklist_screen.h"

namespace {

using CellPlayTag = TaskListScreenState::CellPlayTag;

// The members a recording writes itself; others in a stored entry came from elsewhere and stay.
bool isRecordingMember(const QString& name) {
  static const QSet<QString> names{"id",  "title", "at",   "dur",  "mime",
                                   "len", "line",  "segs", "orig", "media"};
  return names.contains(name);
}

MediaRecording storedAs(const MediaRecording& old, const SketchRecording& recording) {
  const std::optional<stored_json::Value> parsed = stored_json::parse(recording.toJson());
  MediaRecording out;
  if (parsed && parsed->asObject()) out.map = *parsed->asObject();
  for (const stored_json::Member& member : old.map)
    if (!isRecordingMember(member.first)) out.map.push_back(member);
  return out;
}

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
  return after == before ? stored : after;
}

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

std::optional<std::pair<SketchRecording, CellPlayTag>> TaskListScreenState::_playableOf(
    const MediaEntry& entry, const QString& taskId, const QString& key) {
  if (const auto* stored = std::get_if<MediaRecording>(&entry)) {
    const std::optional<SketchRecording> recording =
        SketchRecording::fromMap(stored_json::Value(stored->map)).recording;
    if (!recording) return std::nullopt;
    return std::pair{*recording, CellPlayTag{.fileId = std::nullopt, .colKey = key, .taskId = taskId}};
  }
  const auto* file = std::get_if<TaskAtt>(&entry);
  if (!file || !task_media::isAudioMime(file->mime)) return std::nullopt;
  SketchRecording recording;
  recording.id = file->id;
  recording.title = file->name;
  recording.at = 0;
  recording.dur = 0;
  recording.mime = file->mime;
  recording.len = file->len;
  recording.media = file->media;
  return std::pair{recording, CellPlayTag{.fileId = file->id, .colKey = key, .taskId = taskId}};
}

void TaskListScreenState::retirePlayer(std::unique_ptr<AudioPlayerController> player) {
  if (!player) return;
  if (view_.retirePlayer) {
    view_.retirePlayer(std::move(player));
    return;
  }
  player->dispose();
}

QCoro::Task<> TaskListScreenState::_openCellPlayback(SketchRecording recording, CellPlayTag tag) {
  const auto keep = shared_from_this();
  const int request = ++_playGen;
  PlaybackCenter::stop();
  if (_cellPlayer) {
    retirePlayer(std::move(_cellPlayer));
    rebuild();
  }
  const std::weak_ptr<TaskListScreenState> weak = keep;
  std::function<void(const QString&)> message = [weak](const QString& text) {
    const std::shared_ptr<TaskListScreenState> state = weak.lock();
    if (state && state->_mounted)
      state->notice(TaskNotice{
          .text = text, .actionLabel = {}, .action = {}, .durationMs = 0, .aboveBottomBar = false});
  };
  auto loading = sketch_audio::loadRecordingPlayer(recording, docId_, message, false);
  std::unique_ptr<AudioPlayerController> player = co_await loading;
  if (!player) co_return;
  if (!_mounted || _playGen != request) {
    player->dispose();
    co_return;
  }
  _cellPlaying = recording;
  _cellPlayer = std::move(player);
  _cellPlayTag = tag;
  _cellPlayPersist = _cellAudioPersist(tag);
  rebuild();
  _cellPlayer->play();
}

void TaskListScreenState::_closePlayback() {
  ++_playGen;
  std::unique_ptr<AudioPlayerController> player = std::move(_cellPlayer);
  _cellPlaying.reset();
  _cellPlayTag.reset();
  _cellPlayPersist = {};
  retirePlayer(std::move(player));
  rebuild();
}

TaskListScreenState::CellPersist TaskListScreenState::_cellAudioPersist(CellPlayTag tag) {
  const std::weak_ptr<TaskListScreenState> weak = weak_from_this();
  return [weak, tag](SketchRecording recording) { return persistPlayed(weak, tag, recording); };
}

QCoro::Task<> TaskListScreenState::_onCellAudioChanged(SketchRecording recording, bool replaced) {
  const auto keep = shared_from_this();
  if (!_cellPlayTag || !_cellPlayPersist) co_return;
  const CellPlayTag tag = *_cellPlayTag;
  const CellPersist persist = _cellPlayPersist;
  // A player handed over later carries the recording as it is now.
  _cellPlaying = recording;
  auto storing = persist(recording);
  co_await storing;
  if (replaced && _mounted) co_await _openCellPlayback(recording, tag);
}

void TaskListScreenState::_handOverPlayback() {
  ++_playGen;
  std::unique_ptr<AudioPlayerController> player = std::move(_cellPlayer);
  const std::optional<SketchRecording> recording = std::exchange(_cellPlaying, std::nullopt);
  const std::optional<CellPlayTag> tag = std::exchange(_cellPlayTag, std::nullopt);
  _cellPlayPersist = {};
  if (!player) return;
  if (recording && tag) {
    PlaybackCenter::AdoptOptions options{.taskId = tag->taskId, .tag = *tag};
    if (PlaybackCenter::adopt(docId_, *recording, player, std::move(options))) return;
  }
  player->dispose();
}

void TaskListScreenState::_reclaimPlayback() {
  std::optional<BackgroundPlayback> back = PlaybackCenter::reclaim(docId_);
  if (!back || !back->player) return;
  const SketchRecording* recording = sketch_audio::recordingOf(*back);
  const CellPlayTag* tag = std::any_cast<CellPlayTag>(&back->tag);
  if (!recording || !tag || _cellPlayer || !_mounted) {
    back->player->dispose();
    return;
  }
  ++_playGen;
  _cellPlaying = *recording;
  _cellPlayer = std::move(back->player);
  _cellPlayTag = *tag;
  _cellPlayPersist = _cellAudioPersist(*tag);
  rebuild();
}
