/*
 * Ties the transcript's state to the widgets that show it and to the audio player. User input from
 * the title bar, paragraphs, action bar and menus goes into state_, which answers through
 * callbacks set in the constructor; these save the transcript, show notices, scroll, or bring
 * views_ and the selection in line. Player positions enter through _attach() and end in _reveal()
 * while following is on. The dialogs and loaders are coroutines that can outlive the window, so
 * each checks a QPointer after waiting. Paragraph views match the state's paragraphs by position,
 * and syncParagraphs() must run after the paragraphs change.
 */
#include "screens/panes/players/transcript_window.h"

#include <QtCore/QDebug>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <cmath>

#include "ai/transcript_store.h"
#include "ai/transcription_routes.h"
#include "audio/audio_player_io.h"
#include "audio/audio_tools_io.h"
#include "audio/sketch_recordings.h"
#include "base/uncaught.h"
#include "screens/panes/doc_menus.h"
#include "screens/panes/players/retranscribe_dialog.h"
#include "screens/panes/players/sketch_audio.h"
#include "screens/panes/players/sketch_audio_views.h"
#include "screens/panes/players/speaker_dialog.h"
#include "screens/panes/players/transcript_action_bar.h"
#include "screens/panes/players/transcript_dock.h"
#include "screens/panes/players/transcript_paragraph_view.h"
#include "screens/panes/players/transcript_select_drag.h"
#include "screens/panes/players/transcript_title_bar.h"
#include "screens/panes/players/transcript_tools.h"
#include "screens/panes/text_prompt.h"
#include "ui/controls.h"
#include "ui/curves.h"
#include "ui/navigator.h"
#include "ui/popups.h"
#include "ui/scroll_view.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "ui/toast.h"

namespace {

constexpr double kBodySide = 20;
constexpr double kBodyTop = 16;
constexpr double kBodyBottom = 72;

// Painting and measuring share this one text; were they to differ, the note's height would no
// longer fit its words.
const QString& untimedNote() {
  static const QString text =
      QStringLiteral("This transcript has no timings — re-transcribe it to follow along with playback.");
  return text;
}

// The order matters: _openMenu() tells the entries apart by their index, 0 for copying and 1 for
// transcribing again.
QStringList menuEntries() { return {QStringLiteral("Copy transcript"), QStringLiteral("Re-transcribe…")}; }

// Saving failures reach only the log: the window keeps the user's change.
QCoro::Task<> storeQuietly(SketchRecording recording, Transcript transcript) {
  try {
    // Both parameters are taken by value, so they live in the coroutine's frame and stay valid
    // until the store has finished, even when the window is gone.
    auto storing = transcript_store::storeTranscript(recording, transcript);
    co_await storing;
  } catch (const std::exception& error) {
    qDebug().noquote() << QStringLiteral("transcript: store failed: ") + QString::fromUtf8(error.what());
  }
}

// The column of paragraphs inside the scroll view, as tall as they are, with
// the note of an untimed transcript below them.
class ParagraphColumn : public ui::View {
 public:
  // Keeps a reference to the window's own list of views, so paragraphs added or removed there
  // count at the next measuring without being handed over.
  ParagraphColumn(const std::vector<TranscriptParagraphView*>& views, bool untimed, QWidget* parent)
      : View(parent), views_(views), untimed_(untimed) {}
  QSize sizeHint() const override { return {width(), int(stack(width(), false))}; }
  // Measures the column and, with place set, also positions the views, so both use the same sums.
  // Two paragraphs of 100 and 60 give 16 + 160 + 72 = 248, and the second starts at y = 116. At a
  // width of 400 each view is 360 wide.
  double stack(int width, bool place) const {
    double y = kBodyTop;
    for (TranscriptParagraphView* view : views_) {
      const int h = view->heightForWidth(width - int(2 * kBodySide));
      if (place) view->setGeometry(int(kBodySide), int(y), width - int(2 * kBodySide), h);
      y += h;
    }
    if (untimed_) y += noteHeight(width);
    return y + kBodyBottom;
  }

