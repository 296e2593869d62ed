/*
 * Runs the editor dialog: gestures, buttons and keys change state_, and rebuild then pushes the
 * result into the waveform, the overview and the rows. Setting up the peaks is queued, so a
 * loading body shows first and editing begins once state_ is installed. Playback uses a WAV
 * rendered from the current cut on demand and rendered again after the cut changes. The view's
 * coroutines take a guard and check it after waiting, because the view can be gone by then. The
 * opener waits for the card to close and then reads the shared outcome.
 */
#include "screens/audio_editor/audio_editor_view.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <algorithm>

#include "audio/audio_player_io.h"
#include "base/uncaught.h"
#include "platform/media_store_io.h"
#include "screens/audio_editor/audio_editor_media.h"
#include "screens/audio_editor/audio_editor_rows.h"
#include "screens/audio_editor/nudge_field.h"
#include "screens/audio_editor/overview_view.h"
#include "screens/audio_editor/waveform_view.h"
#include "ui/controls.h"
#include "ui/theme.h"
#include "ui/toast.h"

namespace {

constexpr int kPad = 20;
constexpr int kViewGap = 8;
constexpr int kBottom = 44;
constexpr int kMaxWidth = 820;
constexpr int kMaxHeight = 620;
constexpr int kLeastWaveform = 80;

QCoro::Task<> removePreview(QString mediaId) {
  try {
    auto removing = MediaStore::remove(mediaId);
    co_await removing;
  } catch (const std::exception&) {
    // A preview file left behind is overwritten by the next one.
  }
}

}  // namespace

AudioEditorView::AudioEditorView(SketchRecording recording, QString docId, PreparedAudio prepared,
                                 QWidget* parent)
    : PopupCard(parent),
      recording_(std::move(recording)),
      docId_(std::move(docId)),
      header_(new EditorHeader(recording_.title, this)),
      waveform_(new WaveformView(this)),
      overview_(new OverviewView(this)),
      transport_(new TransportRow(this)),
      selection_(new SelectionRow(this)),
      actions_(new ActionRow(prepared.fromOriginal, this)),
      status_(new TextLine(TextLine::Kind::caption, this)),
      cancel_(new ui::Button(ui::Button::Variant::Text, QStringLiteral("Cancel"), {}, this)),
      save_(new ui::Button(ui::Button::Variant::Filled, QStringLiteral("Save"), {}, this)),
      saveSpinner_(new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, this)),
      loadingText_(new TextLine(TextLine::Kind::body, this)),
      loadingBar_(new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Linear, this)),
      loadingHint_(new TextLine(TextLine::Kind::caption, this)) {
  // Shortcuts arrive in keyPressEvent while the view holds the focus, hence click focus here and
  // Tab focus alone on the buttons.
  setFocusPolicy(Qt::StrongFocus);
  saveSpinner_->hide();
  waveform_->setMinimumHeight(kLeastWaveform);
  // Clicks leave the keyboard with the editor (see the rows).
  cancel_->setFocusPolicy(Qt::TabFocus);
  save_->setFocusPolicy(Qt::TabFocus);
  // The state calls this before it changes the cut, so a preview of the old cut doesn't play on.
  state_.onStop = [this] {
    if (player_) player_->pause();
  };

  WaveformGesture& gesture = waveform_->gesture();
  gesture.onSelect = [this](double a, double b) {
    state_.select(a, b);
    rebuild();
  };
  gesture.onTap = [this](double t) {
    state_.tapAt(t);
    setPlayhead(state_.playhead());
  };
  gesture.onView = [this](double start, double span) {
    if (state_._setView(start, span)) rebuild();
  };
  gesture.onInteracting = [this](bool interacting) { interacting_ = interacting; };
  overview_->onScroll = [this](double start) {
    if (state_._setView(start, state_.viewSpan())) rebuild();
  };

  transport_->backToStart()->onPressed = [this] { setPlayhead(0); };
  transport_->play()->onPressed = [this] { uncaught::launch(_play()); };
  transport_->playSelection()->onPressed = [this] { uncaught::launch(_play(true)); };
  transport_->zoomOut()->onPressed = [this] {
    if (state_.zoomOut()) rebuild();
  };
  transport_->zoomFit()->onPressed = [this] {
    if (state_._zoomFit()) rebuild();
  };
  transport_->zoomIn()->onPressed = [this] {
    if (state_.zoomIn()) rebuild();
  };

  // Builds a handler with its own copies of the edge and the step, because it runs long after this
  // constructor has ended.
  const auto nudge = [this](bool startEdge, double step) {
    return [this, startEdge, step] {
      state_._nudge(startEdge, step);
      rebuild();
    };
  };
  selection_->start()->onMinus = nudge(true, -AudioEditorState::kNudge);
  selection_->start()->onPlus = nudge(true, AudioEditorState::kNudge);
  selection_->end()->onMinus = nudge(false, -AudioEditorState::kNudge);
  selection_->end()->onPlus = nudge(false, AudioEditorState::kNudge);

  actions_->trim()->onPressed = [this] {
    if (state_._trimToSelection()) rebuild();
  };
  actions_->remove()->onPressed = [this] { _deleteSelection(); };
  actions_->undo()->onPressed = [this] {
    if (state_._undoOp()) rebuild();
  };
  actions_->redo()->onPressed = [this] {
    if (state_._redoOp()) rebuild();
  };
  actions_->restore()->onPressed = [this] {
    state_._restoreAll();
    rebuild();
  };
  header_->close()->onPressed = [this] { uncaught::launch(_cancel()); };
  cancel_->onPressed = [this] { uncaught::launch(_cancel()); };
  save_->onPressed = [this] { uncaught::launch(_save()); };

  // The dialog shows before a long recording's peaks are laid out.
  loadingText_->setText(QStringLiteral("Loading the audio…"));
  loadingHint_->setText(QStringLiteral("Long recordings take a moment."));
  pending_ = std::move(prepared);
  showBody(false);
  // Queued so that the event loop can show the loading body before the costly setup. With this as
  // the context object, Qt drops the call if the view is destroyed first.
  QMetaObject::invokeMethod(
      this, [this] { _initFrom(); }, Qt::QueuedConnection);
}

