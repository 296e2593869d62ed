// GCC 12 warns, wrongly, that copying an empty std::optional of a struct with a
// QString reads the unset struct (optimiser false positive).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "screens/panes/players/playback_bar.h"

#include <QtCore/QSaveFile>
#include <QtGui/QFocusEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <algorithm>
#include <cmath>

#include "ai/transcript_store.h"
#include "ai/transcription_jobs.h"
#include "audio/audio_player_io.h"
#include "audio/playback_center.h"
#include "audio/sketch_recordings.h"
#include "base/uncaught.h"
#include "kit/escape_stack.h"
#include "platform/media_store_io.h"
#include "screens/audio_editor/audio_editor_media.h"
#include "screens/audio_editor/audio_editor_open.h"
#include "screens/panes/players/audio_job_icon.h"
#include "screens/panes/players/sketch_audio.h"
#include "screens/panes/players/sketch_audio_views.h"
#include "screens/panes/players/transcript_route.h"
#include "text/controllers/sentence_case_formatter.h"
#include "ui/curves.h"
#include "ui/frame_scheduler.h"
#include "ui/popups.h"
#include "ui/pressable.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "ui/toast.h"

namespace {

constexpr double kPad = 12;

// The extension a downloaded recording gets for its MIME type.
QString extensionOf(const QString& mime) {
  // The first fragment found anywhere in the lower-cased type decides, so prefixes and parameters
  // do not matter: "audio/x-wav" gives wav, "Audio/MPEG" gives mp3 and "audio/mp4" gives m4a. An
  // empty or unlisted type ends as webm.
  const QString m = mime.toLower();
  static const std::pair<const char*, const char*> parts[] = {{"wav", "wav"}, {"mp4", "m4a"},  {"aac", "m4a"},
                                                              {"m4a", "m4a"}, {"mpeg", "mp3"}, {"mp3", "mp3"},
                                                              {"ogg", "ogg"}};
  for (const auto& [part, extension] : parts)
    if (m.contains(QLatin1String(part))) return QLatin1String(extension);
  return QStringLiteral("webm");
}

// A name the file system takes: no separators, reserved characters or control characters.
QString savableName(const QString& name) {
  // Control characters are dropped, reserved ones become underscores, then leading dots and outer
  // spaces go: "..a/b: c" comes out as "a_b_ c". A name of dots alone comes out empty, so the
  // caller has to supply a replacement.
  QString out;
  for (const QChar c : name) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) continue;
    out.append(QStringLiteral("/\\:*?\"<>|").contains(c) ? QChar(u'_') : c);
  }
  while (out.startsWith(u'.')) out.remove(0, 1);
  return out.trimmed();
}

// The title and, for an edited recording, the badge; a tap starts renaming.
class TitleArea : public ui::Pressable {
 public:
  TitleArea(const SketchRecording& recording, std::function<void()> onTap, QWidget* parent)
      : Pressable(parent), recording_(recording), onTap_(std::move(onTap)), badge_(new EditedBadge(this)) {
    setToolTip(QStringLiteral("Rename"));
    setAccessibleName(QStringLiteral("Recording title"));
    badge_->setVisible(recording.segs.has_value());
  }

