/*
 * Shows attachments as cards in a scroll view, between a painted heading and a bar of add buttons.
 * The window is built from a config and stores nothing: taps, renames, removals and reorders go
 * out through callbacks, and a window built later takes over the scroll offset through
 * continueFrom. Heading, empty state and divider are painted while other parts are child widgets,
 * so size hint, layout and painting repeat the same distances and must change together. A long
 * press runs dragStart, dragMove and dragEnd over shared fields. Free functions build items from
 * media entries, open files and save them.
 */
#include "screens/panes/attachments/attachments_window.h"

#include <QtCore/QFile>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>

#include "audio/sketch_recordings.h"
#include "base/picture_scale.h"
#include "base/uncaught.h"
#include "kit/glass_buttons.h"
#include "kit/scroll_behavior.h"
#include "platform/media_store_io.h"
#include "repo/repo_docs.h"
#include "screens/panes/attachments/attachment_controls.h"
#include "screens/panes/attachments/attachment_pager.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/open_doc.h"
#include "screens/panes/pane_popup.h"
#include "screens/panes/players/recording_controls.h"
#include "screens/panes/players/sketch_audio.h"
#include "screens/panes/scroll_away.h"
#include "screens/panes/text_prompt.h"
#include "theme/app_theme.h"
#include "theme/slide_over_route.h"
#include "ui/after_frame.h"
#include "ui/controls.h"
#include "ui/curves.h"
#include "ui/navigator.h"
#include "ui/pointer_router.h"
#include "ui/popups.h"
#include "ui/scroll_view.h"
#include "ui/tap_gestures.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "ui/toast.h"

