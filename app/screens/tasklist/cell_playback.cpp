// One inline player of a cell's audio at a time, handed to the background when the screen goes.
#include "screens/tasklist/cell_playback.h"

#include "audio/playback_center.h"
#include "screens/panes/players/sketch_audio.h"

namespace {

// A host that gives no `shown` callback counts as shown, so only an explicit false stops playback.
bool shownOf(const CellPlayback::Host& host) { return !host.shown || host.shown(); }

}  // namespace

CellPlayback::CellPlayback(QString docId, Host host) : docId_(std::move(docId)), host_(std::move(host)) {}

// A recording entry plays under its own id and leaves `fileId` empty; an audio file gets a
// recording built from its fields, with its id in the tag as well. A stored map that yields no
// recording gives none.
std::optional<std::pair<SketchRecording, CellPlayback::Tag>> CellPlayback::playableOf(const MediaEntry& entry,
                                                                                      const QString& taskId,
                                                                                      const QString& key) {
  if (const auto* stored = std::get_if<MediaRecording>(&entry)) {
    const std::optional<SketchRecording> recording =
        SketchRecording::fromMap(stored_json::Value(stored->map)).recording;
    if (!recording) return std::nullopt;
    return std::pair{*recording, Tag{.fileId = std::nullopt, .colKey = key, .taskId = taskId}};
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
  return std::pair{recording, Tag{.fileId = file->id, .colKey = key, .taskId = taskId}};
}

// For a file entry the tag's `fileId` decides, for a recording entry the id of the recording being
// played.
bool CellPlayback::plays(const QString& taskId, const QString& key, const QString& id) const {
  return playing_ && tag_ && tag_->taskId == taskId && tag_->colKey == key &&
         tag_->fileId.value_or(playing_->id) == id;
}

// Ownership ends here: the host takes the player if it has a `retire` step, otherwise it is
// disposed on the spot. Null is ignored.
void CellPlayback::retire(std::unique_ptr<AudioPlayerController> player) {
  if (!player) return;
  if (host_.retire) {
    host_.retire(std::move(player));
    return;
  }
  player->dispose();
}

void CellPlayback::take(SketchRecording recording, std::unique_ptr<AudioPlayerController> player, Tag tag) {
  playing_ = std::move(recording);
  player_ = std::move(player);
  // The store is made from the tag before the next line moves the tag away.
  persist_ = host_.persistFor ? host_.persistFor(tag) : Persist();
  tag_ = std::move(tag);
  if (host_.changed) host_.changed();
}

QCoro::Task<> CellPlayback::open(SketchRecording recording, Tag tag) {
  const std::weak_ptr<bool> alive = alive_;
  // Each request takes a new number. If a first open gets 1 and a second gets 2 while the first
  // still loads, the first then finds 2 in `gen_` and disposes its player.
  const int request = ++gen_;
  PlaybackCenter::stop();
  if (player_) {
    retire(std::move(player_));
    if (host_.changed) host_.changed();
  }
  std::function<void(const QString&)> message = [this, alive](const QString& text) {
    if (!alive.expired() && shownOf(host_) && host_.notice) host_.notice(text);
  };
  auto loading = sketch_audio::loadRecordingPlayer(recording, docId_, message, false);
  std::unique_ptr<AudioPlayerController> player = co_await loading;
  if (!player) co_return;
  // `alive` has to be tested first, since the other two checks read members that are gone once the
  // playback is destroyed.
  if (alive.expired() || !shownOf(host_) || gen_ != request) {
    player->dispose();
    co_return;
  }
  take(std::move(recording), std::move(player), std::move(tag));
  player_->play();
}

void CellPlayback::close() {
  // A load still waiting in `open` sees the changed number and drops its player.
  ++gen_;
  std::unique_ptr<AudioPlayerController> player = std::move(player_);
  playing_.reset();
  tag_.reset();
  persist_ = {};
  retire(std::move(player));
  if (host_.changed) host_.changed();
}

QCoro::Task<> CellPlayback::onAudioChanged(SketchRecording recording, bool replaced) {
  if (!tag_ || !persist_) co_return;
  const std::weak_ptr<bool> alive = alive_;
  // Tag and store are copied because `close` or `handOver` may clear the members while the write
  // is awaited.
  const Tag tag = *tag_;
  const Persist persist = persist_;
  // A player handed over later carries the recording as it is now.
  playing_ = recording;
  auto storing = persist(recording);
  co_await storing;
  if (replaced && !alive.expired() && shownOf(host_)) co_await open(recording, tag);
}

void CellPlayback::handOver() {
  ++gen_;
  std::unique_ptr<AudioPlayerController> player = std::move(player_);
  const std::optional<SketchRecording> recording = std::exchange(playing_, std::nullopt);
  const std::optional<Tag> tag = std::exchange(tag_, std::nullopt);
  persist_ = {};
  if (!player) return;
  if (recording && tag) {
    PlaybackCenter::AdoptOptions options{.taskId = tag->taskId, .tag = *tag};
    // The player is passed without a move, so one that is not adopted is still held here and gets
    // disposed below.
    if (PlaybackCenter::adopt(docId_, *recording, player, std::move(options))) return;
  }
  player->dispose();
}

void CellPlayback::reclaim() {
  std::optional<BackgroundPlayback> back = PlaybackCenter::reclaim(docId_);
  if (!back || !back->player) return;
  const SketchRecording* recording = sketch_audio::recordingOf(*back);
  // The pointer form of `any_cast` gives null for a tag of another type instead of throwing.
  const Tag* tag = std::any_cast<Tag>(&back->tag);
  // A player already open here wins over the one coming back, which is disposed.
  if (!recording || !tag || player_ || !shownOf(host_)) {
    back->player->dispose();
    return;
  }
  ++gen_;
  take(*recording, std::move(back->player), *tag);
}