 protected:
  void layoutChildren() override {
    const int h = int(std::ceil(stack(width(), true)));
    // Resizing only on a difference lets the layout settle instead of setting itself off again.
    if (h != height()) resize(width(), h);
  }
  void paintEvent(QPaintEvent*) override {
    if (!untimed_) return;
    QPainter p(this);
    p.setFont(ui::Theme::of(this).text.bodyMedium.fontAt(12, QFont::Normal));
    p.setPen(ui::Theme::of(this).colors.onSurfaceVariant);
    // Counts back from the bottom edge, which lands just under the last paragraph as long as the
    // height came from stack().
    const double top = height() - kBodyBottom - noteHeight(width());
    p.drawText(QRectF(kBodySide, top, width() - 2 * kBodySide, noteHeight(width())),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, untimedNote());
  }

 private:
  double noteHeight(int width) const {
    const QFontMetricsF metrics(ui::Theme::of(this).text.bodyMedium.fontAt(12, QFont::Normal));
    // The box gives the wrapping its width, and its height of 1000 is just generous room. The
    // floor of 1 keeps the width positive before the first layout, when width() may be 0.
    return metrics
        .boundingRect(QRectF(0, 0, std::max(1.0, width - 2 * kBodySide), 1000), Qt::TextWordWrap,
                      untimedNote())
        .height();
  }
  const std::vector<TranscriptParagraphView*>& views_;
  bool untimed_;
};

}  // namespace

// state_ groups its transcript while it is being constructed, before its callbacks are set, so
// nothing reaches the widgets until they exist. The body then creates the widgets, fills in the
// callbacks and connects or loads a player, in that order.
TranscriptWindow::TranscriptWindow(SketchRecording recording, Transcript transcript, QString docId,
                                   AudioPlayerController* controller, QWidget* parent)
    : View(parent),
      recording_(std::make_unique<SketchRecording>(std::move(recording))),
      docId_(std::move(docId)),
      controller_(controller),
      state_(std::move(transcript)) {
  messenger_ = new ui::ToastMessenger(this);
  inside_ = new QWidget;
  messenger_->setChild(inside_);
  // The title bar reads the state but changes it only through these callbacks, at least as far as
  // this window's own handlers go.
  titleBar_ = new TranscriptTitleBar(*recording_, state_,
                                     {.undo = [this] { state_._undoLast(); },
                                      .openSearch = [this] { openSearch(); },
                                      .menu = [this] { uncaught::launch(_openMenu()); },
                                      .close = [this] { closeWith(); },
                                      .step = [this](int direction) { step(direction); },
                                      .closeSearch = [this] { closeSearch(); },
                                      .queryChanged = [this] { runSearch(); }},
                                     this);

  body_ = new ui::ScrollView(ui::ScrollAxis::Vertical, inside_);
  // The drag knows no paragraphs: it turns a global point into a sentence through segAtGlobal()
  // and hands that to extendTo(), which keeps the selection's fixed end.
  drag_ = std::make_unique<TranscriptSelectDrag>(
      body_, [this](QPointF global) { return segAtGlobal(global); },
      [this](int sentence) { state_.extendTo(sentence); });
  column_ = new ParagraphColumn(views_, !state_.transcript().timed, nullptr);
  body_->setContent(column_);
  // A scroll by hand stops following the playback.
  new ui::ScrollNotificationListener(body_, [this](const ui::ScrollNotification& n) {
    // The byUser test tells a scroll by hand from the window's own scrolling in _reveal(), which
    // must not switch following off.
    if (n.byUser && n.kind == ui::ScrollNotification::Kind::Start && state_.follow) {
      state_.follow = false;
      syncFollow();
    }
    return false;
  });
  follow_ = new ui::Button(ui::Button::Variant::Filled, QStringLiteral("Follow playback"), {}, inside_);
  // Scrolls at once, since the state asks for a reveal only when the playing sentence changes,
  // which could take a while in a long sentence.
  follow_->onPressed = [this] {
    state_.follow = true;
    syncFollow();
    if (state_.playState().sentence() >= 0) _reveal(state_.playState().sentence());
  };
  follow_->hide();
  actionBar_ = new TranscriptActionBar(state_, this);
  actionBar_->onAction = [this](SentenceActionKind kind) { onAction(kind); };
  actionBar_->hide();

  // The store callback holds its own copy of the recording, so a save under way does not depend on
  // recording_.
  const SketchRecording stored = *recording_;
  state_.store = [stored](const Transcript& t) { uncaught::launch(storeQuietly(stored, t)); };
  state_.say = [this](const QString& text, bool undoable) { say(text, undoable); };
  state_.reveal = [this](int sentence) { _reveal(sentence); };
  // The views must match the new paragraphs before the selection is redrawn. This also covers
  // changes that reset the selection without calling selectionChanged, as undo does.
  state_.regrouped = [this] {
    syncParagraphs();
    syncSelection();
  };
  state_.selectionChanged = [this] { syncSelection(); };
  // A player passed in belongs to the caller and gets no dock here. Otherwise the dock appears at
  // once with the recording's length, 90500 becoming 90.5, and is connected when the loading ends.
  if (controller_) {
    _attach(controller_);
  } else {
    dock_ = new TranscriptDock(double(recording_->dur) / 1000.0, this);
    uncaught::launch(_loadPlayer());
  }
  const Transcript& t = state_.transcript();
  // Alignment needs timings to work from, and a transcript that is already aligned or names an
  // engine is left as it is.
  if (t.timed && !t.aligned && !t.engine) uncaught::launch(_alignOld());
  // The follow button also depends on whether a sentence is playing, so each change of the play
  // state checks it again.
  keep(state_.playState().listen([this] { syncFollow(); }));
  syncParagraphs();
  state_._onPosition();
}