namespace {

const QColor kWindowPdfRed(0xE5, 0x53, 0x4B);
const QColor kImageBlue(0x3D, 0x8B, 0xFD);

// The list's cards: 62 high, 8 apart, inside 2 above and 12 below.
constexpr int kCardHeight = 62;
// Card i starts at kListTopPad + i * kCardStep, so the third one starts at 2 + 140 = 142. Heights
// summed from whole steps take 8 off again, as no gap follows the last card.
constexpr int kCardStep = kCardHeight + 8;
constexpr int kListTopPad = 2;
constexpr int kListBottomPad = 12;
// The space above the buttons, the buttons and the space below them, 78 in all. layoutChildren and
// paintEvent spell out the same 10, 56 and 12.
constexpr int kAddBarHeight = 10 + 56 + 12;

// The title of a card; a tap on a renameable one asks for a new name.
class RenameableTitle : public ui::Pressable {
 public:
  RenameableTitle(QString text, bool renameable) : text_(std::move(text)), renameable_(renameable) {
    if (renameable_) setToolTip(QStringLiteral("Rename"));
    // A title that cannot be renamed lets the press through to the card, which then runs its own
    // tap.
    setAttribute(Qt::WA_TransparentForMouseEvents, !renameable_);
  }
  const QString& text() const { return text_; }
  QSize sizeHint() const override { return {200, 22}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const ui::Theme& theme = ui::Theme::of(this);
    const QFont font = ui::fontOf(this, 14, 600);
    painter.setFont(font);
    painter.setPen(theme.colors.onSurface);
    const double s = 0.86 * 14;
    // The pen takes s and its gap 0.45 * s, so both are kept free before the text is elided. With
    // s = 12.04 a title 200 wide leaves about 182.5 for text, and the pen still fits behind the
    // longest name.
    const double room = width() - (renameable_ ? 1.45 * s : 0);
    const QString shown = QFontMetricsF(font).elidedText(text_, Qt::ElideRight, room);
    painter.drawText(QRectF(0, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (renameable_) {
      const double x = QFontMetricsF(font).horizontalAdvance(shown) + 0.45 * s;
      icons::paint(painter, icons::edit, QRectF(x, (height() - s) / 2, s, s),
                   ui::withOpacity(theme.colors.onSurface, 0.45));
    }
  }

 private:
  QString text_;
  bool renameable_;
};

// An add button of the bar: its icon over its label on a tinted tile.
class AddButton : public ui::Button {
 public:
  explicit AddButton(const AttachmentAdd& add) : Button(Variant::Text, {}), add_(add) {
    setToolTip(add.tooltip);
    onPressed = add.onTap;
    setText(add.label);
    setIconPainter(
        [this](QPainter& p, const QRectF& box, const QColor& ink) { icons::paint(p, add_.icon, box, ink); });
  }
  QSize sizeHint() const override { return {72, 56}; }

 protected:
  std::optional<ui::ButtonStyle> ownStyle() const override {
    // One colour feeds the ground, the overlay and the ink, so an add with its own colour is
    // tinted throughout; without one the theme's action colour is used.
    const QColor colour = add_.color.value_or(AppTheme::actionColor(ui::Theme::of(this)));
    ui::ButtonStyle s;
    s.background = ui::withOpacity(colour, 0.10);
    s.overlay = ui::withOpacity(colour, 0.08);
    s.foreground = colour;
    s.label = glass_buttons::textOf(ui::fontOf(this, 11.5, 600));
    s.radius = 12;
    s.iconAbove = true;
    s.iconSize = 20;
    s.iconGap = 4;
    s.horizontalPadding = 4;
    return s;
  }

 private:
  AttachmentAdd add_;
};

// The full-screen look at one attached file: its picture or its name and type, with Save.

}  // namespace

// ---- the badge and the thumbnail ----

AttachmentBadge::AttachmentBadge(char16_t icon, QColor colour, QWidget* parent)
    : QWidget(parent), icon_(icon), colour_(colour) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AttachmentBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(ui::withOpacity(colour_, 0.14));
  painter.drawRoundedRect(QRectF(0, 0, 44, 44), 11, 11);
  icons::paint(painter, icon_, QRectF(11.5, 11.5, 21, 21), colour_);
}

AttachmentThumb::AttachmentThumb(QString mediaId, QWidget* parent)
    : QWidget(parent), mediaId_(std::move(mediaId)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  uncaught::launch(load());
}

QCoro::Task<> AttachmentThumb::load() {
  // The thumbnail can be destroyed while the bytes are being fetched, so no member may be touched
  // after the await until this pointer has been checked.
  const QPointer<AttachmentThumb> self(this);
  const std::optional<QByteArray> bytes = co_await MediaStore::get(mediaId_);
  if (!self || !bytes) co_return;
  const QImage image = QImage::fromData(*bytes);
  // Missing bytes and bytes that do not decode both leave picture_ null, and paintEvent then keeps
  // showing the picture icon.
  if (image.isNull()) co_return;
  // Only a reduced copy is kept, three times as wide as the box of 44 it is painted in.
  picture_ = picture_scale::scaledToWidth(image, 132);
  update();
}

void AttachmentThumb::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(0, 0, 44, 44);
  if (picture_.isNull()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::withOpacity(kImageBlue, 0.14));
    painter.drawRoundedRect(box, 11, 11);
    icons::paint(painter, icons::image, QRectF(11.5, 11.5, 21, 21), kImageBlue);
    return;
  }
  QPainterPath clip;
  clip.addRoundedRect(box, 11, 11);
  painter.setClipPath(clip);
  // The picture covers the whole box and the clip cuts what sticks out. One of 132 by 66 becomes
  // 88 by 44 and, being centred, loses 22 on either side.
  const QSizeF size = QSizeF(picture_.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
  painter.drawImage(QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size), picture_);
}

// ---- a card ----

