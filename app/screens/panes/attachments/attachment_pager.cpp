/*
 * Shows attachments as a strip of pages to turn, with a header, counter, arrows, an edit-PDF bar
 * and a player for recordings around it. index_ names the current page, while pos_ is the strip's
 * position and may lie between two indexes during a drag or turn. goTo() moves to another page,
 * and placePages() builds, positions and drops pages to match pos_. Pages report their zoom and
 * loaded bytes through callbacks, which update the arrows and header. showAttachmentsPreview()
 * runs the pager in a popup route and, once that closes, passes a recording still held by the
 * player to the caller.
 */
#include "screens/panes/attachments/attachment_pager.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <cmath>

#include "audio/audio_player_io.h"
#include "audio/sketch_recordings.h"
#include "base/uncaught.h"
#include "screens/panes/attachments/attachments_window.h"
#include "screens/panes/attachments/pager_arrows.h"
#include "screens/panes/attachments/pager_controls.h"
#include "screens/panes/attachments/pager_player.h"
#include "screens/panes/players/playback_bar.h"
#include "screens/panes/players/sketch_audio.h"
#include "ui/navigator.h"
#include "ui/pointer_router.h"
#include "ui/route.h"

namespace {

// A tap that reaches the pager's backdrop or page area: a press and release without a drag.
constexpr double kTapSlop = 8;

}  // namespace

// ---- the pager ----

// The pages side by side; a sideways drag turns them, a tap goes to the page shown.
class AttachmentPager::PageArea : public QWidget {
 public:
  explicit PageArea(AttachmentPager* pager) : QWidget(pager), pager_(pager) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = event->position();
    dragging_ = false;
    // Taken afresh for each press; during the press it can only go from false to true.
    blocked_ = pager_->pagingOff();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!pressed_) return;
    const QPointF d = event->position() - *pressed_;
    // A drag starts once it is over 8 sideways and more sideways than vertical: (10, 4) starts
    // one, (10, 12) does not. Once started it stays a drag, even if the pointer comes back.
    if (!dragging_ && std::abs(d.x()) > kTapSlop && std::abs(d.x()) > std::abs(d.y())) dragging_ = true;
    // A drag that was ever zoomed or had two fingers never turns the page.
    if (pager_->pagingOff()) blocked_ = true;
    if (!dragging_ || blocked_ || pager_->count() < 2) return;
    // A turn still running would go on writing pos_ and pull the strip away from the pointer.
    pager_->turn_.stop();
    // Measured from the current page, in page widths: on page 2, a drag of 300 to the left over a
    // width of 1000 gives 2.3. The limits stop the strip at the first and last page.
    pager_->pos_ = std::clamp(pager_->index_ - d.x() / std::max(1, width()), 0.0, pager_->count() - 1.0);
    pager_->placePages();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!pressed_) return;
    const QPointF from = *pressed_;
    pressed_.reset();
    if (!dragging_) {
      // A press that a second finger joined was a pinch, not a tap.
      if (blocked_) return;
      const QPointF at = event->position();
      if (QWidget* page = pager_->currentPage()) {
        const QPointF local = page->mapFrom(this, at);
        if (auto* a = dynamic_cast<AttachmentPage*>(page)) a->tapAt(local);
        if (auto* a = dynamic_cast<AudioPage*>(page)) a->tapAt(local);
      }
      return;
    }
    dragging_ = false;
    if (blocked_ || pager_->pagingOff() || pager_->count() < 2) return;
    const double dx = event->position().x() - from.x();
    int target = pager_->index_;
    // A turn needs more than a fifth of the width: at 1000 wide, -250 goes to the next page and
    // -150 slides back to the same one.
    if (dx < -width() * 0.2) target = pager_->index_ + 1;
    if (dx > width() * 0.2) target = pager_->index_ - 1;
    pager_->goTo(std::clamp(target, 0, pager_->count() - 1), true);
  }

 private:
  AttachmentPager* pager_;
  std::optional<QPointF> pressed_;
  bool dragging_ = false;
  bool blocked_ = false;

 public:
  // Two or more pointers came down: the press in progress neither pages nor taps.
  void block() { blocked_ = true; }
};