// Child widgets are deleted by the base destructor, after this class's members. The dock would
// therefore outlive ownPlayer_, so it is detached here, while the player still exists.
TranscriptWindow::~TranscriptWindow() {
  drag_.reset();
  // The views and listeners that hold the player go before it.
  if (dock_) dock_->detach();
  playerListeners_.clear();
  // Both callbacks hold a bare pointer to the player, so they are emptied along with its
  // listeners.
  state_.position = nullptr;
  state_.seekPaused = nullptr;
}

// Called once per window, either from the constructor or when the window's own player has loaded.
// Listeners are added without clearing earlier ones, so a second call would leave those of the
// first player running.
void TranscriptWindow::_attach(AudioPlayerController* player) {
  controller_ = player;
  state_.position = [player] { return player->position.value(); };
  // Pausing comes first, so that the player rests at the new place instead of running on from it.
  state_.seekPaused = [player](double seconds) {
    if (player->playing.value()) player->pause();
    player->seek(seconds);
  };
  playerListeners_.push_back(player->position.listen([this](const double&) { state_._onPosition(); }));
  // Starting playback brings the current sentence back into view even though it has not changed, a
  // case that _onPosition() leaves alone.
  playerListeners_.push_back(player->playing.listen([this](const bool& playing) {
    if (playing && state_.follow && state_.playState().sentence() >= 0)
      _reveal(state_.playState().sentence());
    syncFollow();
  }));
  if (dock_) {
    dock_->attach(*player);
    requestLayout();
  }
  // Takes over the player's present position now rather than at its next change.
  state_._onPosition();
}

// The sink is handed to the loader and may be called late; the QPointer makes a note that arrives
// after closing do nothing.
std::function<void(const QString&)> TranscriptWindow::noteSink() {
  const QPointer<TranscriptWindow> self(this);
  return [self](const QString& note) {
    if (self && self->dock_) self->dock_->setNote(note);
  };
}

QCoro::Task<> TranscriptWindow::_loadPlayer() {
  const QPointer<TranscriptWindow> self(this);
  auto loading = sketch_audio::loadRecordingPlayer(*recording_, docId_, noteSink(), false);
  std::unique_ptr<AudioPlayerController> player = co_await loading;
  // A player that comes after the window closed goes with this frame.
  if (!self || !player) co_return;
  // The window takes ownership before _attach() stores bare pointers, so that the player lives as
  // long as its users.
  self->ownPlayer_ = std::move(player);
  self->_attach(self->ownPlayer_.get());
}