 protected:
  void activate() override {
    if (onTap_) onTap_();
  }
  void resizeEvent(QResizeEvent* event) override {
    Pressable::resizeEvent(event);
    const QSize b = badge_->sizeHint();
    // The badge follows the text by 6 pixels but never leaves the area. With a width of 200 and a
    // visible badge of 40, the text may take 154: a title of 90 puts the badge at 96, while one of
    // 300 is cut to 154 and the badge sits at 160, ending at the right edge.
    const double text = std::min(titleWidth(), double(width() - (badge_->isVisible() ? b.width() + 6 : 0)));
    badge_->setGeometry(
        QRectF(std::max(0.0, text) + 6, (height() - b.height()) / 2.0, b.width(), b.height()).toRect());
  }
  void paintEvent(QPaintEvent*) override {
    const ui::Theme& theme = ui::Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(titleFont());
    p.setPen(theme.colors.onSurface);
    // The same room as in resizeEvent; if the two differed, the elided text could run under the
    // badge.
    const double room = width() - (badge_->isVisible() ? badge_->sizeHint().width() + 6 : 0);
    const QString shown = QFontMetricsF(titleFont()).elidedText(recording_.title, Qt::ElideRight, room);
    p.drawText(QRectF(0, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
  }

 private:
  QFont titleFont() const { return ui::Theme::of(this).text.titleMedium.font(); }
  double titleWidth() const { return QFontMetricsF(titleFont()).horizontalAdvance(recording_.title); }

  // Refers to the bar's own recording and must not outlive it. The bar assigns changes into that
  // same object, so the next paint reads the current title.
  const SketchRecording& recording_;
  std::function<void()> onTap_;
  EditedBadge* badge_;
};

// The host's glyph in place of a tool's icon, in the tool's ink.
class GlyphView : public QWidget {
 public:
  GlyphView(std::function<void(QPainter&, const QRectF&, const QColor&)> paint, QWidget* parent)
      : QWidget(parent), paint_(std::move(paint)) {
    // The glyph lies on top of the tool button, so taps have to pass through it to reach the
    // button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(20, 20);
  }
  QSize sizeHint() const override { return {20, 20}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint_(p, QRectF(0, 0, 20, 20), ui::Theme::of(this).colors.onSurfaceVariant);
  }

 private:
  std::function<void(QPainter&, const QRectF&, const QColor&)> paint_;
};

// The rename field commits when it loses the keyboard.
class NameField : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  std::function<void()> onBlur;

 protected:
  void focusOutEvent(QFocusEvent* event) override {
    QLineEdit::focusOutEvent(event);
    if (onBlur) onBlur();
  }
};

}  // namespace

// When set, this is asked for the target path instead of the file dialog. As with the dialog, an
// empty path means the download was cancelled.
std::function<QString(QWidget*, const QString&)> PlaybackBar::chooseSavePath;

