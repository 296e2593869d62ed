/*
 * Shows a transcript as a scrolling column of paragraph views and links them to the audio player.
 * The window owns a state object that holds the transcript and the edits, and reaches back through
 * hooks set in the constructor: store, say, reveal, regrouped and position. Player ticks go into
 * the state, which works out the playing sentence and asks the window to scroll to it. Edits
 * regroup the state, which makes the window bring its views in line. The views refer to paragraphs
 * by index, so they must be synced after each regrouping.
 */
#include "screens/panes/transcript_window.h"

#include <QtCore/QDebug>
#include <QtGui/QPainter>
#include <QtWidgets/QLineEdit>
#include <cmath>

#include "ai/transcript_store.h"
#include "audio/audio_player_io.h"
#include "base/uncaught.h"
#include "screens/panes/doc_menus.h"
#include "screens/panes/transcript_paragraph_view.h"
#include "screens/panes/transcript_tools.h"
#include "ui/curves.h"
#include "ui/navigator.h"
#include "ui/scroll_view.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "ui/toast.h"

namespace {

constexpr double kPad = 16;
constexpr double kTitleHeight = 38;
constexpr double kSearchHeight = 48;

// Saving failures reach only the log: the window keeps the user's change.
QCoro::Task<> storeQuietly(SketchRecording recording, Transcript transcript) {
  // Both parameters are taken by value, so the coroutine's frame owns them while it waits, even if
  // the window has gone or its transcript has changed.
  try {
    auto storing = transcript_store::storeTranscript(recording, transcript);
    co_await storing;
  } catch (const std::exception& error) {
    qDebug().noquote() << QStringLiteral("transcript: store failed: ") + QString::fromUtf8(error.what());
  }
}

// The column of paragraphs inside the scroll view, as tall as they are.
class ParagraphColumn : public ui::View {
 public:
  explicit ParagraphColumn(const std::vector<TranscriptParagraphView*>& views, QWidget* parent)
      : View(parent), views_(views) {}
  QSize sizeHint() const override { return {width(), int(stack(width(), false))}; }
  // Adds up the paragraph heights at the given width, and moves the views only when place is true,
  // so sizeHint() can measure without side effects. Heights of 40 and 60 put the second view at 40
  // and return 100.
  double stack(int width, bool place) const {
    double y = 0;
    for (TranscriptParagraphView* view : views_) {
      const int h = view->heightForWidth(width);
      if (place) view->setGeometry(0, int(y), width, h);
      y += h;
    }
    return y;
  }

 protected:
  void layoutChildren() override {
    const int h = int(std::ceil(stack(width(), true)));
    if (h != height()) resize(width(), h);
  }

 private:
  // A reference to the window's own vector, so views added or removed there count here at once. It
  // must stay alive for as long as the column is measured or laid out.
  const std::vector<TranscriptParagraphView*>& views_;
};

}  // namespace