AttachmentPager::AttachmentPager(Config config, QWidget* parent)
    : ui::View(parent),
      config_(std::move(config)),
      atts_(config_.atts),
      player_({.host = this,
               .docId = config_.options.forDoc.value_or(QString()),
               .played = config_.options.onAudioPlay,
               .refreshPage = [this](const QString& id) { refreshAudioPage(id); },
               .store = [this](const SketchRecording& changed) { storeBarRecording(changed); },
               .editable = bool(config_.options.onRecordingChanged),
               .relayout = [this] { requestLayout(); }}) {
  // An empty list gives index 0 rather than -1; methods that read the current entry check for the
  // empty list first.
  index_ = std::clamp(config_.initialIndex, 0, std::max(0, int(atts_.size()) - 1));
  pos_ = index_;
  area_ = new PageArea(this);
  // Every pointer on the page area is counted: two or more pinch, never page.
  auto* counting = new ui::GestureDetector(area_);
  counting->onPointer = [this](const ui::PointerEvent& e) {
    if (e.phase == ui::PointerPhase::Down) onPointerCount(1);
    if (e.isEnd()) onPointerCount(-1);
  };
  std::function<void()> remove;
  if (config_.options.onDelete) remove = [this] { uncaught::launch(deleteCurrent()); };
  header_ = new PagerHeader({.close = [this] { close(); },
                             .rename = [this] { uncaught::launch(renameCurrent()); },
                             .remove = std::move(remove)},
                            this);
  counter_ = new CounterPill(this);
  arrows_ = std::make_unique<PagerArrows>(
      this, [this](int step) { goTo(index_ + step, true); }, [this] { syncArrows(); });
  // Set before the listener is added, so that it does not place pages while the pager is still
  // being built.
  turn_.setValue(0);
  keep(turn_.listen([this] {
    pos_ = turnFrom_ + (turnTo_ - turnFrom_) * turn_.value();
    placePages();
  }));
  // Installed on the application because pointer events over child widgets go to those and not to
  // the pager. The filter uses arrows_, which therefore has to exist by now.
  qApp->installEventFilter(this);
  syncBar();
  arrows_->hideSoon();
  rebuildHeader();
}

AttachmentPager::~AttachmentPager() {
  // Removed before the arrows are destroyed, since eventFilter() calls them without a null check.
  qApp->removeEventFilter(this);
  arrows_.reset();
  player_.close();
}

// Null for an empty list and also when the current page has not been built.
QWidget* AttachmentPager::currentPage() const {
  if (atts_.isEmpty()) return nullptr;
  return pages_.value(current().id);
}

bool AttachmentPager::isRecording(const TaskAtt& entry) const {
  return config_.options.recordings.contains(entry.id);
}

// A recording's own title wins over the entry's name unless it is blank.
QString AttachmentPager::shownTitle() const {
  const TaskAtt& entry = current();
  if (isRecording(entry)) {
    const QString title = config_.options.recordings.value(entry.id).title.trimmed();
    if (!title.isEmpty()) return title;
  }
  return entry.name;
}

QString AttachmentPager::subtitle() const {
  const TaskAtt& entry = current();
  QStringList parts;
  if (isRecording(entry)) {
    parts << QStringLiteral("Recording")
          << sketch_audio::formatClock(config_.options.recordings.value(entry.id).dur / 1000.0);
  } else {
    parts << attachment_pager::attachmentKindLabel(entry);
    if (entry.len) parts << task_media::formatBytes(entry.len);
  }
  return parts.join(QStringLiteral("  ·  "));
}

QString AttachmentPager::counterText() const {
  return QStringLiteral("%1 / %2").arg(index_ + 1).arg(count());
}

QRectF AttachmentPager::pageRect() const {
  double bottom = height();
  if (PlaybackBar* bar = player_.bar()) bottom -= bar->preferredHeight() + 8;
  // The 60 covers the edit bar, which layoutChildren() puts 52 above the free bottom edge, and a
  // gap of 8. Both methods must use the same amounts or the page would run under the bars.
  if (editPdf_) bottom -= 60;
  return QRectF(0, 44, width(), std::max(0.0, bottom - 44));
}

