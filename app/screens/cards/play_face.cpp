/*
 * Shows the two sides of a flashcard, either as live child widgets or as a cached pixmap moved
 * under a transform. PlayFace::sync hands the public fields to two PlayFaceBody children, and a
 * body compares them with what it holds before it rebuilds anything. A change in a body comes back
 * through onLooksChanged, which marks that side's pixmap stale and queues one timer to grab it
 * again at rest. While flip or dragDx is between its resting values the bodies are hidden and
 * paintEvent draws the pixmap. Callers set the fields first and then call sync, since writing a
 * field alone neither refreshes the bodies nor asks for a repaint.
 */
#include "screens/cards/play_face.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeySequence>
#include <QtGui/QPainter>
#include <QtGui/QTransform>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <cmath>

#include "kit/scroll_behavior.h"
#include "kit/selection_toolbar.h"
#include "screens/cards/card_media.h"
#include "screens/cards/card_side_media.h"
#include "screens/panes/attachments/attachment_controls.h"
#include "screens/panes/attachments/attachments_window.h"
#include "ui/scroll_view.h"
#include "ui/sliced_text_view.h"
#include "ui/theme.h"

namespace {

constexpr double kRadius = 22;
// Margin on the left and right of the column: a scroll view 400 wide leaves 400 - 48 = 352 for the
// text and the chips.
constexpr double kPad = 24;
constexpr double kTop = 44;  // below the side's name
constexpr double kGroupGap = 14;

// "Rated: Good" on the level's colour; it takes no pointer input.
class RatedBadge : public QWidget {
 public:
  explicit RatedBadge(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    font_ = ui::fontOf(parent, 11, QFont::DemiBold);
  }
  // The badge sizes itself here, because layoutChildren only moves it and reads its width to keep
  // the right edge 14 pixels from the card's.
  void set(const QString& text, const QColor& colour) {
    text_ = text;
    colour_ = colour;
    setAccessibleName(text);
    resize(sizeHint());
    update();
  }
  // The text's width rounded up, plus 10 pixels on either side. The height of 22 goes with the
  // radius of 11 in paintEvent, which makes both ends half circles.
  QSize sizeHint() const override {
    return {int(std::ceil(QFontMetricsF(font_).horizontalAdvance(text_))) + 20, 22};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour_);
    p.drawRoundedRect(QRectF(rect()), 11, 11);
    p.setFont(font_);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, text_);
  }

 private:
  QFont font_;
  QString text_;
  QColor colour_;
};

QLabel* smallLabel(QWidget* parent, const QString& text, int pixels, bool bold) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  QFont f = ui::fontOf(parent, pixels, bold ? QFont::Bold : QFont::Normal);
  if (bold) f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  label->setFont(f);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

// Files are compared by their encoded form, so two lists are the same when they would be encoded
// alike; images and recordings are compared directly.
bool sameMedia(const CardSide& a, const CardSide& b) {
  return a.images == b.images && a.audio == b.audio &&
         TaskCellMedia::encode(a.files) == TaskCellMedia::encode(b.files);
}

// The palette is copied, changed in one role and set back, so that the label's other colours stay
// as they were.
void setInk(QLabel* label, const QColor& ink) {
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, ink);
  label->setPalette(pal);
}

}  // namespace

// ---- one face ----