AttachmentCard::AttachmentCard(const AttachmentItem& item, bool highlighted, QWidget* parent)
    : Pressable(parent), item_(item), highlighted_(highlighted) {
  // The pulse exists for a highlighted card alone, so every use of it tests for it first.
  if (highlighted_) pulse_.emplace(this);
  onPressed = item_.onTap;
  // An empty widget stands in when the item brings none, which lets layoutChildren place leading_
  // without a null check.
  leading_ = item_.leading ? item_.leading() : new QWidget;
  leading_->setParent(this);
  // The picture or badge takes no presses, so a tap on it counts as a tap on the card.
  leading_->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* title = new RenameableTitle(attachments_window::shownLabel(item_.title), bool(item_.onRename));
  title->setParent(this);
  title_ = title;
  if (item_.onRename) {
    title->onPressed = [this] {
      const QPointer<AttachmentCard> self(this);
      const auto rename = item_.onRename;
      const QString current = item_.title;
      // The lambda captures nothing and gets its values as parameters, because those are copied
      // into the coroutine's frame. Captures would live in the temporary lambda, which is gone
      // once this statement ends while the prompt is still open.
      uncaught::launch([](QPointer<AttachmentCard> card, std::function<void(const QString&)> done,
                          QString name) -> QCoro::Task<> {
        const std::optional<QString> renamed =
            co_await attachments_window::promptAttachmentRename(card, name);
        // The callback is a copy of the item's, so a new name is still reported when the card was
        // deleted while the prompt was open.
        if (renamed && done) done(*renamed);
      }(self, rename, current));
    };
  }
  if (item_.trailing) {
    trailing_ = item_.trailing();
    trailing_->setParent(this);
  }
  if (item_.onRemove) {
    remove_ = doc_header::docHeaderButton(icons::close, QStringLiteral("Remove"), item_.onRemove);
    remove_->setParent(this);
  }
}

// Controls are placed from the right edge inwards and the title gets what is left. In a card 356
// wide with only a remove button, that button spans 307 to 347 and the title 66 to 301, so it is
// 235 wide.
void AttachmentCard::layoutChildren() {
  leading_->setGeometry(10, (height() - 44) / 2, 44, 44);
  int right = width() - 9;
  if (remove_) {
    right -= 40;
    remove_->setGeometry(right, (height() - 40) / 2, 40, 40);
    right -= 6;
  }
  if (trailing_) {
    const QSize hint = trailing_->sizeHint();
    right -= hint.width();
    trailing_->setGeometry(right, (height() - hint.height()) / 2, hint.width(), hint.height());
    right -= 6;
  }
  // A wide trailing widget in a narrow card could push the right end below 66; the title then gets
  // width 0, not a negative one.
  title_->setGeometry(66, 9, std::max(0, right - 66), 22);
}

void AttachmentCard::enableReorder(std::function<void(QPointF)> onStart, std::function<void(QPointF)> onMove,
                                   std::function<void()> onEnd) {
  auto* press = (new ui::GestureDetector(this))->add(std::make_unique<ui::LongPressGestureRecognizer>());
  // Positions are passed on in global coordinates because the card moves under the pointer during
  // the drag, which would shift local ones.
  press->onLongPressStart = [onStart](const ui::PointerEvent& e) { onStart(e.globalPosition); };
  press->onLongPressMoveUpdate = [onMove](const ui::PointerEvent& e) { onMove(e.globalPosition); };
  press->onLongPressEnd = [onEnd](const ui::PointerEvent&) { onEnd(); };
  // A cancelled press ends the drag just as a release does, so no card stays lifted. The card
  // lands in the place it had reached.
  press->onLongPressCancel = [onEnd] { onEnd(); };
}

void AttachmentCard::showEvent(QShowEvent* event) {
  Pressable::showEvent(event);
  if (pulse_) pulse_->setMark(0);
}

void AttachmentCard::setLifted(bool lifted) {
  lifted_ = lifted;
  update();
}

void AttachmentCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ui::Theme& theme = ui::Theme::of(this);
  const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
  if (lifted_) {
    // Lifted at elevation 6: a soft shadow and an opaque card.
    painter.setPen(Qt::NoPen);
    // Three faint layers overlap, each inset by i at the top and sides, so the shadow is darkest
    // towards the middle and fades outwards.
    for (int i = 3; i >= 1; --i) {
      painter.setBrush(QColor(0, 0, 0, 14));
      painter.drawRoundedRect(box.adjusted(i, i, -i, 0), 14, 14);
    }
    // The opaque ground hides the cards that the lifted one passes over, which the thin tint below
    // would let through. It stops 3 short of the bottom so that the shadow shows there.
    painter.setBrush(theme.colors.surface);
    painter.drawRoundedRect(box.adjusted(0, 0, 0, -3), 14, 14);
  }
  painter.setPen(highlighted_ ? QPen(ui::withOpacity(theme.colors.primary, 0.75), 1.5) : Qt::NoPen);
  // A plain card's tint grows with its state layer, from 0.045 at 0 to 0.085 at 1; a highlighted
  // card keeps 0.14 whatever its state.
  painter.setBrush(highlighted_ ? ui::withOpacity(theme.colors.primary, 0.14)
                                : ui::withOpacity(theme.colors.onSurface, 0.045 + 0.04 * stateLayer()));
  painter.drawRoundedRect(box, 14, 14);
  const QFont font = ui::fontOf(this, 12, 400);
  painter.setFont(font);
  painter.setPen(attachments_window::detailInk(this));
  // The detail line borrows the title's laid out width, so it too ends before the trailing widget
  // and the remove button.
  const double room = title_->width();
  painter.drawText(QRectF(66, 33, room, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(font).elidedText(item_.subtitle, Qt::ElideRight, room));
  if (pulse_) pulse_->paint(painter, this, QRectF(rect()), 14);
}