void AttachmentPager::moveEvent(QMoveEvent* event) {
  ui::View::moveEvent(event);
  header_->measureSoon();
}

void AttachmentPager::rebuildHeader() {
  if (atts_.isEmpty()) return;
  // A copy, since the download callback below keeps it beyond this call.
  const TaskAtt entry = current();
  const bool recording = isRecording(entry);
  const bool renameable =
      recording ? bool(config_.options.onRecordingChanged) : bool(config_.options.onRename);
  header_->set(shownTitle(), subtitle(), renameable, recording ? QStringLiteral("audio/*") : entry.mime,
               !recording);
  // Bytes arrive after the page is built, so this runs again from the page's onBytes and the
  // download appears then.
  if (bytes_.contains(entry.id))
    header_->setDownload([this, entry] {
      if (config_.onDownload) config_.onDownload(entry, bytes_.value(entry.id));
    });
  else
    header_->setDownload({});
  // The edit-PDF bar: a PDF whose bytes are here, when the caller can take it.
  const bool pdfBar = config_.options.onEditPdf && task_media::isPdfMime(entry.mime) &&
                      bytes_.contains(entry.id) && !recording;
  // A bar already there is kept when turning from one PDF to another; its handler asks for the
  // current entry when pressed, so it needs no update.
  if (pdfBar && !editPdf_) {
    auto* button = new EditPdfBar(this);
    button->onPressed = [this] {
      // Entry, bytes and callback are copied out before close(), because the pager may not be
      // usable afterwards.
      const TaskAtt e = current();
      const QByteArray bytes = bytes_.value(e.id);
      auto edit = config_.options.onEditPdf;
      close();
      if (edit) edit(e, bytes);
    };
    button->show();
    editPdf_ = button;
  } else if (!pdfBar && editPdf_) {
    editPdf_->deleteLater();
    editPdf_ = nullptr;
  }
  requestLayout();
}

// Pages are kept by entry id, not by index, so they stay matched when an entry is removed from the
// list.
QWidget* AttachmentPager::pageFor(int index) {
  const TaskAtt& entry = atts_[index];
  if (QWidget* page = pages_.value(entry.id)) return page;
  QWidget* page = nullptr;
  if (isRecording(entry)) {
    auto* audio = new AudioPage(area_);
    audio->onClose = [this] { close(); };
    page = audio;
    // Inserted first, as refreshAudioPage() finds the page through this map.
    pages_.insert(entry.id, page);
    refreshAudioPage(entry.id);
  } else {
    auto* file = new AttachmentPage(entry, config_.options.forDoc, area_);
    const QPointer<AttachmentPager> self(this);
    file->onZoomChanged = [this](bool zoomed) { setZoomed(zoomed); };
    file->onBytes = [self](const QString& id, const QByteArray& bytes) {
      if (!self) return;
      // Kept here apart from the page, so the download and edit bar are still offered at once
      // after a far page was dropped and built again.
      self->bytes_.insert(id, bytes);
      self->rebuildHeader();
    };
    file->onDownload = [this, entry](const QByteArray& bytes) {
      if (config_.onDownload) config_.onDownload(entry, bytes);
    };
    file->onClose = [this] { close(); };
    page = file;
    pages_.insert(entry.id, page);
    // Bytes already in memory load at once: the callbacks are set first.
    file->start();
  }
  page->show();
  return page;
}

void AttachmentPager::refreshAudioPage(const QString& id) {
  auto* page = dynamic_cast<AudioPage*>(pages_.value(id).data());
  if (!page) return;
  const SketchRecording recording = config_.options.recordings.value(id);
  const bool mine = player_.recording() && player_.recording()->id == id;
  std::function<void()> play;
  // The page gets a play action unless the player already holds or is loading this very recording.
  // The action carries a copy of the recording, so the page has to be refreshed after each change
  // to it.
  if (!mine || (!player_.player() && !player_.loading()))
    play = [this, recording] { uncaught::launch(player_.open(recording, true)); };
  page->set(recording, mine && player_.loading(), mine ? player_.notice() : std::nullopt, std::move(play));
}