TranscriptWindow::TranscriptWindow(SketchRecording recording, Transcript transcript, QString docId,
                                   AudioPlayerController* controller, QWidget* parent)
    : View(parent),
      recording_(std::move(recording)),
      docId_(std::move(docId)),
      controller_(controller),
      state_(std::move(transcript)) {
  messenger_ = new ui::ToastMessenger(this);
  inside_ = new QWidget;
  messenger_->setChild(inside_);
  undo_ = new ToolSquare(
      HeaderIcon::undo, QStringLiteral("Undo"), [this] { state_._undoLast(); }, false, inside_);
  search_ = new ToolSquare(
      HeaderIcon::search, QStringLiteral("Search the transcript"), [this] { openSearch(!state_.searching); },
      true, inside_);
  close_ = new ToolSquare(
      HeaderIcon::close, QStringLiteral("Close"), [this] { closeWith(); }, true, inside_);
  searchField_ = new ui::TextField(QStringLiteral("Search"), inside_);
  searchField_->hide();
  // A new query changes the hits but not the paragraphs, so a repaint of the views is enough and
  // nothing is laid out again.
  QObject::connect(searchField_->editor(), &QLineEdit::textChanged, this, [this](const QString& text) {
    state_.setQuery(text);
    for (TranscriptParagraphView* view : views_) view->update();
  });
  body_ = new ui::ScrollView(ui::ScrollAxis::Vertical, inside_);
  column_ = new ParagraphColumn(views_, nullptr);
  body_->setContent(column_);
  // A scroll by hand stops following the playback.
  new ui::ScrollNotificationListener(body_, [this](const ui::ScrollNotification& n) {
    // The byUser test matters because _reveal() scrolls this same body; without it, following the
    // playback would switch itself off.
    if (n.byUser && n.kind == ui::ScrollNotification::Kind::Start) state_.follow = false;
    return false;
  });

  // The hook captures a copy of the recording and not the window, so a save does not depend on the
  // window's lifetime.
  const SketchRecording stored = recording_;
  state_.store = [stored](const Transcript& t) { uncaught::launch(storeQuietly(stored, t)); };
  state_.say = [this](const QString& text, bool undoable) { say(text, undoable); };
  state_.reveal = [this](int sentence) { _reveal(sentence); };
  state_.regrouped = [this] { syncParagraphs(); };
  if (controller_) {
    AudioPlayerController* player = controller_;
    // Without a controller this hook stays empty, and _onPosition() then returns at once.
    state_.position = [player] { return player->position.value(); };
    keep(player->position.listen([this](const double&) { state_._onPosition(); }));
    keep(player->playing.listen([this](const bool&) { update(); }));
  }
  // The state first grouped its paragraphs in its own constructor, before the regrouped hook was
  // set, so the first views have to be made by a direct call. This needs undo_, body_ and column_
  // to exist already.
  syncParagraphs();
  state_._onPosition();
}

// Keys and views run in parallel by index. The loop stops at the shorter list because, during a
// regrouping, the state has its new keys before the views have been synced.
TranscriptParagraphView* TranscriptWindow::viewOfKey(int key) const {
  const std::vector<int>& keys = state_.paragraphKeys();
  for (size_t i = 0; i < keys.size() && i < views_.size(); ++i)
    if (keys[i] == key) return views_[i];
  return nullptr;
}

// Reuses views by position: going from five paragraphs to three deletes the last two and points
// the rest at their indexes again. Surplus views go first, since setParagraph() would otherwise
// hand them an index past the end. It runs after a regrouping and on each layout, so it must stay
// harmless when nothing has changed.
void TranscriptWindow::syncParagraphs() {
  const size_t count = state_.paragraphs().size();
  while (views_.size() > count) {
    delete views_.back();
    views_.pop_back();
  }
  for (size_t i = 0; i < views_.size(); ++i) views_[i]->setParagraph(int(i));
  while (views_.size() < count) {
    auto* view = new TranscriptParagraphView(state_, int(views_.size()), column_);
    view->onWordTap = [this](int sentence, int word) { playFrom(sentence, word); };
    view->show();
    views_.push_back(view);
  }
  undo_->setSquareEnabled(!state_.undoStack().empty());
  // Places the views and sizes the column in one step, so that _reveal(), which may follow
  // directly after a regrouping, reads current positions.
  column_->resize(body_->width(), int(static_cast<ParagraphColumn*>(column_)->stack(body_->width(), true)));
}

void TranscriptWindow::playFrom(int sentence, int word) {
  const Transcript& t = state_.transcript();
  if (sentence < 0 || sentence >= int(t.segments.size())) return;
  const TranscriptSegment& segment = t.segments[size_t(sentence)];
  qint64 ms = segment.start;
  // The word list holds four numbers per word, the first being the start in milliseconds. Word 2
  // therefore reads entry 8 and needs at least nine entries. With a negative word or no such
  // entry, playback starts at the sentence.
  if (word >= 0 && segment.words && size_t(word) * 4 < segment.words->size())
    ms = (*segment.words)[size_t(word) * 4];
  // Set before _onPosition() runs, so that the tapped sentence wins over a neighbour whose time
  // overlaps it and the view follows it again.
  state_.cued = sentence;
  state_.follow = true;
  if (controller_ && t.timed) controller_->seek(double(ms) / 1000.0);
  state_._onPosition();
}