PlayFaceBody::PlayFaceBody(QWidget* parent) : ui::View(parent) {
  scroll_ = new ui::ScrollView(ui::ScrollAxis::Vertical, this);
  scroll_->setPhysics(DocPagePhysics::nested());
  // The mouse drags the card, not its content; the wheel and the scrollbar scroll it.
  scroll_->setDragDevices({ui::PointerDevice::Touch, ui::PointerDevice::Stylus});
  column_ = new ui::View;
  scroll_->setContent(column_);
  side_ = smallLabel(column_, {}, 11, true);
  hint_ = smallLabel(column_, QStringLiteral("click to flip · swipe for next"), 12, false);
  text_ = new QLabel;
  text_->setWordWrap(true);
  // QLabel would otherwise guess the format, and a card that holds "<b>" would lose it as markup.
  text_->setTextFormat(Qt::PlainText);
  text_->setAlignment(Qt::AlignCenter);
  text_->setFont(ui::fontOf(column_, 24));
  // The area wraps the label, so geometry and visibility are set on textArea_ and not on text_
  // itself.
  auto* area = new SystemSelectionArea(text_, column_);
  area->onSelectionChanged = [this](const std::optional<QString>&) { looksChanged(); };
  // Selected with the mouse only: the keys stay with the review.
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Must follow setTextInteractionFlags, because QLabel gives itself a click focus policy there;
  // the other way round, a click on the text would take the keyboard from the review.
  text_->setFocusPolicy(Qt::NoFocus);
  textArea_ = area;
  // A text too long for a frame is shown by a view that lays out only what it paints.
  long_ = new ui::SlicedTextView(column_);
  long_->setFont(text_->font());
  long_->setAlignment(Qt::AlignHCenter);
  long_->setSelectable(true);
  // layoutChildren stacks the media below this view by its height, so a new height needs a new
  // layout.
  long_->onHeightChanged = [this] { requestLayout(); };
  long_->onSelectionChanged = [this] { looksChanged(); };
  // Whether long_ is hidden also records which view holds the text. selectedText, selectAll and
  // layoutChildren ask isHidden() and not isVisible(), because isVisible() is false for both views
  // while the whole body is hidden.
  long_->hide();
  for (QWidget* shown : {static_cast<QWidget*>(text_), static_cast<QWidget*>(long_)})
    selection_toolbar::setContextMenuBuilder(shown, [this](QWidget*) { return copyMenu(); });
  // A child of the body and not of the column, so it keeps its corner while the content scrolls.
  badge_ = new RatedBadge(this);
  badge_->hide();
  keep(scroll_->changes().listen([this] { looksChanged(); }));
}

void PlayFaceBody::looksChanged() {
  if (onLooksChanged) onLooksChanged();
}

void PlayFaceBody::set(PlayFaceInputs inputs) {
  // The comparisons need the old and the new values side by side, so they all come before in_ is
  // overwritten.
  const bool mediaChanged =
      !sameMedia(inputs.content.media, in_.content.media) || inputs.deckId != in_.deckId;
  const bool textChanged =
      inputs.content.text != in_.content.text || inputs.content.sideLabel != in_.content.sideLabel;
  const bool playingChanged = inputs.playingRecId != in_.playingRecId;
  const bool lookChanged = inputs.content.placeholder != in_.content.placeholder ||
                           inputs.content.second != in_.content.second || inputs.badge != in_.badge ||
                           inputs.badgeColour != in_.badgeColour;
  // The same face again (a turn or a slide starting) keeps its views, its scroll and its picture.
  if (!mediaChanged && !textChanged && !playingChanged && !lookChanged) return;
  in_ = std::move(inputs);
  const auto& colors = ui::Theme::of(this).colors;
  side_->setText(in_.content.sideLabel);
  setInk(side_, ui::atOpacity(colors.onSurface, 0.5));
  setInk(hint_, ui::atOpacity(colors.onSurface, 0.4));
  showText(in_.content.placeholder ? ui::atOpacity(colors.onSurface, 0.4) : colors.onSurface);
  if (textChanged) text_->setSelection(0, 0);
  // rebuildMedia ends in syncRecordings, so the first branch also covers a new playing id. When
  // only the playing id changed, the thumbs and file pills stay as they are.
  if (mediaChanged)
    rebuildMedia();
  else if (playingChanged)
    syncRecordings();
  // Another card starts at its top.
  if (mediaChanged || textChanged) scroll_->jumpTo(0);
  badge_->setVisible(in_.badge.has_value());
  if (in_.badge) static_cast<RatedBadge*>(badge_)->set(*in_.badge, in_.badgeColour);
  badge_->raise();
  requestLayout();
  update();
  looksChanged();
}

// Only one of the two views holds the text; the other is emptied and hidden, so a long text is not
// laid out by the label. The limit itself still counts as short: a text of exactly kLongChars
// stays in the label.
void PlayFaceBody::showText(const QColor& ink) {
  const bool tooLong = in_.content.text.size() > ui::SlicedParagraph::kLongChars;
  text_->setText(tooLong ? QString() : in_.content.text);
  setInk(text_, ink);
  textArea_->setVisible(!tooLong);
  long_->setVisible(tooLong);
  long_->setText(tooLong ? in_.content.text : QString());
  long_->setInk(ink);
}

QString PlayFaceBody::selectedText() const {
  return long_->isHidden() ? text_->selectedText() : long_->selectedText();
}