// ---- the window ----

AttachmentsWindow::AttachmentsWindow(AttachmentsWindowConfig config, QWidget* parent)
    : View(parent),
      config_(std::move(config)),
      scroll_(new ui::ScrollView(ui::ScrollAxis::Vertical, this)),
      column_(new QWidget) {
  // Docked over the page, it is no part of the page for scroll-away headers.
  if (config_.docked) new OffPage(this);
  AppScrollBehavior().apply(scroll_);
  scroll_->setContent(column_);
  // With no items the scroll view is hidden, as it would otherwise lie over the empty state that
  // this window paints itself.
  scroll_->setVisible(!config_.items.isEmpty());
  close_ = doc_header::docHeaderButton(icons::close, QStringLiteral("Close"), config_.onClose);
  close_->setParent(this);
  if (config_.liveCard) {
    live_ = config_.liveCard();
    live_->setParent(this);
  }
  if (config_.extra) {
    extra_ = config_.extra();
    extra_->setParent(this);
  }
  // Cards are appended in the order of the items, so an index into cards_ is also the item's index
  // until a drag moves one.
  for (const AttachmentItem& item : config_.items) {
    auto* card = new AttachmentCard(item, config_.highlightKey == item.key, column_);
    // Without a reorder callback the cards get no long press, and their order stays fixed.
    if (config_.onReorder) {
      card->enableReorder([this, card](QPointF at) { dragStart(card, at); },
                          [this](QPointF at) { dragMove(at); }, [this] { dragEnd(); });
    }
    cards_.append(card);
  }
  for (const AttachmentAdd& add : config_.adds) {
    auto* button = new AddButton(add);
    button->setParent(this);
    addButtons_.append(button);
  }
}

// Line breaks become spaces before trimming, so a title of nothing but breaks counts as empty.
// headingHeight and paintEvent both ask here and therefore agree on whether there is a title line.
QString AttachmentsWindow::shownTitle() const {
  QString title = config_.title.value_or(QString());
  title.replace(u'\n', u' ');
  return title.trimmed();
}

// Gives 48 without a title and 85 with one, where the title's box runs from 41 to 75 and 10 follow
// it.
double AttachmentsWindow::headingHeight() const {
  return 14 + 24 + (shownTitle().isEmpty() ? 0 : 3 + 34) + 10;
}

// Adds up the same parts that layoutChildren stacks. Three cards without title, extras or add
// buttons give 48 + 14 + 210 - 8 = 264. Beyond the cap the window stops growing and the list
// scrolls.
QSize AttachmentsWindow::sizeHint() const {
  double h = headingHeight();
  if (live_) h += live_->sizeHint().height() + 10;
  if (extra_) h += extra_->sizeHint().height() + 6;
  if (cards_.isEmpty()) {
    // These are the distances of emptyStateBox: 14 above it, then icon, gap, headline and perhaps
    // the hint, with 24 below.
    h += 14 + 30 + 8 + 20 + (showsEmptyHint() ? 3 + 18 : 0) + 24;
  } else {
    h += kListTopPad + kListBottomPad + cards_.size() * kCardStep - 8;
  }
  if (!addButtons_.isEmpty()) h += kAddBarHeight;
  return QSize(config_.docked ? 380 : 420, int(std::min(h, config_.docked ? 520.0 : 560.0)));
}