void TranscriptWindow::_reveal(int sentence, int offset) {
  if (sentence < 0 || sentence >= int(state_.transcript().segments.size())) return;
  const int paragraph = state_.paragraphOf(sentence);
  TranscriptParagraphView* view = viewOfKey(state_.paragraphKeys().at(size_t(paragraph)));
  const QTextLayout* layout = view ? view->textLayout() : nullptr;
  // Until the paragraph has a text layout and the body has a height, there is no line position to
  // scroll to.
  if (!layout || body_->height() <= 0) return;
  const int at = state_.offsetOf(sentence) + offset;
  double top = 0;
  const QTextLine line = layout->lineForTextPosition(at);
  if (line.isValid()) top = line.y();
  const double inContent = view->y() + view->textTop() + top;
  const ui::ScrollMetrics m = body_->metrics();
  // With a line at 900 and a viewport of 500, the target is 900 - 150 = 750. The clamp keeps it
  // within the scroll range, so sentences near either end rest higher or lower than the usual
  // place.
  const double target = std::clamp(inContent - kRevealFraction * m.viewport, m.minExtent, m.maxExtent);
  if (std::abs(target - m.pixels) < 2) return;
  body_->animateTo(target, kRevealMs, ui::curves::easeOutCubic);
}

void TranscriptWindow::openSearch(bool open) {
  // Must be set before setQuery(), which looks for hits only while searching. Closing empties the
  // query but leaves the field's text, so opening again repeats the last search.
  state_.searching = open;
  searchField_->setVisible(open);
  if (open) {
    searchField_->editor()->setFocus(Qt::OtherFocusReason);
    state_.setQuery(searchField_->text());
  } else {
    state_.setQuery(QString());
  }
  for (TranscriptParagraphView* view : views_) view->update();
  requestLayout();
}

void TranscriptWindow::closeWith(const QString& result) {
  ui::Navigator* navigator = ui::Navigator::maybeOf(this);
  if (!navigator) return;
  // Pops only while this window's route is on top; otherwise the pop would close whatever lies
  // above it.
  if (ui::Route* route = ui::Navigator::routeOf(this); route && navigator->top() == route)
    navigator->pop(result.isEmpty() ? QVariant() : QVariant(result));
}

void TranscriptWindow::say(const QString& text, bool undoable) {
  if (!messenger_->isVisible()) return;
  doc_header::DocToastOptions options;
  const bool playing = controller_ && controller_->playing.value();
  // The toast is raised only while audio plays and the user has scrolled away from it.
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

void TranscriptWindow::layoutChildren() {
  messenger_->setGeometry(rect());
  const double w = width();
  double right = w - kPad - ToolSquare::kSize;
  close_->move(int(right), int(kPad));
  right -= ToolSquare::kSize + 8;
  search_->move(int(right), int(kPad));
  right -= ToolSquare::kSize + 8;
  undo_->move(int(right), int(kPad));
  // The body starts at 16 + 38 + 8 = 62, or at 62 + 48 + 8 = 118 with the search field open.
  double top = kPad + kTitleHeight + 8;
  if (state_.searching) {
    searchField_->setGeometry(QRectF(kPad, top, w - 2 * kPad, kSearchHeight).toRect());
    top += kSearchHeight + 8;
  }
  body_->setGeometry(
      QRectF(kPad, top, std::max(0.0, w - 2 * kPad), std::max(0.0, height() - top - kPad)).toRect());
  // Paragraph heights depend on the body's width, so the column is stacked again once the body has
  // its new geometry.
  syncParagraphs();
}

void TranscriptWindow::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(theme.colors.outlineVariant, 1));
  p.setBrush(theme.dialog.background);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
  const QString title =
      recording_.title.trimmed().isEmpty() ? QStringLiteral("Transcript") : recording_.title;
  p.setFont(theme.text.titleMedium.font());
  p.setPen(theme.colors.onSurface);
  // Measured from where layoutChildren() put the Undo square. As the text starts 4 to the right of
  // the padding, it ends 4 short of that square.
  const double room = undo_->x() - 8 - kPad;
  p.drawText(QRectF(kPad + 4, kPad, room, kTitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(p.font()).elidedText(title, Qt::ElideRight, room));
}