void AttachmentPager::placePages() {
  const QRectF area = pageRect();
  area_->setGeometry(area.toRect());
  const int w = area_->width();
  // Pages within one of the strip's position are built; the others are dropped.
  const int lo = int(std::floor(pos_)), hi = int(std::ceil(pos_));
  // At rest on 2, pages 1 to 3 are built, so a drag either way finds its neighbour ready. Between
  // pages, at 2.3, just 2 and 3 are.
  for (int i = std::max(0, lo - (lo == hi ? 1 : 0)); i <= std::min(count() - 1, hi + (lo == hi ? 1 : 0));
       ++i) {
    QWidget* page = pageFor(i);
    // At position 2.3 and width 1000, page 2 sits at -300 and page 3 at 700.
    page->setGeometry(int(std::round((i - pos_) * w)), 0, w, area_->height());
  }
  dropFarPages();
}

void AttachmentPager::dropFarPages() {
  for (auto it = pages_.begin(); it != pages_.end();) {
    int at = -1;
    for (int i = 0; i < count(); ++i)
      if (atts_[i].id == it.key()) at = i;
    // Dropping starts further out than building: at 2.3 an existing page 1 or 4 stays and page 0
    // goes, so small movements do not reload a page. Ids no longer in the list have no index and
    // go too.
    if (at >= 0 && std::abs(at - pos_) < 2) {
      ++it;
      continue;
    }
    if (it.value()) it.value()->deleteLater();
    it = pages_.erase(it);
  }
}

void AttachmentPager::goTo(int index, bool animate) {
  if (index < 0 || index >= count()) return;
  const bool changed = index != index_;
  // The second test covers letting go of a short drag, where the index is the same but the strip
  // has to slide back.
  if (animate && (changed || pos_ != index)) {
    // Starts from where the strip is now, so a new turn during a running one does not jump. From
    // 2.3 to 3, halfway through the eased progress is 2.65.
    turnFrom_ = pos_;
    turnTo_ = index;
    turn_.setValue(0);
    turn_.animateTo(1, attachment_pager::kPageTurnMs, ui::curves::easeOutCubic);
  } else {
    turn_.stop();
    pos_ = index;
  }
  if (changed) pageChanged(index);
  placePages();
}

void AttachmentPager::pageChanged(int index) {
  // Done while index_ still names the page being left, as currentPage() goes by it.
  if (QWidget* page = currentPage())
    if (auto* file = dynamic_cast<AttachmentPage*>(page)) file->setActive(false);
  index_ = index;
  // Cleared directly, because setActive(false) drops a page's zoom without reporting it.
  zoomed_ = false;
  syncBar();
  rebuildHeader();
  syncArrows();
}

void AttachmentPager::setZoomed(bool zoomed) {
  if (zoomed == zoomed_) return;
  zoomed_ = zoomed;
  syncArrows();
}

void AttachmentPager::onPointerCount(int delta) {
  const bool was = pointers_ >= 2;
  // The lower limit keeps an end whose press was not counted from making the number negative.
  pointers_ = std::clamp(pointers_ + delta, 0, 10);
  // Only crossing between one and two pointers matters: a third finger changes nothing here.
  if (was == (pointers_ >= 2)) return;
  // The block lasts until the next press, so lifting one finger does not turn the rest of a pinch
  // into a drag or tap.
  if (pointers_ >= 2) area_->block();
  if (pointers_ >= 2 && pos_ != index_) {
    // A sideways drag that a second finger joined goes back to its page.
    turn_.stop();
    pos_ = index_;
    placePages();
  }
  syncArrows();
}

void AttachmentPager::close() {
  ui::Navigator* navigator = ui::Navigator::maybeOf(this);
  ui::Route* route = ui::Navigator::routeOf(this);
  // Pops only while the pager's own route is on top, so a request made with another route above it
  // does not close that one instead.
  if (navigator && route && navigator->top() == route) navigator->pop();
}