QRectF AttachmentsWindow::emptyStateBox() const {
  const double top = listTop() + 2 + 12;
  return QRectF(24, top, width() - 48, 30 + 8 + 20 + (showsEmptyHint() ? 3 + 18 : 0));
}

// Must stay in step with the y that layoutChildren counts up, since the empty state is placed from
// here and the scroll view from there.
double AttachmentsWindow::listTop() const {
  double y = headingHeight();
  if (live_) y += live_->sizeHint().height() + 10;
  if (extra_) y += extra_->sizeHint().height() + 6;
  return y;
}

double AttachmentsWindow::listBottom() const {
  return height() - (addButtons_.isEmpty() ? 0 : kAddBarHeight);
}

void AttachmentsWindow::showEvent(QShowEvent* event) {
  View::showEvent(event);
  // revealed_ limits the reveal to one per window, so showing it again later does not pull the
  // list away from where the user left it.
  if (revealed_ || !config_.highlightKey) return;
  revealed_ = true;
  // The reveal reads the cards' positions and the scroll view's height, which exist only after a
  // layout, so it waits for the next frame.
  ui::afterNextFrame(this, [this] { revealOnOpen(); });
}

void AttachmentsWindow::continueFrom(const AttachmentsWindow& old) {
  // The offset is only noted here; layoutChildren applies it, once the column has its full height
  // and the scroll view its own.
  keptPixels_ = old.scroll_->pixels();
  if (old.config_.highlightKey != config_.highlightKey) return;
  revealed_ = true;
  for (AttachmentCard* card : cards_) card->skipPulse();
}

void AttachmentsWindow::revealOnOpen() {
  for (const AttachmentCard* card : cards_) {
    if (!card->highlighted()) continue;
    // Aims to bring the card's middle to the middle of the view. The sixth card has its middle at
    // 2 + 350 + 31 = 383, so a view 300 high scrolls to 233.
    const double middle = card->y() + card->height() / 2.0;
    scroll_->animateTo(middle - scroll_->height() / 2.0, 220, ui::curves::easeOutCubic);
    return;
  }
}

void AttachmentsWindow::dragStart(AttachmentCard* card, QPointF global) {
  const int index = int(cards_.indexOf(card));
  // A dragFrom_ of 0 or more means that a drag is running, and a second card pressed meanwhile is
  // ignored.
  if (index < 0 || dragFrom_ >= 0) return;
  dragFrom_ = dragTo_ = index;
  dragTop_ = card->y();
  // Remembers where on the card it was grabbed, so it does not jump to the pointer. Pressed at 100
  // on a card that starts at 72, it keeps its top 28 above the pointer.
  grabOffset_ = column_->mapFromGlobal(global).y() - card->y();
  card->setLifted(true);
  card->raise();
  requestLayout();
}

// The card is held between the first and the last slot, and the nearest slot becomes the target.
// With four cards the top stays within 2 to 212; at 120 it is (120 - 2) / 70 = 1.69 steps down,
// which rounds to slot 2. cards_ keeps its order until the drag ends.
void AttachmentsWindow::dragMove(QPointF global) {
  if (dragFrom_ < 0) return;
  const double lastTop = kListTopPad + (cards_.size() - 1) * kCardStep;
  dragTop_ = std::clamp(column_->mapFromGlobal(global).y() - grabOffset_, double(kListTopPad), lastTop);
  dragTo_ = std::clamp(int(std::lround((dragTop_ - kListTopPad) / kCardStep)), 0, int(cards_.size()) - 1);
  requestLayout();
}

void AttachmentsWindow::dragEnd() {
  if (dragFrom_ < 0) return;
  // Both indices are reset before anything else happens, so the layout and the callback below find
  // no drag running and a second end returns at once.
  const int from = std::exchange(dragFrom_, -1);
  const int to = std::exchange(dragTo_, -1);
  AttachmentCard* card = cards_[from];
  card->setLifted(false);
  // Shown in the new order until the screen builds the window again.
  cards_.move(from, to);
  requestLayout();
  // The target is the index after the move: dragging A from 0 to 2 in A, B, C, D gives B, C, A, D.
  // The call comes last because the owner may replace this window in response, and nothing here is
  // used afterwards.
  if (config_.onReorder) config_.onReorder(from, to);
}