// Runs in the background and gives up quietly when the audio is missing, cannot be decoded or
// holds no samples; the transcript then stays as it was.
QCoro::Task<> TranscriptWindow::_alignOld() {
  const QPointer<TranscriptWindow> self(this);
  try {
    // A recording without a media id of its own is looked up by its recording id.
    auto fetching = transcript_store::mediaBytes(recording_->media.value_or(recording_->id), docId_);
    const std::optional<QByteArray> bytes = co_await fetching;
    if (!self || !bytes) co_return;
    const std::optional<audio_edit::DecodedAudio> decoded = audio_tools_io::decodeAudioMono(*bytes, 8000);
    if (!decoded || decoded->samples.empty()) co_return;
    // Reads the transcript after the wait, not before, so edits made while the audio was being
    // fetched are kept.
    self->state_.replaceTranscript(transcription_routes::_alignDecoded(self->state_.transcript(), *decoded));
  } catch (const std::exception& error) {
    qDebug().noquote() << QStringLiteral("transcript: align failed: ") + QString::fromUtf8(error.what());
  }
}

// Keys and views run in parallel by position. Both sizes bound the loop because the state can
// already have regrouped while the views still lag behind.
TranscriptParagraphView* TranscriptWindow::viewOfKey(int key) const {
  const std::vector<int>& keys = state_.paragraphKeys();
  for (size_t i = 0; i < keys.size() && i < views_.size(); ++i)
    if (keys[i] == key) return views_[i];
  return nullptr;
}