// ---- arrows and counter ----

void AttachmentPager::syncArrows() {
  const bool many = count() > 1;
  // While paging is off both arrows are hidden; otherwise the first page lacks the back arrow and
  // the last page the forward one.
  const bool free = !pagingOff();
  // The fade may tick while the pager is being closed down.
  if (arrows_) arrows_->sync(many && free && index_ > 0, many && free && index_ < count() - 1);
  counter_->setVisible(many);
  static_cast<CounterPill*>(counter_)->set(counterText(), zoomed_ ? 0 : 1);
}

bool AttachmentPager::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  // The filter sees events of the whole application, so those outside the pager are passed over.
  // It returns false in either case, and the widgets still get their events.
  if (!widget || (widget != this && !isAncestorOf(widget))) return false;
  arrows_->onPointer(event);
  return false;
}

// ---- closing by the backdrop ----

void AttachmentPager::mousePressEvent(QMouseEvent* event) {
  // Buttons let their presses through to here: only the bare backdrop closes.
  if (event->button() == Qt::LeftButton && !childAt(event->position().toPoint()))
    pressedAt_ = event->position();
}

void AttachmentPager::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressedAt_) return;
  const QPointF from = *pressedAt_;
  pressedAt_.reset();
  // The distance is the sum of both directions, so a shift of (5, 4) counts as 9 and does not
  // close.
  if ((event->position() - from).manhattanLength() <= kTapSlop) close();
}

// ---- the player bar ----

void AttachmentPager::syncBar() {
  if (atts_.isEmpty()) return;
  const TaskAtt& entry = current();
  // An entry that is not a recording sends none, which tells the player that the page shown has
  // nothing to play.
  player_.follow(isRecording(entry)
                     ? std::optional<SketchRecording>(config_.options.recordings.value(entry.id))
                     : std::nullopt);
}

void AttachmentPager::storeBarRecording(const SketchRecording& changed) {
  // Stored first, since rebuilding the header and refreshing the page both read the recording from
  // here.
  config_.options.recordings.insert(changed.id, changed);
  player_.changed(changed);
  for (TaskAtt& e : atts_)
    if (e.id == changed.id) e.name = changed.title;
  if (config_.options.onRecordingChanged) config_.options.onRecordingChanged(changed);
  rebuildHeader();
  refreshAudioPage(changed.id);
}

std::optional<std::pair<SketchRecording, std::unique_ptr<AudioPlayerController>>>
AttachmentPager::releaseBar() {
  return player_.release();
}

// ---- rename and remove ----

QCoro::Task<> AttachmentPager::renameCurrent() {
  if (atts_.isEmpty()) co_return;
  // Copied before the prompt: the current page may have changed by the time a name comes back, so
  // the entry is then looked up by id.
  const TaskAtt entry = current();
  const bool recording = isRecording(entry);
  if (recording ? !config_.options.onRecordingChanged : !config_.options.onRename) co_return;
  const QPointer<AttachmentPager> self(this);
  auto asking = attachments_window::promptAttachmentRename(this, shownTitle());
  const std::optional<QString> name = co_await std::move(asking);
  // Without a name, or with the pager gone during the prompt, nothing has been changed yet.
  if (!name || !self) co_return;
  for (TaskAtt& e : atts_)
    if (e.id == entry.id) e.name = *name;
  if (recording) {
    SketchRecording changed = config_.options.recordings.value(entry.id);
    changed.title = *name;
    config_.options.recordings.insert(entry.id, changed);
    player_.retitle(entry.id, *name);
    rebuildHeader();
    refreshAudioPage(entry.id);
    config_.options.onRecordingChanged(changed);
    co_return;
  }
  rebuildHeader();
  TaskAtt renamed = entry;
  renamed.name = *name;
  auto renaming = config_.options.onRename(renamed, *name);
  // The pager's own list and header already show the new name here, and no member is used after
  // this wait.
  co_await std::move(renaming);
}