void AttachmentsWindow::layoutChildren() {
  close_->setGeometry(width() - 8 - 40, 12, 40, 40);
  double y = headingHeight();
  if (live_) {
    const int h = live_->sizeHint().height();
    live_->setGeometry(12, int(y), width() - 24, h);
    y += h + 10;
  }
  if (extra_) {
    const int h = extra_->sizeHint().height();
    // Starts 20 in like the heading, yet ends 12 from the right edge, where the cards end too.
    extra_->setGeometry(20, int(y), width() - 32, h);
    y += h + 6;
  }
  const int extent = kListTopPad + kListBottomPad + int(cards_.size()) * kCardStep - 8;
  column_->resize(width(), extent);
  scroll_->setGeometry(QRectF(0, y, width(), std::max(0.0, listBottom() - y)).toRect());
  // The jump needs a view with height and the column already resized. Taking the value out makes
  // it happen once, so later layouts leave the user's scrolling alone.
  if (keptPixels_ && scroll_->height() > 0) scroll_->jumpTo(*std::exchange(keptPixels_, std::nullopt));
  // While a card is dragged the others make room at the place it would land.
  QList<AttachmentCard*> order = cards_;
  // Works on a copy, so the slots shift while the indices held by the drag stay valid for cards_.
  if (dragFrom_ >= 0) order.move(dragFrom_, dragTo_);
  int cardTop = kListTopPad;
  for (AttachmentCard* card : order) {
    // The dragged card follows the pointer instead of its slot, but the slot is still counted
    // below, which leaves the gap it would drop into.
    if (dragFrom_ >= 0 && card == cards_[dragFrom_]) {
      card->setGeometry(12, int(std::lround(dragTop_)), width() - 24, kCardHeight);
    } else {
      card->setGeometry(12, cardTop, width() - 24, kCardHeight);
    }
    cardTop += kCardStep;
  }
  // Also keeps the division by the number of buttons below from meeting zero.
  if (addButtons_.isEmpty()) return;
  const double top = height() - 12 - 56;
  // Buttons share the width equally, with 8 at the edges and 4 between. At 380 wide, four of them
  // get (380 - 16 - 12) / 4 = 88 each and start at 8, 100, 192 and 284.
  const double share = (width() - 16 - 4.0 * (addButtons_.size() - 1)) / addButtons_.size();
  for (int i = 0; i < addButtons_.size(); ++i)
    addButtons_[i]->setGeometry(QRectF(8 + i * (share + 4), top, share, 56).toRect());
}

void AttachmentsWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ui::Theme& theme = ui::Theme::of(this);
  // The ground of audio windows, with its edge: the window stands apart from the page it floats over.
  sketch_audio::paintAudioSurface(painter, this);
  const QFont heading = ui::fontOf(this, 17, 700);
  painter.setFont(heading);
  painter.setPen(theme.colors.onSurface);
  const QString word = QStringLiteral("Attachments");
  // The text box ends 60 from the right edge, clear of the close button, which begins at 48.
  painter.drawText(QRectF(20, 14, width() - 80, 24), Qt::AlignLeft | Qt::AlignVCenter, word);
  if (!cards_.isEmpty()) {
    const double x = 20 + QFontMetricsF(heading).horizontalAdvance(word) + 8;
    const QString count = QString::number(cards_.size());
    const QFont small = ui::fontOf(this, 12, 700);
    // The pill grows with its number, 8 on either side of the digits, and its radius of 9 is half
    // its height, so the ends are round.
    const double w = QFontMetricsF(small).horizontalAdvance(count) + 16;
    painter.setBrush(ui::withOpacity(theme.colors.primary, 0.14));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(x, 17, w, 18), 9, 9);
    painter.setFont(small);
    painter.setPen(theme.colors.primary);
    painter.drawText(QRectF(x, 17, w, 18), Qt::AlignCenter, count);
  }
  if (const QString title = shownTitle(); !title.isEmpty()) {
    painter.setFont(ui::fontOf(this, 12.5, 400));
    painter.setPen(attachments_window::detailInk(this));
    painter.drawText(QRectF(20, 41, width() - 80, 34), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     title);
  }
  if (cards_.isEmpty()) {
    double y = emptyStateBox().top();
    icons::paint(painter, icons::attach, QRectF(width() / 2.0 - 15, y, 30, 30),
                 ui::withOpacity(attachments_window::detailInk(this), 0.6));
    // Icon and gap, 30 + 8; the hint further down adds 20 + 3 for the headline. Both follow the
    // sums in emptyStateBox.
    y += 38;
    painter.setFont(ui::fontOf(this, 14, 600));
    painter.setPen(theme.colors.onSurface);
    painter.drawText(QRectF(24, y, width() - 48, 20), Qt::AlignCenter, QStringLiteral("No attachments yet"));
    if (showsEmptyHint()) {
      painter.setFont(ui::fontOf(this, 12, 400));
      painter.setPen(attachments_window::detailInk(this));
      painter.drawText(QRectF(24, y + 23, width() - 48, 18), Qt::AlignCenter, config_.emptyHint);
    }
  }
  if (!addButtons_.isEmpty()) {
    // The divider lies at the top of the bar, 78 above the bottom, exactly where listBottom ends
    // the list.
    const double top = height() - 12 - 56 - 10;
    painter.setPen(QPen(ui::withOpacity(theme.colors.outlineVariant, 0.5), 1));
    painter.drawLine(QPointF(0, top), QPointF(width(), top));
  }
}