// Takes effect once, as pending_ is emptied. state_ is installed before showBody because
// layoutChildren chooses between the loading and the editing arrangement by installed().
void AudioEditorView::_initFrom() {
  if (!pending_) return;
  state_.initFrom(std::move(*pending_), recording_);
  pending_.reset();
  showBody(true);
  setFocus();
  rebuild();
}

void AudioEditorView::showBody(bool editing) {
  for (QWidget* part : std::initializer_list<QWidget*>{waveform_, overview_, transport_, selection_, actions_,
                                                       status_, cancel_, save_})
    part->setVisible(editing);
  for (QWidget* part : std::initializer_list<QWidget*>{loadingText_, loadingBar_, loadingHint_})
    part->setVisible(!editing);
  requestLayout();
  update();
}

AudioEditorView::~AudioEditorView() {
  // The listeners capture this, so they go before the player is disposed and could report to a
  // view being destroyed. The stored preview is removed by a task that gets the id by value and
  // needs nothing more from the view.
  playerSubs_.clear();
  if (player_) player_->dispose();
  player_.reset();
  if (previewStored_) uncaught::launch(removePreview(previewId()));
}

ui::Button* AudioEditorView::closeButton() const { return header_->close(); }

bool AudioEditorView::isPlaying() const { return player_ && player_->playing.value(); }

// One id per recording, so a new render replaces the last one instead of adding another.
QString AudioEditorView::previewId() const { return QStringLiteral("edit-preview-") + recording_.id; }

void AudioEditorView::say(const QString& text) { audio_editor::_say(messenger_, text, 3000); }

