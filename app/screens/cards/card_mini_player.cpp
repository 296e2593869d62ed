/*
 * Shows playback controls for one recording while CardAudio holds it. A change of the active
 * recording runs sync(), which builds the timeline and transport or has clear() take them down; a
 * non-null timeline_ marks the panel as shown, and height, layout and painting go by it. The other
 * subscriptions only refresh the edit and transcript tools. Opening the ready editor and reverting
 * both run through _change(), where busy_ admits one at a time. The owner creates and drops the
 * panel through follow().
 */
#include "screens/cards/card_mini_player.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>

#include "ai/transcript_store.h"
#include "ai/transcription_jobs.h"
#include "base/uncaught.h"
#include "screens/audio_editor/audio_editor_media.h"
#include "screens/audio_editor/audio_editor_open.h"
#include "screens/cards/card_audio.h"
#include "screens/panes/players/audio_job_icon.h"
#include "screens/panes/players/sketch_audio_views.h"
#include "screens/panes/players/transcript_route.h"
#include "ui/theme.h"

namespace {

constexpr int kToolWidth = 32;

}  // namespace

CardMiniPlayer::CardMiniPlayer(SketchRecording recording, QString deckId,
                               std::function<void(const SketchRecording&)> changed, QWidget* parent)
    : ui::View(parent),
      recording_(std::move(recording)),
      deckId_(std::move(deckId)),
      changed_(std::move(changed)) {
  activeSub_ = CardAudio::activeRecId.listen([this](const auto&) { sync(); });
  // Without a change callback there is no edit tool, so waveform jobs need no listener.
  if (changed_) jobsSub_ = audio_editor::audioJobChanges([this] { syncEditTool(); });
  transcribingSub_ = transcription_jobs::transcribing().listen([this](const auto&) { syncTranscriptTool(); });
  transcriptsSub_ =
      transcript_store::transcriptsReady().listen([this](const auto&) { syncTranscriptTool(); });
  // The recording may already be the active one, so the panel builds itself now instead of waiting
  // for a change. follow() relies on this when it asks shown() right after construction.
  sync();
}

// Runs anew each time the panel appears. Buttons are laid side by side, and x ends as the row's
// width: transcript and close alone give 64, with edit 96, with revert as well 128.
QWidget* CardMiniPlayer::makeTools() {
  auto* tools = new QWidget;
  int x = 0;
  const auto place = [&](AudioToolButton* tool) {
    tool->setParent(tools);
    tool->move(x, 0);
    x += kToolWidth;
  };
  if (changed_) {
    edit_ = new AudioToolButton(
        QStringLiteral("Edit audio (crop / cut)"), AudioIcon::equalizer, [this] { _edit(); }, false,
        kToolWidth);
    editIcon_ = new AudioJobIcon(AudioJobState::idle, AudioIcon::equalizer, 18);
    edit_->setIconView(editIcon_);
    edit_->setFlat(true);
    place(edit_);
    if (recording_.orig) {
      revert_ = new AudioToolButton(
          QStringLiteral("Revert to original"), AudioIcon::history, [this] { _revert(); }, false, kToolWidth);
      revert_->setFlat(true);
      place(revert_);
    }
  }
  transcript_ = new AudioToolButton(
      QStringLiteral("Transcribe"), AudioIcon::textLines, [this] { _transcribe(); }, false, kToolWidth);
  transcriptIcon_ = new AudioJobIcon(AudioJobState::idle, AudioIcon::textLines, 18);
  transcript_->setIconView(transcriptIcon_);
  transcript_->setFlat(true);
  place(transcript_);
  close_ = new AudioToolButton(
      QStringLiteral("Close player"), AudioIcon::close, [] { CardAudio::stop(); }, false, kToolWidth);
  close_->setFlat(true);
  place(close_);
  tools->setFixedSize(x, 40);
  // The icons start as idle, so both tools take their current state before the row is shown.
  syncEditTool();
  syncTranscriptTool();
  // A transcript stored in an earlier run shows as ready once it is found.
  uncaught::launch(transcript_store::checkTranscriptReady(recording_));
  return tools;
}