namespace {

// Made outside the coroutine that shows it: GCC mishandles lambdas that copy a coroutine's parameters.
std::function<ui::PopupCard*()> renamePrompt(const QString& current) {
  // The builder holds its own copy of the name, so it can be run after the caller's string is
  // gone.
  return [current] {
    // A file's name is kept as typed.
    TextPromptOptions options;
    options.title = QStringLiteral("Rename");
    options.hint = QStringLiteral("Name");
    options.initial = current;
    options.sentenceCase = false;
    return new TextPrompt(std::move(options));
  };
}

}  // namespace

namespace attachments_window {

AttachmentItem attachmentEntryItem(const MediaEntry& entry, std::function<QWidget*()> trailing,
                                   std::function<void()> onRemove,
                                   std::function<void(const QString&)> onRename,
                                   std::function<void()> onTap) {
  AttachmentItem item;
  item.key = attachmentEntryKey(entry);
  item.trailing = std::move(trailing);
  item.onRemove = std::move(onRemove);
  item.onTap = std::move(onTap);
  // A link never takes over onRename, so its title stays without a pen; of the entries handled
  // here only files can be renamed.
  if (const auto* link = std::get_if<DocLink>(&entry)) {
    const QString kind = linkKind(*link);
    item.leading = [kind] { return new AttachmentBadge(icons::ofKind(kind), QColor(0x3D, 0x8B, 0xFD)); };
    item.title = linkTitle(*link);
    item.subtitle = linkSubtitle(kind);
  } else if (const auto* att = std::get_if<TaskAtt>(&entry)) {
    // The closure keeps a copy, because it runs when a card is built and the entry passed in may
    // be gone by then.
    const TaskAtt file = *att;
    item.leading = [file]() -> QWidget* {
      if (task_media::isImageMime(file.mime)) return new AttachmentThumb(file.id);
      if (task_media::isPdfMime(file.mime)) return new AttachmentBadge(icons::pdf, kWindowPdfRed);
      return new AttachmentBadge(icons::file, QColor(0x75, 0x75, 0x75));
    };
    item.title = att->name;
    item.subtitle = fileSubtitle(*att);
    item.onRename = std::move(onRename);
  } else {
    // An entry that is neither link nor file becomes a card without title or details.
    item.leading = [] { return new QWidget; };
  }
  return item;
}

QCoro::Task<std::optional<QString>> promptAttachmentRename(QWidget* context, QString current) {
  const QVariant answer = co_await pane_popup::show(context, renamePrompt(current));
  // A dismissed prompt gives an invalid answer and is passed on as no value, which stays distinct
  // from a name that was cleared to empty text.
  co_return renameResult(answer.isValid() ? std::optional<QString>(answer.toString()) : std::nullopt,
                         current);
}

void openDocAttEntry(QWidget* context, const MediaEntry& entry, const QList<MediaEntry>& all,
                     const QString& ownerId, std::function<QCoro::Task<>(TaskAtt)> onDelete,
                     std::function<QCoro::Task<>(TaskAtt, QString)> onRename,
                     std::function<void(TaskAtt, QByteArray)> onEditPdf) {
  if (const auto* link = std::get_if<DocLink>(&entry)) {
    uncaught::launch(openTileLink(context, *link));
    return;
  }
  const auto* att = std::get_if<TaskAtt>(&entry);
  if (!att) return;
  QList<TaskAtt> files;
  int start = 0;
  for (const MediaEntry& one : all) {
    const auto* file = std::get_if<TaskAtt>(&one);
    if (!file) continue;
    // The pager counts files only, so the start is the number of files collected before this one.
    // In link, A, link, B a tap on B starts at 1, not at 3.
    if (file->id == att->id) start = int(files.size());
    files.append(*file);
  }
  // When the list holds no file at all, the pager still gets the tapped one.
  if (files.isEmpty()) files.append(*att);
  const QPointer<QWidget> caller(context);
  attachment_pager::Options options;
  options.forDoc = ownerId;
  options.onDelete = std::move(onDelete);
  options.onRename = std::move(onRename);
  options.onEditPdf = std::move(onEditPdf);
  attachment_pager::Download download = [caller](const TaskAtt& shown, const QByteArray& bytes) {
    // The widget that opened the pager may be gone by the time of the download, and then nothing
    // is saved.
    if (caller) saveAttachmentBytes(caller, shown.name, bytes);
  };
  uncaught::launch(attachment_pager::showAttachmentsPreview(context, files, start, std::move(download),
                                                            std::move(options)));
}

void saveAttachmentBytes(QWidget* context, const QString& name, const QByteArray& bytes) {
  const QString suggested = safeFileName(name);
  // When chooseSavePath is set it picks the path in place of the file dialog.
  const QString path = chooseSavePath
                           ? chooseSavePath(context, suggested)
                           : QFileDialog::getSaveFileName(context, QStringLiteral("Save"), suggested);
  // An empty path means that the choice was cancelled, which is no error and shows no message.
  if (path.isEmpty()) return;
  QFile out(path);
  // Writes are buffered, so a full disk may show up only at the flush; a short write and a failed
  // open lead to the same message.
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush())
    if (ui::ToastMessenger* messenger = ui::ToastMessenger::maybeOf(context)) {
      ui::Toast toast;
      toast.content = ui::ToastContent::plain(QStringLiteral("The file could not be saved."));
      toast.persist = false;
      messenger->showToast(std::move(toast), context);
    }
}

}  // namespace attachments_window