// Carries state_ and the busy flags to the widgets without changing either, so it can follow any
// event, including each position report during playback.
void AudioEditorView::rebuild() {
  const AudioEditorState& s = state_;
  WaveformInputs wave;
  wave.pyramid = s.pyramid();
  wave.maxPeak = s.maxPeak();
  wave.secondsPerPeak = double(s.block()) / s.rate();
  wave.window = WaveformWindow{s.total(), s.viewStart(), s.viewSpan(), s.selStart(), s.selEnd()};
  // A selection under the shortest length is stored but not drawn, in step with the disabled trim
  // and delete buttons.
  if (!s.hasSelection()) wave.window.selStart = wave.window.selEnd = std::nullopt;
  wave.playhead = s.playhead();
  wave.joins = s.joins();
  waveform_->setInputs(std::move(wave));
  // Audio shorter than 0.5 s has a view span reaching beyond its end, so the overview gets the
  // span capped at the total.
  overview_->setInputs(OverviewInputs{s.editedPeaks(), s.maxPeak(), s.total(), s.viewStart(),
                                      std::min(s.viewSpan(), s.total())});

  transport_->setPlaying(isPlaying(), rendering_);
  transport_->playSelection()->setEnabled(s.hasSelection());
  transport_->time()->setText(audio_editor::fmtPrecise(s.playhead()) + QStringLiteral(" / ") +
                              audio_editor::fmtPrecise(s.total()));
  transport_->zoomOut()->setEnabled(s.canZoomOut());
  transport_->zoomFit()->setEnabled(s.canZoomOut());
  transport_->zoomIn()->setEnabled(s.canZoomIn());

  if (s.hasSelection())
    selection_->show(true, audio_editor::fmtPrecise(*s.selStart()), audio_editor::fmtPrecise(*s.selEnd()),
                     *s.selEnd() - *s.selStart());
  else
    selection_->show(false, {}, {}, 0);

  actions_->trim()->setEnabled(s.hasSelection());
  actions_->remove()->setEnabled(s.hasSelection());
  actions_->undo()->setEnabled(s.canUndo());
  actions_->redo()->setEnabled(s.canRedo());
  // Compares with the whole audio, not with the opening list as Save does: a recording opened with
  // an earlier edit can be reverted at once, before anything has changed.
  actions_->restore()->setEnabled(!s.isWhole());

  status_->setText(s.statusLine());
  header_->close()->setEnabled(!saving_);
  cancel_->setEnabled(!saving_);
  save_->setEnabled(s.dirty() && !saving_);
  saveSpinner_->setVisible(saving_);
  requestLayout();
  update();
}

void AudioEditorView::setPlayhead(double t) {
  state_._setPlayhead(t);
  // The clamped position is read back from state_. A stale preview follows another timeline, so it
  // isn't moved; _play seeks in the new one.
  if (player_ && !state_.previewStale()) player_->seek(state_.playhead());
  rebuild();
}

void AudioEditorView::_deleteSelection() {
  if (state_._deleteSelection() == AudioEditorState::DeleteOutcome::wouldRemoveAll)
    say(QStringLiteral("That would remove all of the audio"));
  rebuild();
}

// True means player_ holds a preview that can be played. A current one is reused; with no samples,
// or while a render is already running, the answer is false at once.
QCoro::Task<bool> AudioEditorView::_ensurePreview() {
  if (player_ && !state_.previewStale()) co_return true;
  if (state_.prepared().decoded.samples.empty() || rendering_) co_return false;
  const QPointer<ui::View> self = guard();
  rendering_ = true;
  rebuild();
  // The old player and its listeners go before the media under the same id is replaced.
  playerSubs_.clear();
  if (player_) player_->dispose();
  player_.reset();
  bool ready = false;
  try {
    const audio_edit::DecodedAudio& decoded = state_.prepared().decoded;
    const QByteArray wav =
        audio_edit::encodeWavMono(audio_edit::renderSegs(decoded.samples, state_.segs()), decoded.rate);
    auto store = MediaStore::put(previewId(), wav);
    co_await store;
    if (!self) co_return false;
    previewStored_ = true;
    auto player = std::make_unique<AudioPlayerController>(previewId(), /*publishesPlayback=*/false);
    auto load = player->load();
    const bool loaded = co_await load;
    // If the view went away during loading, the local player is disposed without touching members.
    // player_ is assigned just when loading succeeded without an error.
    if (self && loaded && !player->error.value()) {
      playerSubs_.push_back(player->position.listen([this](const double& p) { onPreviewPos(p); }));
      playerSubs_.push_back(player->playing.listen([this](const bool&) { rebuild(); }));
      player_ = std::move(player);
      state_.setPreviewCurrent();
      ready = true;
    } else {
      player->dispose();
    }
  } catch (...) {
    // Clearing the flag brings the play button back and lets a later press try again; the error
    // itself travels on through _play.
    if (self) {
      rendering_ = false;
      rebuild();
    }
    throw;
  }
  if (!self) co_return false;
  rendering_ = false;
  rebuild();
  co_return ready;
}

void AudioEditorView::onPreviewPos(double position) {
  // Positions reported while paused must not move the playhead or scroll the view.
  if (!isPlaying()) return;
  if (state_.followPreview(position)) player_->pause();
  rebuild();
}