// Builds the full form and the collapsed row together and leaves it to showForm to pick the
// visible children. The bar works on its own copy of the recording and tells the host of changes
// through onChanged and onEdited. The controller is dereferenced at once, so it must not be null.
PlaybackBar::PlaybackBar(const SketchRecording& recording, PlaybackBarConfig config, QWidget* parent)
    : View(parent), recording_(std::make_unique<SketchRecording>(recording)), config_(std::move(config)) {
  AudioPlayerController& player = *config_.controller;
  collapsed_ = PlayerCollapse::collapsed().value();
  // With the start height equal to the target and the animation value at 1, the first
  // preferredHeight is already final and nothing slides when the bar appears.
  fromHeight_ = collapsed_ ? kCollapsedHeight : kFullHeight;
  resize_.setValue(1);
  keep(resize_.listen([this] {
    if (onResize) onResize();
    requestLayout();
  }));

  title_ = new TitleArea(
      *recording_, [this] { _startRename(); }, this);
  auto* field = new NameField(this);
  field->onBlur = [this] {
    if (renaming_) _commitRename();
  };
  nameField_ = field;
  ui::styleEditor(nameField_, this);
  nameField_->setFrame(false);
  nameField_->setFont(ui::Theme::of(this).text.titleMedium.font());
  nameField_->hide();
  sentence_case::caseTyping(nameField_);
  QObject::connect(nameField_, &QLineEdit::returnPressed, [this] { _commitRename(); });
  // Escape during a rename commits it, as Return and loss of focus do. _startRename switches the
  // layer on and _commitRename switches it off again.
  renameLayer_ = new EscapeLayer(
      this, escape_stack::kInPlaceEditPriority, QStringLiteral("recording rename"),
      [this] { _commitRename(); }, true);
  // edit_, editIcon_ and more_ are created together or not at all. That is why syncEditTools tests
  // edit_ alone before it uses the other two.
  if (config_.onEdited) {
    edit_ = new AudioToolButton(
        QStringLiteral("Edit audio (crop / cut)"), AudioIcon::equalizer, [this] { _edit(); }, false, 40,
        this);
    editIcon_ = new AudioJobIcon(AudioJobState::idle, AudioIcon::equalizer, 20);
    edit_->setIconView(editIcon_);
    more_ = new AudioToolButton(
        QStringLiteral("More"), AudioIcon::moreVertical, [this] { uncaught::launch(_more()); }, false, 40,
        this);
    more_->setFlat(true);
  }
  transcript_ = new AudioToolButton(
      QStringLiteral("Transcribe"), AudioIcon::textLines, [this] { _transcribe(); }, false, 40, this);
  transcriptIcon_ = new AudioJobIcon(AudioJobState::idle, AudioIcon::textLines, 20);
  transcript_->setIconView(transcriptIcon_);
  if (config_.onPin) {
    pin_ = new AudioToolButton(config_.pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin here"),
                               config_.pinned ? AudioIcon::pinFilled : AudioIcon::pin, config_.onPin,
                               config_.pinned, 40, this);
  }
  if (config_.onLocate) {
    locate_ = new AudioToolButton(QStringLiteral("Go to the highlighted ink"), AudioIcon::textLines,
                                  config_.onLocate, false, 40, this);
    if (config_.locateGlyph) locate_->setIconView(new GlyphView(config_.locateGlyph, nullptr));
  }
  close_ = new AudioToolButton(QStringLiteral("Close"), AudioIcon::close, config_.onClose, false, 40, this);
  close_->setFlat(true);
  timeline_ = new PlayerTimeline(player, duration(), this);
  auto* trailing = new QWidget;
  auto* download = new AudioToolButton(
      QStringLiteral("Download"), AudioIcon::download, [this] { uncaught::launch(_download()); }, false, 40,
      trailing);
  download->setFlat(true);
  auto* minimize = new AudioToolButton(
      QStringLiteral("Minimize player"), AudioIcon::chevronDown, [] { PlayerCollapse::set(true); }, false, 40,
      trailing);
  minimize->setFlat(true);
  // Two tools of 40 with a gap of 4: the second starts at 44 and the pair fills the 84 given to
  // the box.
  minimize->move(44, 0);
  trailing->setFixedSize(84, 40);
  transport_ = new PlayerTransport(player, false, trailing, this);

  miniPlay_ = new PlayButton(player, 34, this);
  miniClose_ =
      new AudioToolButton(QStringLiteral("Close"), AudioIcon::close, config_.onClose, false, 40, this);
  miniClose_->setFlat(true);
  expand_ = new AudioToolButton(
      QStringLiteral("Expand player"), AudioIcon::chevronUp, [] { PlayerCollapse::set(false); }, false, 40,
      this);
  expand_->setFlat(true);

  // The minimise and expand buttons just set the shared collapse state; the change of form happens
  // here.
  keep(PlayerCollapse::collapsed().listen([this](const bool& collapsed) {
    if (collapsed == collapsed_) return;
    // The height has to be read before collapsed_ changes, because preferredHeight takes its
    // target from that flag. A toggle in mid-slide then continues from where the bar stands: were
    // the two heights 140 and 60, reversing halfway would start from 100 instead of jumping to an
    // end.
    fromHeight_ = preferredHeight();
    collapsed_ = collapsed;
    // The collapsed row has no name field, so a rename in progress is finished instead of being
    // lost.
    if (collapsed_ && renaming_) _commitRename();
    resize_.setValue(0);
    resize_.animateTo(1, kResizeMs, ui::curves::easeOut);
    showForm();
  }));
  keep(transcription_jobs::transcribing().listen([this](const QSet<QString>&) { syncTranscriptTool(); }));
  keep(transcript_store::transcriptsReady().listen([this](const QSet<QString>&) { syncTranscriptTool(); }));
  syncTranscriptTool();
  if (edit_) keep(audio_editor::audioJobChanges([this] { syncEditTools(); }));
  syncEditTools();
  // The listeners above are in place before this check starts, so a change it makes to the set of
  // ready transcripts reaches the tool.
  uncaught::launch(transcript_store::checkTranscriptReady(*recording_));
  keep(player.position.listen([this](const double&) { syncCollapsedRow(); }));
  keep(player.duration.listen([this](const double&) {
    timeline_->setFallbackDuration(duration());
    syncCollapsedRow();
  }));
  keep(player.error.listen([this](const std::optional<QString>&) { showPlayerError(); }));
  // An error that is already there is shown after the next frame, since the toast looks up a
  // messenger from the bar's place in the window and the bar is still being constructed here. The
  // bar may be gone by then, hence the guarded pointer, and scheduleFrame asks for the frame the
  // callback waits for.
  if (player.error.value()) {
    const QPointer<PlaybackBar> self(this);
    ui::FrameScheduler::addPostFrameCallback([self](qint64) {
      if (self) self->showPlayerError();
    });
    ui::FrameScheduler::scheduleFrame();
  }
  syncCollapsedRow();
  showForm();
}