// The items read as in the editors' own menus, in Qt's words.
QMenu* PlayFaceBody::copyMenu() {
  // Menus show what follows the tab in the shortcut column. The key is only displayed this way: no
  // shortcut is registered on the action.
  const auto item = [](const char* text, QKeySequence::StandardKey key) {
    return QCoreApplication::translate("QWidgetTextControl", text) + u'\t' +
           QKeySequence(key).toString(QKeySequence::NativeText);
  };
  auto* menu = new QMenu;
  QAction* copy = menu->addAction(item("&Copy", QKeySequence::Copy));
  copy->setEnabled(!selectedText().isEmpty());
  // The selection is read when the item is chosen, not when the menu opens.
  QObject::connect(copy, &QAction::triggered, this,
                   [this] { QGuiApplication::clipboard()->setText(selectedText()); });
  menu->addSeparator();
  QAction* all = menu->addAction(item("Select All", QKeySequence::SelectAll));
  QObject::connect(all, &QAction::triggered, this, [this] { selectAll(); });
  selection_toolbar::paintThemedMenu(menu, this);
  return menu;
}

void PlayFaceBody::selectAll() {
  // The length comes from in_ because one of the two views is empty. It counts UTF-16 units, as
  // QString does.
  const int length = int(in_.content.text.size());
  if (long_->isHidden())
    text_->setSelection(0, length);
  else
    long_->setSelection(0, length);
  // Called here directly, so the picture goes stale whether or not a view reports a selection made
  // by code.
  looksChanged();
}

void PlayFaceBody::clearSelection() {
  text_->setSelection(0, 0);
  long_->clearSelection();
}

// A chip may be the one whose press led here: it goes once its press is done.
static void dropLater(QWidget* w) {
  // Until the deferred deletion runs, the widget is still a child of the column; hiding it now
  // keeps it out of the next picture.
  w->hide();
  w->deleteLater();
}

// Replaces the thumbs and file pills of the old side, then the recordings. It reads in_, so set
// stores the new inputs before calling it.
void PlayFaceBody::rebuildMedia() {
  for (QWidget* w : std::as_const(thumbs_)) dropLater(w);
  thumbs_.clear();
  for (QWidget* w : std::as_const(files_)) dropLater(w);
  files_.clear();
  const CardSide& side = in_.content.media;
  for (qsizetype i = 0; i < side.images.size(); ++i) {
    auto* thumb = new CardImageThumb(side.images[i], column_, kThumb);
    thumb->setAccessibleName(side.images.size() == 1 ? QStringLiteral("Image")
                                                     : QStringLiteral("Image %1").arg(i + 1));
    // The handler holds its own copy of the image list, so its index fits that list even after in_
    // has moved on to another card.
    thumb->onPressed = [this, images = side.images, i] {
      card_data::showImageLightbox(this, images, int(i));
    };
    static_cast<QWidget*>(thumb)->show();
    thumbs_.append(thumb);
  }
  const QList<MediaEntry> entries = side.files.entries;
  for (const MediaEntry& entry : entries) {
    AttachmentPill* pill = attachments_window::attachmentEntryPill(
        this, entry,
        [this, entry, entries] { attachments_window::openDocAttEntry(this, entry, entries, in_.deckId); },
        true, kFileLabelWidth);
    pill->setParent(column_);
    // A child added to a parent that is already visible stays hidden until it is shown.
    pill->show();
    files_.append(pill);
  }
  syncRecordings();
}

// The pills are built anew each time, because whether one is playing goes into its configuration
// when it is made.
void PlayFaceBody::syncRecordings() {
  for (QWidget* w : std::as_const(recordings_)) dropLater(w);
  recordings_.clear();
  for (const SketchRecording& rec : in_.content.media.audio) {
    const bool playing = in_.playingRecId && *in_.playingRecId == rec.id;
    AttachmentPill::Config c = card_side_media::recordingPill(this, rec, playing, [this, rec] {
      // The callback is looked up at the press, so the pill uses the one handOver assigned last.
      if (onToggleAudio) onToggleAudio(rec);
    });
    c.large = true;
    auto* pill = new AttachmentPill(std::move(c), column_);
    pill->setAccessibleName(rec.title);
    pill->show();
    recordings_.append(pill);
  }
  requestLayout();
}