// Works as a toggle: a press during playback stops it, whichever button or key it came from. The
// start is worked out after the wait, so it uses the playhead and selection as they are then, and
// the seek comes before play so that sound doesn't begin at the old position.
QCoro::Task<> AudioEditorView::_play(bool selection) {
  if (isPlaying()) {
    _stop();
    co_return;
  }
  const QPointer<ui::View> self = guard();
  auto preparing = _ensurePreview();
  const bool ready = co_await preparing;
  if (!self) co_return;
  if (!ready) {
    say(QStringLiteral("Couldn't prepare the preview"));
    co_return;
  }
  const double from = state_.playStart(selection);
  player_->seek(from);
  player_->play();
  rebuild();
}

void AudioEditorView::_stop() {
  state_.setStopAt(std::nullopt);
  if (player_) player_->pause();
}

void AudioEditorView::finish() { close(); }

QCoro::Task<> AudioEditorView::_cancel() {
  if (saving_) co_return;
  if (state_.dirty()) {
    const QPointer<ui::View> self = guard();
    const ui::RouteFuture asked = ui::showDialog(this, QStringLiteral("Discard your edits?"),
                                                 QStringLiteral("The recording stays as it was."),
                                                 {QStringLiteral("Keep editing"), QStringLiteral("Discard")});
    const QVariant answer = co_await asked;
    // Answer 1 is the second button, Discard. An invalid answer means no choice was made, and
    // editing goes on.
    if (!self || !answer.isValid() || answer.toInt() != 1) co_return;
  }
  _stop();
  finish();
}

// Without changes it closes and leaves no result. When the recording has no original yet, it first
// asks whether to keep one, and a dismissed question returns to editing. saving_ is raised after
// that and blocks cancelling and a second save until the work ends.
QCoro::Task<> AudioEditorView::_save() {
  if (state_.prepared().decoded.samples.empty() || state_.prepared().bytes.isEmpty() || saving_) co_return;
  if (!state_.dirty()) {
    finish();
    co_return;
  }
  _stop();
  const QPointer<ui::View> self = guard();
  bool keep = false;
  if (!recording_.orig) {
    auto measure = MediaStore::sizeOf(recording_.currentMediaId());
    const qint64 bytes = (co_await measure).value_or(0);
    if (!self) co_return;
    auto asking = audio_editor::_askKeepOriginal(this, bytes);
    const std::optional<bool> answer = co_await asking;
    if (!self || !answer) co_return;
    keep = *answer;
  }
  saving_ = true;
  rebuild();
  audio_editor::EditToSave edit{state_.prepared().decoded, state_.prepared().bytes,
                                state_.prepared().fromOriginal, state_.segs(), keep};
  std::optional<SketchRecording> result;
  try {
    auto saving = audio_editor::_saveEdit(this, recording_, docId_, std::move(edit));
    result = co_await saving;
  } catch (...) {
    // Without this reset a failed save would leave the buttons disabled and _cancel refusing to
    // close.
    if (self) {
      saving_ = false;
      rebuild();
    }
    throw;
  }
  if (!self) co_return;
  saving_ = false;
  if (result) {
    // Copied before the move takes the value out of result. The outcome is filled before finish
    // because the opener reads it once the card has closed.
    recording_ = *result;
    *saved_ = std::move(*result);
    finish();
    co_return;
  }
  rebuild();
}

// Has to mirror layoutChildren term by term, since the difference between this and the real height
// decides how far the waveform shrinks. Apart from waveform, overview and transport the parts add
// up to 277; the transport adds 40 or 86 depending on the width.
int AudioEditorView::preferredHeight(int width) const {
  const int inner = std::max(0, width - 2 * kPad);
  return 2 * kPad + EditorHeader::kHeight + kViewGap + WaveformView::kHeight + kViewGap +
         OverviewView::kHeight + kViewGap + transport_->heightFor(inner) + kViewGap + SelectionRow::kHeight +
         kViewGap + ActionRow::kHeight + 2 * kViewGap + 1 + kBottom;
}

QRect AudioEditorView::placeIn(const QRect& window) const {
  const QMargins inset = window.width() >= 640 ? QMargins(32, 32, 32, 32) : QMargins(8, 16, 8, 16);
  const QRect area = window.marginsRemoved(inset);
  const int w = std::min(area.width(), kMaxWidth);
  const int h = std::min({area.height(), window.height() - 32, kMaxHeight, preferredHeight(w)});
  // QRect::center rounds down for an even width, which the added 1 makes up for: in a window 1000
  // wide the area is 936 and the card 820, so it starts at 90 and leaves 90 on the right.
  return QRect(area.center().x() - w / 2 + 1, area.center().y() - h / 2 + 1, w, h);
}