// The transcript window follows this bar's player and goes with it.
PlaybackBar::~PlaybackBar() { transcript_window::closeTranscriptFor(config_.controller); }

// Both forms have a play button; this gives the one belonging to the current form.
PlayButton* PlaybackBar::playButton() const { return collapsed_ ? miniPlay_ : transport_->playButton(); }

// Without an onPin callback there is no pin button, and only the stored flag changes.
void PlaybackBar::setPinned(bool pinned) {
  config_.pinned = pinned;
  if (!pin_) return;
  pin_->setActive(pinned);
  pin_->setIcon(pinned ? AudioIcon::pinFilled : AudioIcon::pin);
  pin_->setToolTip(pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin here"));
  pin_->setAccessibleName(pin_->toolTip());
}

double PlaybackBar::duration() const {
  // The player reports seconds and the recording stores milliseconds. Until the player has a
  // positive duration the stored one stands in: 12500 becomes 12.5.
  const double reported = config_.controller->duration.value();
  return reported > 0 ? reported : double(recording_->dur) / 1000.0;
}

double PlaybackBar::preferredHeight() const {
  // A straight blend from the start height to the target by the animation value: from 60 to 140 at
  // 0.25 it would give 80. The host reads the result again on each onResize.
  const double to = collapsed_ ? kCollapsedHeight : kFullHeight;
  return fromHeight_ + (to - fromHeight_) * resize_.value();
}

// Sets the visibility of both forms from collapsed_, renaming_ and the recording's kept original.
// Call it after changing either flag; it also tells the host and asks for a new layout, because
// the forms differ in height and in the tools they show.
void PlaybackBar::showForm() {
  for (QWidget* w : {static_cast<QWidget*>(title_), static_cast<QWidget*>(close_),
                     static_cast<QWidget*>(timeline_), static_cast<QWidget*>(transport_)})
    w->setVisible(!collapsed_);
  if (pin_) pin_->setVisible(!collapsed_);
  if (locate_) locate_->setVisible(!collapsed_);
  transcript_->setVisible(!collapsed_);
  if (edit_) edit_->setVisible(!collapsed_);
  if (more_) more_->setVisible(!collapsed_ && recording_->orig.has_value());
  // The loop above has shown the title for the full form. During a rename the name field takes
  // over the same box, so the title is hidden again here.
  title_->setVisible(!collapsed_ && !renaming_);
  nameField_->setVisible(!collapsed_ && renaming_);
  for (QWidget* w :
       {static_cast<QWidget*>(miniPlay_), static_cast<QWidget*>(miniClose_), static_cast<QWidget*>(expand_)})
    w->setVisible(collapsed_);
  if (onResize) onResize();
  requestLayout();
  update();
}

void PlaybackBar::syncCollapsedRow() {
  const double d = duration();
  const double position = config_.controller->position.value();
  // An unknown duration gives an empty bar instead of a division by zero, and the clamp covers a
  // position beyond the duration. Position 5 of 20 gives 0.25.
  const double fraction = d > 0 ? std::clamp(position / d, 0.0, 1.0) : 0.0;
  const QString time =
      sketch_audio::formatClock(position) + QStringLiteral(" / ") + sketch_audio::formatClock(d);
  // Position updates that change neither the bar nor the clock text stop here. Otherwise the
  // values are stored even in the full form, so the collapsed row is current the moment it
  // appears.
  if (fraction == miniFraction_ && time == miniTime_) return;
  miniFraction_ = fraction;
  miniTime_ = time;
  if (collapsed_) update();
}

void PlaybackBar::syncTranscriptTool() {
  const AudioJobState state = transcription_jobs::transcriptState(recording_->id);
  transcriptIcon_->setState(state);
  transcript_->setTip(state == AudioJobState::ready  ? QStringLiteral("Open transcript")
                      : state == AudioJobState::busy ? QStringLiteral("Transcribing…")
                                                     : QStringLiteral("Transcribe"));
}

void PlaybackBar::syncEditTools() {
  if (!edit_) return;
  const AudioJobState state = audio_editor::waveformState(*recording_);
  // While an edit or revert runs the ring turns and the tool is inert.
  editIcon_->setState(busy_ ? AudioJobState::busy : state);
  edit_->setEnabled(!busy_);
  edit_->setTip(state == AudioJobState::ready  ? QStringLiteral("Open the audio editor")
                : state == AudioJobState::busy ? QStringLiteral("Preparing the waveform…")
                                               : QStringLiteral("Edit audio (crop / cut)"));
  // The same condition as in showForm. A change needs a new layout because More takes a slot of
  // 44, and the tools to its left move by that much.
  const bool showMore = !collapsed_ && recording_->orig.has_value();
  if (more_->isVisibleTo(this) != showMore) {
    more_->setVisible(showMore);
    requestLayout();
  }
}

// Runs an edit or a revert with playback paused and the edit tool inert, then takes over the
// result and reports it through onEdited. A second call while one is running returns at once. The
// action is taken by value, so what it captured lives as long as this coroutine.
QCoro::Task<> PlaybackBar::_change(std::function<QCoro::Task<std::optional<SketchRecording>>()> action) {
  if (busy_) co_return;
  const QPointer<PlaybackBar> self(this);
  // The host hears of a saved change even when this bar went while the editor was open.
  const std::function<void(const SketchRecording&)> edited = config_.onEdited;
  config_.controller->pause();
  busy_ = true;
  syncEditTools();
  std::optional<SketchRecording> changed;
  try {
    auto running = action();
    changed = co_await running;
  } catch (...) {
    // A failed action must release the tool too, or it would stay inert for the rest of the bar's
    // life. The exception then goes on to whoever launched the change.
    if (self) {
      busy_ = false;
      syncEditTools();
    }
    throw;
  }
  // With the bar gone, only locals of the coroutine may be used: the result and the callback
  // copied before the wait.
  if (!self) {
    if (changed && edited) edited(*changed);
    co_return;
  }
  busy_ = false;
  syncEditTools();
  // No result means there is nothing to take over, so the host is not called.
  if (!changed) co_return;
  *recording_ = *changed;
  // The host may replace this bar for the new audio: nothing of it is touched after the call.
  const SketchRecording recording = *recording_;
  if (edited) edited(recording);
}

void PlaybackBar::_edit() {
  if (busy_) return;
  const QPointer<QWidget> context(this);
  const SketchRecording recording = *recording_;
  const QString docId = config_.docId;
  // Until the waveform is ready the request goes out without _change: playback is not paused,
  // busy_ stays false and the icon keeps showing the waveform's own state. The result of this call
  // is not used.
  if (audio_editor::waveformState(recording) != AudioJobState::ready) {
    // The lambda is a coroutine and is itself destroyed after this statement. It therefore
    // captures nothing and takes its values as parameters, which are copied into the coroutine;
    // captures would dangle after the first suspension.
    uncaught::launch([](QPointer<QWidget> at, SketchRecording r, QString doc) -> QCoro::Task<> {
      auto opening = audio_editor::openAudioEditor(at, r, doc);
      co_await opening;
    }(context, recording, docId));
    return;
  }
  std::function<QCoro::Task<std::optional<SketchRecording>>()> open = [context, recording, docId] {
    return audio_editor::openAudioEditor(context, recording, docId);
  };
  uncaught::launch(_change(std::move(open)));
}

QCoro::Task<> PlaybackBar::_revert() {
  const QPointer<QWidget> context(this);
  const SketchRecording recording = *recording_;
  const QString docId = config_.docId;
  std::function<QCoro::Task<std::optional<SketchRecording>>()> revert = [context, recording, docId] {
    return audio_editor::revertRecordingToOriginal(context, recording, docId);
  };
  auto changing = _change(std::move(revert));
  co_await changing;
}

// Unlike an edit or a revert this does not go through _change: playback goes on, the edit tool
// stays usable, and the host hears of it through onChanged instead of onEdited.
QCoro::Task<> PlaybackBar::_discardOriginal() {
  const QPointer<PlaybackBar> self(this);
  auto asking = audio_editor::discardRecordingOriginal(QPointer<QWidget>(this), *recording_);
  const std::optional<SketchRecording> changed = co_await asking;
  if (!self || !changed) co_return;
  *recording_ = *changed;
  // Hides More once the recording has no kept original.
  syncEditTools();
  if (config_.onChanged) config_.onChanged(*recording_);
}

QCoro::Task<> PlaybackBar::_more() {
  const QPointer<PlaybackBar> self(this);
  const ui::RouteFuture chosen =
      ui::showMenu(more_, {QStringLiteral("Revert to original"), QStringLiteral("Delete kept original")});
  const QVariant item = co_await chosen;
  // Closing the menu without a choice gives an invalid value. Otherwise the value is the position
  // in the list above, so 0 is the revert; reordering the entries means changing the test below.
  if (!self || !item.isValid()) co_return;
  if (item.toInt() == 0) {
    auto reverting = _revert();
    co_await reverting;
  } else {
    auto discarding = _discardOriginal();
    co_await discarding;
  }
}

void PlaybackBar::_transcribe() {
  // The destructor closes the transcript window by this same controller.
  transcript_window::transcribeFrom(this, *recording_, config_.docId, config_.controller);
}

void PlaybackBar::_startRename() {
  if (collapsed_) return;
  nameField_->setText(recording_->title);
  renaming_ = true;
  renameLayer_->setActive(true);
  // showForm puts the field on screen first, so that the focus and the selection go to a visible
  // field.
  showForm();
  nameField_->setFocus(Qt::OtherFocusReason);
  nameField_->selectAll();
}

// Return, Escape, loss of focus and collapsing all end up here, and whichever comes first does the
// work.
void PlaybackBar::_commitRename() {
  if (!renaming_) return;
  const QString text = nameField_->text().trimmed();
  // Cleared before showForm hides the field: hiding a focused field takes its focus away, which
  // leads back here through onBlur, and the cleared flag stops that second commit.
  renaming_ = false;
  renameLayer_->setActive(false);
  showForm();
  // An empty name keeps the old title, and an unchanged one is not reported to the host.
  if (text.isEmpty() || text == recording_->title) return;
  recording_->title = text;
  title_->update();
  if (config_.onChanged) config_.onChanged(*recording_);
}

QString PlaybackBar::downloadName(const SketchRecording& recording) {
  // The title " Talk 1/2 " with the type "audio/mpeg" gives "Talk 1_2.mp3". A title with nothing
  // usable in it, such as "...", becomes "recording" plus the extension.
  QString base = savableName(recording.title.trimmed());
  if (base.isEmpty()) base = QStringLiteral("recording");
  return base + u'.' + extensionOf(recording.mime);
}

QCoro::Task<> PlaybackBar::_download() {
  const QPointer<PlaybackBar> self(this);
  // A copy, because the bar's recording can be renamed or edited while the read is waiting; the
  // bytes and the suggested name then still belong together.
  const SketchRecording recording = *recording_;
  auto read = MediaStore::get(recording.currentMediaId());
  std::optional<QByteArray> bytes;
  try {
    bytes = co_await std::move(read);
  } catch (const std::exception&) {
    // A read that throws is treated like audio that is not there, and both end in the same toast.
    bytes.reset();
  }
  if (!self) co_return;
  if (!bytes) {
    toast(QStringLiteral("The audio isn't on this device"), 3000);
    co_return;
  }
  const QString suggested = downloadName(recording);
  const QString path = chooseSavePath
                           ? chooseSavePath(this, suggested)
                           : QFileDialog::getSaveFileName(this, QStringLiteral("Download"), suggested);
  if (path.isEmpty()) co_return;
  // Written beside the target and moved over it once whole: a failed save
  // leaves no partial file behind.
  QSaveFile out(path);
  // Opening, writing every byte and committing must all succeed; a short write counts as a
  // failure.
  if (!out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size() || !out.commit()) {
    // The reason is fetched before the write is cancelled, while it still describes the failed
    // step.
    const QString why = out.errorString();
    out.cancelWriting();
    // The dialog runs its own event loop, so the bar may have gone while it was open. The save
    // needs only locals and finishes anyway; just the toast needs the bar.
    if (self) toast(QStringLiteral("The recording could not be saved: ") + why, 4000);
  }
}

void PlaybackBar::showPlayerError() {
  const std::optional<QString>& error = config_.controller->error.value();
  if (error) toast(*error, 8000);
}

void PlaybackBar::toast(const QString& text, qint64 ms) {
  ui::ToastMessenger* messenger = ui::ToastMessenger::maybeOf(this);
  if (!messenger) return;
  ui::Toast t;
  t.content = ui::ToastContent::plain(text);
  t.durationMs = ms;
  t.persist = false;
  messenger->showToast(std::move(t), this);
}

void PlaybackBar::layoutChildren() {
  const double w = width();
  const double h = height();
  if (!collapsed_) {
    // Tools are placed from the right edge inwards, each 40 wide with a gap of 4. At a width of
    // 400, with an edit tool but no More, locate or pin, close goes to 352, transcript to 308 and
    // edit to 264. The title box then runs from 16 to 258.
    double right = w - kPad + 4;
    right -= 40;
    close_->move(int(right), int(kPad));
    // A hidden More takes no slot, so the tools beside it close the gap.
    if (more_ && more_->isVisibleTo(this)) {
      right -= 44;
      more_->move(int(right), int(kPad));
    }
    if (locate_) {
      right -= 44;
      locate_->move(int(right), int(kPad));
    }
    if (pin_) {
      right -= 44;
      pin_->move(int(right), int(kPad));
    }
    right -= 44;
    transcript_->move(int(right), int(kPad));
    if (edit_) {
      right -= 44;
      edit_->move(int(right), int(kPad));
    }
    const QRect titleBox = QRectF(kPad + 4, kPad, std::max(0.0, right - kPad - 10), 40).toRect();
    title_->setGeometry(titleBox);
    nameField_->setGeometry(titleBox);
    timeline_->setGeometry(QRectF(kPad + 4, kPad + 44, std::max(0.0, w - 2 * kPad - 8), 24).toRect());
    transport_->setGeometry(QRectF(kPad, kPad + 72, std::max(0.0, w - 2 * kPad), 48).toRect());
  } else {
    // The play button is 34 high and the other two are 40, so 17 and 20 centre them. At a width of
    // 400 close is at 308 and expand at 352.
    const double cy = h / 2;
    miniPlay_->move(int(kPad), int(cy - 17));
    expand_->move(int(w - kPad - 40 + 4), int(cy - 20));
    miniClose_->move(int(w - kPad - 84 + 4), int(cy - 20));
  }
}

void PlaybackBar::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  sketch_audio::paintAudioSurface(p, this);
  if (!collapsed_) return;
  // Title over a thin progress bar, then the time.
  const QFont titleFont = theme.text.bodyMedium.font();
  const QFont timeFont = theme.text.labelMedium.font();
  const double timeWidth = sketch_audio::tabularWidth(timeFont, miniTime_);
  // These edges repeat the positions from layoutChildren and must change with them: 12 of padding,
  // the play button of 34 and a gap of 10 on the left, the two tools and a gap on the right. At a
  // width of 400 with a time text of 70, the row runs from 56 to 296 and the title column is 160
  // wide.
  const double left = kPad + 34 + 10;
  const double right = width() - kPad - 84 - 8;
  const double column = std::max(0.0, right - timeWidth - 10 - left);
  p.setFont(titleFont);
  p.setPen(theme.colors.onSurface);
  p.drawText(QRectF(left, height() / 2 - 18, column, 20), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(titleFont).elidedText(recording_->title, Qt::ElideRight, column));
  const QRectF track(left, height() / 2 + 6, column, 3);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::withOpacity(theme.colors.onSurface, 0.14));
  p.drawRoundedRect(track, 1.5, 1.5);
  p.setBrush(theme.colors.primary);
  // syncCollapsedRow keeps the fraction between 0 and 1, so the fill stays inside the track: 0.25
  // of a 160 wide track is 40.
  p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * miniFraction_, 3), 1.5, 1.5);
  p.setFont(timeFont);
  p.setPen(theme.colors.onSurfaceVariant);
  sketch_audio::drawTabular(p, QRectF(right - timeWidth, 0, timeWidth, height()), miniTime_, Qt::AlignRight);
}