// Fills a run until the next widget no longer fits, then centres each run. Three widgets 130 wide
// and 96 high, in a width of 352 with a spacing of 8: two take 268, a third would need 406, so it
// wraps. The runs start at left + 42 and left + 111, and the height returned is 96 + 8 + 96 = 200.
double PlayFaceBody::placeRuns(const QList<QWidget*>& widgets, double left, double width, double top,
                               double spacing) {
  if (widgets.isEmpty()) return 0;
  QList<QList<QWidget*>> runs{{}};
  QList<double> widths{0};
  for (QWidget* w : widgets) {
    const double need = w->sizeHint().width();
    // The test for an empty run lets a widget wider than the whole width take a run of its own,
    // instead of leaving an empty run before it.
    if (!runs.last().isEmpty() && widths.last() + spacing + need > width) {
      runs.append(QList<QWidget*>{});
      widths.append(0);
    }
    widths.last() += (runs.last().isEmpty() ? 0 : spacing) + need;
    runs.last().append(w);
  }
  double y = top;
  for (qsizetype r = 0; r < runs.size(); ++r) {
    double x = left + std::max(0.0, (width - widths[r]) / 2);
    double runHeight = 0;
    for (QWidget* w : runs[r]) {
      const QSize hint = w->sizeHint();
      w->setGeometry(int(x), int(y), std::min(hint.width(), int(width)), hint.height());
      x += hint.width() + spacing;
      runHeight = std::max(runHeight, double(hint.height()));
    }
    // Spacing goes between runs only, so the height returned has no gap at its end.
    y += runHeight + (r + 1 < runs.size() ? spacing : 0);
  }
  return y - top;
}

void PlayFaceBody::layoutChildren() {
  // One pixel in on each side, so that the scroll view does not cover the outline drawn by
  // paintEvent.
  scroll_->setGeometry(rect().adjusted(1, 1, -1, -1));
  const double w = scroll_->width();
  const double inner = std::max(40.0, w - 2 * kPad);
  const bool tooLong = !long_->isHidden();
  const int textHeight = tooLong ? long_->heightForWidth(int(inner)) : text_->heightForWidth(int(inner));
  const auto toWidgets = [](const auto& list) {
    QList<QWidget*> out;
    for (auto* item : list) out.append(item);
    return out;
  };
  const QList<QList<QWidget*>> groups{toWidgets(thumbs_), toWidgets(recordings_), toWidgets(files_)};
  // Places the text and the non-empty groups downwards from `top` and returns the height they
  // took. It runs twice: first to measure, then at the final position.
  const auto placeMiddle = [&](double top) {
    double y = top;
    (tooLong ? static_cast<QWidget*>(long_) : textArea_)
        ->setGeometry(int(kPad), int(y), int(inner), textHeight);
    y += textHeight;
    for (const QList<QWidget*>& group : groups)
      if (!group.isEmpty()) y += kGroupGap + placeRuns(group, kPad, inner, y + kGroupGap, 8);
    return y - top;
  };
  const double middle = placeMiddle(kTop);
  // Below the middle come a gap, the 16-pixel hint and 16 pixels of margin. With a text 30 high,
  // no media and a view 400 high, needed is 44 + 30 + 14 + 32 = 120, so the 280 left over is
  // halved and the text moves from 44 down to 184. Content taller than the view gets no shift, and
  // the column scrolls.
  const double needed = kTop + middle + kGroupGap + 16 + 16;
  const double total = std::max(needed, double(scroll_->height()));
  placeMiddle(kTop + (total - needed) / 2);
  side_->setGeometry(0, 18, int(w), 16);
  hint_->setGeometry(0, int(total - 32), int(w), 16);
  column_->resize(int(w), int(std::ceil(total)));
  badge_->move(width() - badge_->width() - 14, 14);
}

void PlayFaceBody::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  p.setPen(QPen(ui::atOpacity(colors.onSurface, 0.12), 1));
  p.setBrush(in_.content.second ? ui::alphaBlend(ui::atOpacity(colors.primary, 0.06), colors.surface)
                                : colors.surface);
  // Half a pixel in, so that the one-pixel outline falls on whole pixels and is not cut off at the
  // edge.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

// ---- the card area ----

PlayFace::PlayFace(QWidget* parent) : ui::View(parent) {
  first_ = new PlayFaceBody(this);
  second_ = new PlayFaceBody(this);
  second_->hide();
  // Each body reports under its own index, so a change on one side leaves the other side's picture
  // valid.
  for (const bool second : {false, true})
    body(second)->onLooksChanged = [this, second] {
      pictureValid_[second] = false;
      schedulePictures();
    };
}