void CardMiniPlayer::syncTranscriptTool() {
  // The subscriptions outlive the tools, so a job may report while the panel is cleared.
  if (!transcript_) return;
  const AudioJobState state = transcription_jobs::transcriptState(recording_.id);
  transcriptIcon_->setState(state);
  transcript_->setTip(state == AudioJobState::ready  ? QStringLiteral("Open transcript")
                      : state == AudioJobState::busy ? QStringLiteral("Transcribing…")
                                                     : QStringLiteral("Transcribe"));
}

void CardMiniPlayer::syncEditTool() {
  if (!edit_) return;
  const AudioJobState state = audio_editor::waveformState(recording_);
  // A running edit shows as busy whatever the waveform's state, and both edit buttons are disabled
  // until it ends.
  editIcon_->setState(busy_ ? AudioJobState::busy : state);
  edit_->setEnabled(!busy_);
  if (revert_) revert_->setEnabled(!busy_);
  edit_->setTip(state == AudioJobState::ready  ? QStringLiteral("Open the audio editor")
                : state == AudioJobState::busy ? QStringLiteral("Preparing the waveform…")
                                               : QStringLiteral("Edit audio (crop / cut)"));
}

void CardMiniPlayer::_edit() {
  if (busy_) return;
  const QPointer<QWidget> context(this);
  const SketchRecording recording = recording_;
  const QString deck = deckId_;
  if (audio_editor::waveformState(recording) != AudioJobState::ready) {
    // The lambda captures nothing: its arguments are copied into the coroutine's frame, whereas
    // captures would die with the temporary lambda at the first suspension. This preparation
    // bypasses _change(), so playback goes on and the result is not stored.
    uncaught::launch([](QPointer<QWidget> at, SketchRecording r, QString doc) -> QCoro::Task<> {
      auto preparing = audio_editor::openAudioEditor(at, r, doc);
      co_await preparing;
    }(context, recording, deck));
    return;
  }
  // Captures copies and a QPointer instead of this, since the panel may be deleted while the
  // editor is open.
  std::function<QCoro::Task<std::optional<SketchRecording>>()> open = [context, recording, deck] {
    return audio_editor::openAudioEditor(context, recording, deck);
  };
  uncaught::launch(_change(std::move(open)));
}

void CardMiniPlayer::_revert() {
  if (busy_ || !changed_) return;
  const QPointer<QWidget> context(this);
  const SketchRecording recording = recording_;
  const QString deck = deckId_;
  std::function<QCoro::Task<std::optional<SketchRecording>>()> revert = [context, recording, deck] {
    return audio_editor::revertRecordingToOriginal(context, recording, deck);
  };
  uncaught::launch(_change(std::move(revert)));
}

void CardMiniPlayer::_transcribe() {
  // The transcript gets the card player only if that player is on this recording; otherwise it
  // would follow another recording's playback.
  const bool holds = CardAudio::activeRecId.value() == recording_.id;
  transcript_window::transcribeFrom(this, recording_, deckId_, holds ? CardAudio::player() : nullptr);
}

QCoro::Task<> CardMiniPlayer::_change(std::function<QCoro::Task<std::optional<SketchRecording>>()> action) {
  if (busy_) co_return;
  // Every member access after the co_await is guarded by this pointer, as the panel may be deleted
  // during the wait.
  const QPointer<CardMiniPlayer> self(this);
  // The card's store hears of a saved change even when this panel went meanwhile.
  const std::function<void(const SketchRecording&)> changed = changed_;
  if (AudioPlayerController* player = CardAudio::player()) player->pause();
  busy_ = true;
  syncEditTool();
  std::optional<SketchRecording> result;
  try {
    auto running = action();
    result = co_await running;
  } catch (...) {
    // busy_ is reset before the error goes on, or the edit tools would stay disabled.
    if (self) {
      busy_ = false;
      syncEditTool();
    }
    throw;
  }
  if (self) {
    busy_ = false;
    syncEditTool();
  }
  // No result means there is nothing to store; the player stays loaded and is left paused.
  if (!result) co_return;
  // The card player's audio is the old one: it stops, and the stored card offers the new.
  CardAudio::stop();
  if (changed) changed(*result);
}

