#pragma once
// The attachment pager's player bar: the recording of the page shown, its
// player loading (a newer open or close meanwhile wins), a notice while it
// cannot load, the bar over the bottom of the pager once it has loaded, and a
// played recording handed on when the pager closes.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "base/observable.h"

class AudioPlayerController;
class PlaybackBar;
class QWidget;
struct SketchRecording;

struct PagerPlayerHooks {
  // The pager the bar floats over.
  QWidget* host = nullptr;
  QString docId;
  // The first play of the open recording: the caller pauses its own player.
  std::function<void()> played;
  // The recording's page shows what the bar does with it.
  std::function<void(const QString& id)> refreshPage;
  // The bar changed its recording.
  std::function<void(const SketchRecording& changed)> store;
  // The caller stores edits: the bar offers them.
  bool editable = false;
  std::function<void()> relayout;
};

class PagerPlayer {
 public:
  explicit PagerPlayer(PagerPlayerHooks hooks);
  ~PagerPlayer();
  PagerPlayer(const PagerPlayer&) = delete;
  PagerPlayer& operator=(const PagerPlayer&) = delete;

  // The open recording, or none.
  const SketchRecording* recording() const { return rec_.get(); }
  AudioPlayerController* player() const { return player_.get(); }
  PlaybackBar* bar() const { return bar_; }
  bool loading() const { return loading_; }
  const std::optional<QString>& notice() const { return notice_; }

  // The page shown holds this recording, or none: another one closes the bar and loads its player.
  void follow(const std::optional<SketchRecording>& want);
  QCoro::Task<> open(SketchRecording recording, bool play);
  void close();
  // The bar shows the loaded player, or goes.
  void rebuild();
  // The open recording took a new title or form elsewhere in the pager.
  void retitle(const QString& id, const QString& title);
  void changed(const SketchRecording& changed);
  // At close: a recording that was played, with its player; the bar lets go of it.
  std::optional<std::pair<SketchRecording, std::unique_ptr<AudioPlayerController>>> release();

 private:
  void onPlaying(bool playing);

  PagerPlayerHooks hooks_;
  std::unique_ptr<SketchRecording> rec_;
  std::unique_ptr<AudioPlayerController> player_;
  bool loading_ = false;
  std::optional<QString> notice_;
  bool played_ = false;
  int gen_ = 0;
  Subscription playingSub_;
  PlaybackBar* bar_ = nullptr;
};