// Reuses views by position rather than rebuilding them: going from 3 paragraphs to 5 keeps three
// views and creates two, and going back deletes the last two. Also runs at the end of each layout,
// because the heights depend on the body's width.
void TranscriptWindow::syncParagraphs() {
  const size_t count = state_.paragraphs().size();
  while (views_.size() > count) {
    delete views_.back();
    views_.pop_back();
  }
  // Kept views are set again too, as the paragraph at their position may now hold other sentences.
  for (size_t i = 0; i < views_.size(); ++i) views_[i]->setParagraph(int(i));
  while (views_.size() < count) {
    auto* view = new TranscriptParagraphView(state_, int(views_.size()), column_);
    view->onTapSentence = [this](int sentence) {
      // Shift is read at the moment of the tap, and it decides between cueing a sentence and
      // extending the selection.
      state_.tapSentence(sentence, QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
      syncFollow();
    };
    view->onStartSelect = [this](int sentence) {
      if (state_.startSelect(sentence)) syncFollow();
    };
    view->onDrag = [this](QPointF global) { drag_->dragTo(global); };
    view->onEndDrag = [this] { drag_->end(); };
    // Looks the paragraph up when tapped, since the view may have been given other sentences since
    // it was made. The coroutine receives its own copy of the sentence list, so a later regrouping
    // cannot pull it away.
    view->onSpeaker = [this, view] {
      const TranscriptPara& para = state_.paragraphs().at(size_t(view->paragraph()));
      uncaught::launch(_pickSpeaker(para.speaker, para.segments, false));
    };
    view->onStamp = [this](int sentence) {
      state_.cue(sentence);
      syncFollow();
    };
    view->show();
    views_.push_back(view);
  }
  titleBar_->undoButton()->setSquareEnabled(!state_.undoStack().empty());
  // The column is sized by hand because its height follows from the text wrapped at the body's
  // width.
  column_->resize(body_->width(), int(static_cast<ParagraphColumn*>(column_)->stack(body_->width(), true)));
  for (TranscriptParagraphView* view : views_) view->update();
  update();
}

// Ends a running drag once the selection is gone. The bar takes its height from the body, so the
// layout runs again, but only when the bar appears or disappears.
void TranscriptWindow::syncSelection() {
  const bool shown = state_.hasSelection();
  if (!shown) drag_->end();
  actionBar_->sync();
  if (shown != actionBar_->isVisible()) {
    actionBar_->setVisible(shown);
    requestLayout();
  }
  for (TranscriptParagraphView* view : views_) view->update();
  update();
}

// The button shows while audio plays with a known current sentence and following is off; a paused
// player hides it. An unchanged answer skips the layout.
void TranscriptWindow::syncFollow() {
  const bool shown =
      !state_.follow && controller_ && controller_->playing.value() && state_.playState().sentence() >= 0;
  if (shown == follow_->isVisible()) return;
  follow_->setVisible(shown);
  requestLayout();
}

void TranscriptWindow::onAction(SentenceActionKind kind) {
  const int lo = state_.selectionLow();
  switch (kind) {
    case SentenceActionKind::speaker:
      // Speaker and Edit are offered only for a selection of one sentence, so its low end is that
      // sentence.
      uncaught::launch(_pickSpeaker(state_.transcript().segments.at(size_t(lo)).speaker, {lo}, true));
      break;
    case SentenceActionKind::edit:
      uncaught::launch(_editSentence(lo));
      break;
    case SentenceActionKind::copy:
      _copy(state_.selectionText(), state_.copiedMessage());
      break;
    case SentenceActionKind::all:
      state_.selectAll();
      break;
    case SentenceActionKind::done:
      state_.deselect();
      break;
  }
}

QCoro::Task<> TranscriptWindow::_editSentence(int sentence) {
  const QPointer<TranscriptWindow> self(this);
  // Keeps a copy of the sentence rather than its index: others may be removed while the prompt is
  // open, and applyEdit() finds it again by its contents.
  const TranscriptSegment original = state_.transcript().segments.at(size_t(sentence));
  auto asking =
      pane_popup::promptTrimmed(this, TextPromptOptions{.title = QStringLiteral("Edit sentence"),
                                                        .hint = QStringLiteral("The words of this sentence"),
                                                        .initial = original.text,
                                                        .confirm = QStringLiteral("Save"),
                                                        .caption = state_.editCaption(sentence),
                                                        .multiline = true,
                                                        .deleteLabel = QStringLiteral("Delete sentence"),
                                                        .width = 460});
  const std::optional<QString> answer = co_await asking;
  // The window check must come first, as no member may be touched once the window is gone. A
  // cancelled prompt changes nothing.
  if (!self || !answer) co_return;
  self->state_.applyEdit(original, *answer);
}

// The sentence list is passed by value because it must last through one or two dialogs.
QCoro::Task<> TranscriptWindow::_pickSpeaker(int speaker, std::vector<int> sentences, bool single) {
  const QPointer<TranscriptWindow> self(this);
  auto asking = speaker_dialog::ask(this, state_.transcript(), speaker, int(sentences.size()), single);
  const std::optional<SpeakerChoice> choice = co_await asking;
  if (!self || !choice) co_return;
  std::optional<QString> newName;
  if (choice->newSpeaker) {
    auto naming = pane_popup::promptTrimmed(self, TextPromptOptions{.title = QStringLiteral("New speaker"),
                                                                    .hint = QStringLiteral("Name (optional)"),
                                                                    .initial = QString(),
                                                                    .confirm = QStringLiteral("Add"),
                                                                    .caption = std::nullopt,
                                                                    .multiline = false,
                                                                    .deleteLabel = std::nullopt,
                                                                    .width = 460});
    newName = co_await naming;
    // Cancelling the name prompt drops the whole choice, while confirming an empty name still goes
    // ahead, as the name is optional.
    if (!self || !newName) co_return;
  }
  self->state_.applyPick(*choice, speaker, sentences, newName);
}

QCoro::Task<> TranscriptWindow::_retranscribe() {
  const QPointer<TranscriptWindow> self(this);
  auto asking = retranscribe_dialog::ask(this, int(state_.transcript().speakers().size()));
  const std::optional<int> count = co_await asking;
  if (!self || !count) co_return;
  // The window does not transcribe by itself: it closes with a result such as "retry:2", holding
  // the chosen count, for whoever opened the route.
  self->closeWith(QStringLiteral("retry:") + QString::number(*count));
}

QCoro::Task<> TranscriptWindow::_openMenu() {
  const QPointer<TranscriptWindow> self(this);
  const QStringList entries = menuEntries();
  auto showing = ui::showMenu(titleBar_->moreButton(), entries);
  const QVariant chosen = co_await showing;
  // An invalid value means that no entry was chosen. It has to be caught here, because toInt()
  // would turn it into 0, the copy entry.
  if (!self || !chosen.isValid()) co_return;
  if (chosen.toInt() == 0)
    self->_copy(self->state_.transcript().toPlainText(), QStringLiteral("Transcript copied"));
  if (chosen.toInt() == 1) co_await self->_retranscribe();
}

void TranscriptWindow::_copy(const QString& text, const QString& message) {
  QGuiApplication::clipboard()->setText(text);
  say(message, false);
}

// Goes through the paragraphs from the top and takes the first whose text ends at or below the
// point. The gap under a paragraph is not part of its text, so a point there belongs to the next
// one. Views without a text layout are passed over.
int TranscriptWindow::segAtGlobal(QPointF global) const {
  TranscriptParagraphView* last = nullptr;
  for (TranscriptParagraphView* view : views_) {
    if (!view->textLayout()) continue;
    last = view;
    const double bottom =
        view->mapToGlobal(QPointF(0, view->height() - TranscriptParagraphView::kBottomGap)).y();
    if (bottom >= global.y()) return view->segAt(view->mapFromGlobal(global));
  }
  // A point under the last text still selects in that paragraph, which lets a drag run past the
  // end.
  return last ? last->segAt(last->mapFromGlobal(global)) : -1;
}

// Goes from the sentence to its paragraph, that paragraph's view and the text line holding the
// position. A line at 1000 in a viewport of 600 scrolls to 1000 - 0.3 * 600 = 820, kept within the
// scroll range. Does nothing before the view has a text layout or the body a height.
void TranscriptWindow::_reveal(int sentence, int offset) {
  if (sentence < 0 || sentence >= int(state_.transcript().segments.size())) return;
  const int paragraph = state_.paragraphOf(sentence);
  TranscriptParagraphView* view = viewOfKey(state_.paragraphKeys().at(size_t(paragraph)));
  const QTextLayout* layout = view ? view->textLayout() : nullptr;
  if (!layout || body_->height() <= 0) return;
  // The layout counts characters through the whole paragraph, so a search hit needs the sentence's
  // offset plus its own start.
  const int at = state_.offsetOf(sentence) + offset;
  double top = 0;
  const QTextLine line = layout->lineForTextPosition(at);
  if (line.isValid()) top = line.y();
  const double inContent = view->y() + view->textTop() + top;
  const ui::ScrollMetrics m = body_->metrics();
  const double target = std::clamp(inContent - kRevealFraction * m.viewport, m.minExtent, m.maxExtent);
  // Differences under 2 pixels are not worth an animation.
  if (std::abs(target - m.pixels) < 2) return;
  body_->animateTo(target, kRevealMs, ui::curves::easeOutCubic);
}

void TranscriptWindow::openSearch() {
  // Must be set before runSearch(), because the state looks for hits only while searching is on.
  state_.searching = true;
  titleBar_->showSearch(true);
  runSearch();
  requestLayout();
}

// Empties the field and runs the empty query first, which clears the hits and their marks in the
// views. The focus then returns to the window, since the search field it came from is being put
// away.
void TranscriptWindow::closeSearch() {
  titleBar_->searchField()->setText(QString());
  runSearch();
  state_.searching = false;
  titleBar_->showSearch(false);
  setFocus(Qt::OtherFocusReason);
  requestLayout();
}

void TranscriptWindow::runSearch() {
  state_.setQuery(titleBar_->searchField()->text());
  const bool any = !state_.hits().empty();
  titleBar_->setHits(any);
  for (TranscriptParagraphView* view : views_) view->update();
  update();
  if (any) showHit();
}

// With no hits there is nothing to step to, and showHit() relies on a current one.
void TranscriptWindow::step(int direction) {
  if (state_.hits().empty()) return;
  state_.stepHit(direction);
  for (TranscriptParagraphView* view : views_) view->update();
  update();
  showHit();
}

// Needs at least one hit, as the current index is -1 without any. Following is switched off, or
// the next spoken sentence would scroll the hit away.
void TranscriptWindow::showHit() {
  state_.follow = false;
  syncFollow();
  const TranscriptHit hit = state_.hits().at(size_t(state_.currentHit()));
  _reveal(hit.sentence, hit.start);
}

// One call undoes one thing: with a search and a selection both open, the first closes the search,
// the second clears the selection and the third returns false.
bool TranscriptWindow::escape() {
  if (state_.searching) {
    closeSearch();
    return true;
  }
  if (state_.hasSelection()) {
    state_.deselect();
    return true;
  }
  return false;
}

void TranscriptWindow::closeWith(const QString& result) {
  ui::Navigator* navigator = ui::Navigator::maybeOf(this);
  if (!navigator) return;
  // Pops only while this window's route is on top; otherwise the pop would close a dialog lying
  // above it.
  if (ui::Route* route = ui::Navigator::routeOf(this); route && navigator->top() == route)
    navigator->pop(result.isEmpty() ? QVariant() : QVariant(result));
}

void TranscriptWindow::say(const QString& text, bool undoable) {
  // Without a visible messenger the notice is dropped, not kept for later.
  if (!messenger_->isVisible()) return;
  doc_header::DocToastOptions options;
  const bool playing = controller_ && controller_->playing.value();
  // True in nearly the same cases in which the follow button shows at the foot of the body.
  options.aboveBar = !state_.follow && playing;
  if (undoable) {
    options.durationMs = TranscriptWindowState::kUndoableToastMs;
    options.actionLabel = QStringLiteral("Undo");
    options.onAction = [this] { state_._undoLast(); };
  } else {
    options.durationMs = TranscriptWindowState::kToastMs;
  }
  doc_header::showDocToast(inside_, text, options);
}

// Works inwards from the edges, and the body gets what is left. With a height of 600, a dock of 80
// and a bar of 50, the dock lies at 520, the bar at 469, and the body runs from 61 to 468. The
// extra pixel each part takes is where paintEvent() draws its line.
void TranscriptWindow::layoutChildren() {
  const double w = width();
  titleBar_->setGeometry(0, 0, int(w), int(kStripHeight));
  double bottom = height();
  if (dock_) {
    const int h = dock_->preferredHeight();
    dock_->setGeometry(0, int(bottom - h), int(w), h);
    bottom -= h + 1;
  }
  if (actionBar_->isVisible()) {
    const int h = actionBar_->preferredHeight();
    actionBar_->setGeometry(0, int(bottom - h), int(w), h);
    bottom -= h + 1;
  }
  // The notices show over the body only.
  const double top = kStripHeight + 1;
  const QRect area = QRectF(0, top, w, std::max(0.0, bottom - top)).toRect();
  messenger_->setGeometry(area);
  // The body lives inside the messenger's child, so its origin is 0, 0 and not the area's place in
  // the window.
  body_->setGeometry(QRect(QPoint(0, 0), area.size()));
  if (follow_->isVisible()) {
    const QSize hint = follow_->sizeHint();
    follow_->setGeometry(area.width() - 16 - hint.width(), area.height() - 14 - hint.height(), hint.width(),
                         hint.height());
    follow_->raise();
  }
  // Comes last because the paragraphs wrap to the body's new width.
  syncParagraphs();
}

void TranscriptWindow::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(theme.colors.outlineVariant, 1));
  p.setBrush(theme.dialog.background);
  // The half pixel inset puts the outline, 1 wide, on whole pixels and inside the window.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
  QColor divider = theme.colors.onSurface;
  divider.setAlphaF(0.08f);
  p.fillRect(QRectF(0, kStripHeight, width(), 1), divider);
  if (actionBar_->isVisible()) {
    QColor line = theme.colors.primary;
    line.setAlphaF(0.22f);
    p.fillRect(QRectF(0, actionBar_->y() - 1, width(), 1), line);
  }
  if (dock_) p.fillRect(QRectF(0, dock_->y() - 1, width(), 1), divider);
}