void CardMiniPlayer::sync() {
  AudioPlayerController* player = CardAudio::player();
  const bool holds = player && CardAudio::activeRecId.value() == recording_.id;
  if (!holds) {
    clear();
    return;
  }
  // Already built for this recording, so a repeated notification keeps the existing views.
  if (timeline_) return;
  held_ = player;
  // The length is kept in milliseconds and passed in seconds: 83500 gives 83.5.
  timeline_ = new PlayerTimeline(*player, double(recording_.dur) / 1000, this);
  transport_ = new PlayerTransport(*player, true, makeTools(), this);
  timeline_->show();
  transport_->show();
  // The wanted height has just gone from 0 to its full value, so the parent must measure again.
  updateGeometry();
  requestLayout();
  update();
}

// Hidden at once, so nothing paints them over a player that is going; deleted
// later, as the close button that stopped the player may still be in its click.
void CardMiniPlayer::clear() {
  if (!timeline_) return;
  // The player is still alive here: its transcript window goes before it.
  transcript_window::closeTranscriptFor(held_);
  held_ = nullptr;
  for (QWidget* view : {static_cast<QWidget*>(transport_), static_cast<QWidget*>(timeline_)}) {
    view->hide();
    view->deleteLater();
  }
  // The views live on until their deferred deletion, but the pointers go now, so later tool syncs
  // return early and sync() can build afresh.
  transport_ = nullptr;
  timeline_ = nullptr;
  close_ = nullptr;
  edit_ = nullptr;
  editIcon_ = nullptr;
  revert_ = nullptr;
  transcript_ = nullptr;
  transcriptIcon_ = nullptr;
  updateGeometry();
  update();
}

int CardMiniPlayer::heightForWidth(int) const {
  if (!timeline_) return 0;
  // Must match layoutChildren(), which uses the same padding and gap of 4. With hints of 20 and 40
  // the height is 16 + 20 + 4 + 40 = 80.
  return 2 * kPad + timeline_->sizeHint().height() + 4 + transport_->sizeHint().height();
}

void CardMiniPlayer::layoutChildren() {
  if (!timeline_) return;
  const int w = width() - 2 * kPad;
  const int th = timeline_->sizeHint().height();
  timeline_->setGeometry(kPad, kPad, w, th);
  const QSize transport = transport_->sizeHint();
  transport_->setGeometry(kPad, kPad + th + 4, w, transport.height());
}

void CardMiniPlayer::paintEvent(QPaintEvent*) {
  if (!timeline_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  p.setPen(QPen(ui::atOpacity(colors.onSurface, 0.14), 1));
  p.setBrush(ui::atOpacity(colors.onSurface, 0.03));
  // The half-pixel inset keeps the 1 px outline inside the widget and on whole pixels.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void card_mini_player::follow(CardMiniPlayer*& player, const std::optional<SketchRecording>& playing,
                              const QString& deckId, std::function<void(const SketchRecording&)> changed,
                              QWidget* parent) {
  // Let go later: its close button may be the click that stopped the card player.
  const auto drop = [&player] {
    player->hide();
    player->deleteLater();
    player = nullptr;
  };
  // Recordings are compared by id, so repeated calls for the same one keep its panel.
  if (player && (!playing || player->recording().id != playing->id)) drop();
  if (!playing || player) return;
  player = new CardMiniPlayer(*playing, deckId, std::move(changed), parent);
  // The card player may not hold it yet.
  if (!player->shown()) return drop();
  player->show();
}