void AudioEditorView::layoutChildren() {
  const int w = std::max(0, width() - 2 * kPad);
  int y = kPad;
  const auto place = [&](QWidget* child, int h) {
    child->setGeometry(kPad, y, w, h);
    y += h + kViewGap;
  };
  place(header_, EditorHeader::kHeight);
  if (!state_.installed()) {
    y += 3 * kViewGap;
    place(loadingText_, 24);
    place(loadingBar_, 4);
    place(loadingHint_, 20);
    return;
  }
  // In a short window the waveform gives up height first, so that Save and Cancel stay in view.
  const int shortBy = std::max(0, preferredHeight(width()) - height());
  // With 50 pixels missing the waveform is 50 lower than kHeight; it stops shrinking at
  // kLeastWaveform.
  place(waveform_, std::clamp(WaveformView::kHeight - shortBy, kLeastWaveform, WaveformView::kHeight));
  place(overview_, OverviewView::kHeight);
  place(transport_, transport_->heightFor(w));
  place(selection_, SelectionRow::kHeight);
  place(actions_, ActionRow::kHeight);
  y += kViewGap + 1;
  const int buttonsTop = y + (kBottom - 40) / 2;
  const int saveWidth = std::max(save_->sizeHint().width(), 88);
  const int cancelWidth = std::max(cancel_->sizeHint().width(), 80);
  // Placed from the right edge inwards: Cancel reads Save's position and the status line takes
  // what is left, so this order matters.
  save_->setGeometry(kPad + w - saveWidth, buttonsTop, saveWidth, 40);
  cancel_->setGeometry(save_->x() - kViewGap - cancelWidth, buttonsTop, cancelWidth, 40);
  saveSpinner_->setGeometry(save_->geometry().center().x() - 10, save_->geometry().center().y() - 10, 20, 20);
  status_->setGeometry(kPad, y, std::max(0, cancel_->x() - kViewGap - kPad), kBottom);
  saveSpinner_->raise();
}

void AudioEditorView::paintEvent(QPaintEvent* event) {
  PopupCard::paintEvent(event);
  QPainter p(this);
  p.setPen(ui::Theme::of(this).colors.outlineVariant);
  // The rule lies in the extra gap layoutChildren leaves under the actions, two pixels above the
  // bottom row.
  const int y = actions_->geometry().bottom() + 2 * kViewGap;
  p.drawLine(kPad, y, width() - kPad, y);
}

void AudioEditorView::keyPressEvent(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  // While loading, Escape is the one key acted on; the others are swallowed because state_ has no
  // audio yet.
  if (!state_.installed()) {
    if (event->key() == Qt::Key_Escape) uncaught::launch(_cancel());
    return;
  }
  // A return consumes the key, while a break hands it to PopupCard, so Z, Y and A without Ctrl
  // still reach the base class. Escape during a save is consumed without effect.
  switch (event->key()) {
    case Qt::Key_Space:
      uncaught::launch(_play());
      return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
      _deleteSelection();
      return;
    case Qt::Key_Escape:
      if (!saving_) uncaught::launch(_cancel());
      return;
    case Qt::Key_Z:
      if (ctrl) {
        if (shift ? state_._redoOp() : state_._undoOp()) rebuild();
        return;
      }
      break;
    case Qt::Key_Y:
      if (ctrl) {
        if (state_._redoOp()) rebuild();
        return;
      }
      break;
    case Qt::Key_A:
      if (ctrl) {
        state_._selectAll();
        rebuild();
        return;
      }
      break;
    default:
      break;
  }
  PopupCard::keyPressEvent(event);
}

namespace audio_editor {

// Opens the editor over the context widget and completes when the card closes. The result is empty
// when the context is already gone, the edit was cancelled or nothing had changed.
QCoro::Task<std::optional<SketchRecording>> showAudioEditor(QPointer<QWidget> context,
                                                            SketchRecording recording, QString docId,
                                                            PreparedAudio prepared) {
  if (!context) co_return std::nullopt;
  auto* view = new AudioEditorView(std::move(recording), std::move(docId), std::move(prepared));
  view->setMessenger(messengerOf(context));
  // Taken before the wait, since the view may be gone once closed completes; the shared pointer
  // keeps the outcome alive for the last line.
  const std::shared_ptr<std::optional<SketchRecording>> outcome = view->outcome();
  const ui::RouteFuture closed = ui::openModalCard(context, view, /*dismissible=*/false);
  view->setGeometry(view->placeIn(context->window()->rect()));
  view->setFocus();
  co_await closed;
  co_return *outcome;
}

}  // namespace audio_editor