// Every action copies the callback it needs, so the buttons do not depend on the argument
// afterwards. The order of the list is the order in the bar, from left to right.
QList<AttachmentAdd> documentAdds(const DocumentAdds& adds) {
  AttachmentAdd file;
  file.icon = icons::file;
  file.label = QStringLiteral("File");
  file.tooltip = QStringLiteral("Attach any file from this device");
  file.onTap = [addFile = adds.addFile] { addFile(false); };
  AttachmentAdd camera;
  camera.icon = icons::image;
  camera.label = QStringLiteral("Camera");
  camera.tooltip = adds.cameraTooltip;
  camera.onTap = [addFile = adds.addFile] { addFile(true); };
  AttachmentAdd record;
  record.icon = icons::history;
  record.label = QStringLiteral("Record");
  record.tooltip = QStringLiteral("Record audio");
  record.color = QColor(0xFFE5534B);
  // Whether a recording runs is asked at each press, since the button may have been built long
  // before it started.
  record.onTap = [recording = adds.recording, toggle = adds.toggleRecord] {
    // A second press while recording points at the card with its stop button instead.
    if (recording())
      LiveRecordingCard::shake();
    else
      toggle();
  };
  AttachmentAdd tile;
  tile.icon = icons::note;
  tile.label = QStringLiteral("Tile");
  tile.tooltip = QStringLiteral("Link a tile");
  tile.onTap = adds.addTileLink;
  return {file, camera, record, tile};
}