QCoro::Task<> AttachmentPager::deleteCurrent() {
  if (atts_.isEmpty() || !config_.options.onDelete) co_return;
  const TaskAtt entry = current();
  const QPointer<AttachmentPager> self(this);
  auto removing = config_.options.onDelete(entry);
  co_await std::move(removing);
  if (!self) co_return;
  // With the last entry removed there is no page left to show, so the viewer closes.
  if (count() <= 1) {
    close();
    co_return;
  }
  const int at = index_;
  if (QWidget* page = pages_.take(entry.id)) page->deleteLater();
  atts_.removeAt(at);
  // The following entry moves into the gap. Removing the last of three, at 2, leaves two entries
  // and gives index 1.
  index_ = std::min(at, count() - 1);
  zoomed_ = false;
  syncBar();
  // Stopped before the position is set, or a running turn would overwrite it on its next tick.
  turn_.stop();
  pos_ = index_;
  placePages();
  rebuildHeader();
  syncArrows();
}

// ---- layout ----

void AttachmentPager::layoutChildren() {
  header_->setGeometry(0, 0, width(), 44);
  // The bottom edge moves up as things are stacked: first the player bar with a margin of 8, then
  // the edit bar above it, and the pages take what is left.
  double bottom = height();
  if (PlaybackBar* bar = player_.bar()) {
    const int w = int(sketch_audio::audioWindowWidth(this, width()));
    const int h = int(std::round(bar->preferredHeight()));
    bar->setGeometry((width() - w) / 2, int(bottom) - h - 8, w, h);
    bar->raise();
    bottom -= h + 8;
  }
  if (editPdf_) {
    const QSize hint = editPdf_->sizeHint();
    editPdf_->setGeometry((width() - hint.width()) / 2, int(bottom) - 52, hint.width(),
                          std::max(44, hint.height()));
  }
  // Has to come before the counter is placed, because it sets the page area's geometry that is
  // read next.
  placePages();
  const QRect area = area_->geometry();
  counter_->setGeometry(area.center().x() - 32, area.bottom() - 14 - 24, 64, 24);
  counter_->raise();
  arrows_->place(width(), height());
  syncArrows();
}

// ---- the entry point ----

namespace attachment_pager {

// Finishes only when the viewer has closed, so a caller can wait for it. An empty list, a null
// context or a context without a navigator returns at once and shows nothing.
QCoro::Task<> showAttachmentsPreview(QWidget* context, QList<TaskAtt> atts, int initialIndex,
                                     Download onDownload, Options options) {
  if (atts.isEmpty() || !context) co_return;
  ui::Navigator* navigator = ui::Navigator::maybeOf(context);
  if (!navigator) co_return;
  AttachmentPager::Config config;
  config.atts = std::move(atts);
  config.initialIndex = std::clamp(initialIndex, 0, int(config.atts.size()) - 1);
  config.onDownload = std::move(onDownload);
  config.options = std::move(options);
  // Kept in the coroutine itself, so it can be called after the pager and its config are gone.
  auto onContinue = config.options.onAudioContinue;
  // Shared between this coroutine and the build function, which fills it when the route makes its
  // view. The inner QPointer turns null if that view is deleted.
  const auto pager = std::make_shared<QPointer<AttachmentPager>>();
  std::function<QWidget*()> build = [pager, config]() -> QWidget* {
    auto* view = new AttachmentPager(config);
    *pager = view;
    return view;
  };
  auto route = std::make_unique<ui::PopupRoute>(std::move(build), QColor::fromRgbF(0, 0, 0, 0.88), false);
  const ui::RouteFuture closed = navigator->push(std::move(route));
  co_await closed;
  // The pager is still there in its closing transition: a played recording goes on with the caller.
  if (!*pager) co_return;
  auto handed = (*pager)->releaseBar();
  if (!handed) co_return;
  // The caller takes over the player with its recording; without a callback nobody else would end
  // it, so it is disposed of here.
  if (onContinue)
    onContinue(std::move(handed->first), std::move(handed->second));
  else
    handed->second->dispose();
}

}  // namespace attachment_pager