void PlayFace::schedulePictures() {
  if (picturesScheduled_) return;
  picturesScheduled_ = true;
  // A zero timer runs when control is back in the event loop, so several changes in one handler
  // lead to one pass. If a movement or a pause has begun by then, the stale pictures stay stale,
  // and picture() takes one when a frame needs it.
  QTimer::singleShot(0, this, [this] {
    picturesScheduled_ = false;
    if (moving() || paused) return;
    for (const bool second : {false, true}) picture(second);
  });
}

// Both bodies get the full inputs each time; PlayFaceBody::set returns early when nothing differs,
// so repeating this costs little.
void PlayFace::handOver() {
  for (const bool second : {false, true}) {
    PlayFaceInputs in;
    in.content = second ? secondFace : first;
    in.deckId = deckId;
    in.playingRecId = playingRecId;
    in.badge = badge;
    in.badgeColour = badgeColour;
    PlayFaceBody* b = body(second);
    b->onToggleAudio = onToggleAudio;
    b->set(std::move(in));
  }
}

// New content is handed over before a body is shown. A flip of exactly 0.5 counts as the second
// face, here as in shown() and paintEvent.
void PlayFace::sync(bool content) {
  if (content) handOver();
  const bool still = !moving() && !paused;
  first_->setVisible(still && flip < 0.5);
  second_->setVisible(still && flip >= 0.5);
  update();
}

void PlayFace::layoutChildren() {
  // paintEvent uses the same margins; if the two differed, the card would jump when a picture
  // replaces the views.
  const QRect box = rect().adjusted(16, 8, -16, -8);
  for (PlayFaceBody* b : {first_, second_})
    if (b->geometry() != box) {
      b->setGeometry(box);
      // The comparison serves as the index: slot 0 for first_, slot 1 for second_.
      pictureValid_[b == second_] = false;
      schedulePictures();
    }
}

// Returns the cached pixmap, taking it first if it is stale. The reference is to a member, so its
// content changes with the next retake.
const QPixmap& PlayFace::picture(bool second) {
  PlayFaceBody* b = body(second);
  if (!pictureValid_[second] || picture_[second].isNull()) {
    // grab() would otherwise record the positions from before the waiting layout.
    if (b->layoutPending()) b->layoutNow();
    picture_[second] = b->grab();
    // Set after the grab, so that changes reported by layoutNow along the way do not mark this
    // fresh picture stale.
    pictureValid_[second] = true;
    ++pictures_;
  }
  return picture_[second];
}

void PlayFace::paintEvent(QPaintEvent*) {
  if (!paused && !moving()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(16, 8, -16, -8);
  const QPointF c = box.center();
  QTransform t;
  // The calls below act on a point in reverse order: the card's centre moves to the origin, the
  // width is scaled for the turn, the card is tilted, and then it goes to its dragged place. The
  // tilt is a tenth of a radian per full width: a drag of 200 on a width of 400 gives 0.05.
  t.translate(c.x() + dragDx, c.y());
  t.rotateRadians(width() > 0 ? dragDx / width() * 0.1 : 0);
  // The flip turns the face about its vertical axis, flat: drawing the picture under a perspective costs
  // several times the frame.
  const double angle = flip >= 0.5 ? (flip - 1) * M_PI : flip * M_PI;
  const QTransform turn = QTransform::fromScale(std::cos(angle), 1);
  t = turn * t;
  t.translate(-c.x(), -c.y());
  p.setTransform(t);
  if (paused) return paintPaused(p, box);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // An empty source rectangle makes QPainter take the whole pixmap.
  p.drawPixmap(box, picture(flip >= 0.5), QRectF());
}

void PlayFace::paintPaused(QPainter& p, const QRectF& box) {
  const auto& colors = ui::Theme::of(this).colors;
  p.setPen(QPen(ui::atOpacity(colors.onSurface, 0.12), 1));
  p.setBrush(colors.surface);
  p.drawRoundedRect(box, kRadius, kRadius);
  QFont f = ui::fontOf(this, 22, QFont::DemiBold);
  p.setFont(f);
  p.setPen(colors.onSurface);
  // Cutting 20 off the bottom lifts this line's centre by 10; the line below loses 40 at the top
  // and sinks by 20, which puts their centres 30 apart.
  p.drawText(box.adjusted(0, 0, 0, -20), Qt::AlignCenter, QStringLiteral("Paused"));
  f.setPixelSize(13);
  f.setWeight(QFont::Normal);
  p.setFont(f);
  p.setPen(ui::atOpacity(colors.onSurface, 0.55));
  p.drawText(box.adjusted(0, 40, 0, 0), Qt::AlignCenter, QStringLiteral("click to resume"));
}
