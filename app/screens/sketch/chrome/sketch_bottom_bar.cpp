/*
 * Builds the sketchpad's bottom bar and the page island, and keeps both in step with state handed
 * in through setters. The bar creates its chips once and hands them to a ThreeZoneBar; a setter
 * that changes how much room a chip needs must also call requestLayout() on that bar. Recording
 * state arrives from RecordingCenter through followRecordingOf() and replaces the attachments
 * glyph with a live mark. The island runs its own cycle: reveal() fades it in and starts a hide
 * timer, which hovering or an open page field holds off until the pointer leaves or the field
 * closes.
 */
#include "screens/sketch/chrome/sketch_bottom_bar.h"

#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLineEdit>
#include <algorithm>
#include <cmath>

#include "base/clock.h"
#include "kit/escape_stack.h"
#include "kit/glass_buttons.h"
#include "kit/three_zone_bar.h"
#include "recording/recording_center.h"
#include "screens/panes/players/sketch_audio.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/pressable.h"
#include "ui/text_field.h"
#include "ui/theme.h"

namespace {

constexpr char16_t kBookmarkSet = icons::bookmarkRemove;
constexpr char16_t kBookmarkAdd = icons::bookmarkAdd;
constexpr char16_t kGridGlyph = icons::grid;

QFont barFont(const QWidget* w, int weight) { return ui::fontOf(w, 12, weight); }

QFont glyphFont(int pixels) {
  QFont font(icons::family());
  font.setPixelSize(pixels);
  return font;
}

// A chip of the bar showing one glyph of the icon font.
BarChipButton* glyphChip(char16_t codePoint, int pixels, const QString& tooltip, QSize size,
                         QWidget* parent = nullptr) {
  auto* chip = new BarChipButton(QString(QChar(codePoint)), tooltip, false, parent);
  chip->font = glyphFont(pixels);
  chip->size = size;
  return chip;
}

}  // namespace

// The bar's progress ring, 16 across with a stroke of 2; it takes no room, and asks for no frames, while
// idle.
class SketchBusyMark : public ui::View {
 public:
  explicit SketchBusyMark(QWidget* parent = nullptr)
      : ui::View(parent), ring_(new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, this)) {
    ring_->setCircularStroke(2);
    ring_->hide();
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setBusy(bool busy) {
    // isVisibleTo() tells whether the ring itself was shown or hidden, even while the bar is not
    // on screen. isVisible() would report an idle ring until the window appears.
    if (busy == ring_->isVisibleTo(this)) return;
    ring_->setVisible(busy);
    // The size hint switches between 0 and 16, so the parent's layout has to hear of it.
    updateGeometry();
  }
  bool busy() const { return ring_->isVisibleTo(this); }
  ui::ProgressIndicator* ring() const { return ring_; }
  QSize sizeHint() const override { return busy() ? QSize(16, 16) : QSize(0, 0); }

 protected:
  void layoutChildren() override { ring_->setGeometry(QRect(0, (height() - 16) / 2, 16, 16)); }

 private:
  ui::ProgressIndicator* ring_;
};

// Over the attachments chip while a recording runs: a red dot, or a paused circle, and 4 apart the time
// recorded, red while recording and muted while paused. Presses go to the chip beneath.
class SketchRecordingMark : public ui::View {
 public:
  static constexpr QRgb kRed = 0xFFE53935;
  static constexpr double kDot = 10;
  static constexpr double kGap = 4;
  static constexpr double kPadding = 7;

  explicit SketchRecordingMark(QWidget* parent) : ui::View(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void set(bool paused, QString text, QColor textColor) {
    paused_ = paused;
    text_ = std::move(text);
    textColor_ = textColor;
    update();
  }
  // Measures the text last given to set(). The fixed parts take 7 + 10 + 4 + 7 = 28, so a text
  // 30.2 wide gives 58.2, rounded up to 59 so that the last digit is not cut.
  int widthFor() const {
    return int(std::ceil(kPadding * 2 + kDot + kGap +
                         QFontMetricsF(barFont(this, QFont::Bold)).horizontalAdvance(text_)));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor red = QColor::fromRgba(kRed);
    const QRectF dot(kPadding, (height() - kDot) / 2, kDot, kDot);
    if (paused_) {
      p.setPen(QPen(red, 1.5));
      p.setBrush(Qt::NoBrush);
      // Half the 1.5 pen, so the outlined circle is as large as the filled dot.
      p.drawEllipse(dot.adjusted(0.75, 0.75, -0.75, -0.75));
      p.setPen(Qt::NoPen);
      p.setBrush(red);
      const QPointF c = dot.center();
      // The two pause strokes are 1.5 wide and stand 1.5 apart, evenly about the centre: -2.25 to
      // -0.75 and 0.75 to 2.25.
      p.drawRect(QRectF(c.x() - 2.25, c.y() - 2.5, 1.5, 5));
      p.drawRect(QRectF(c.x() + 0.75, c.y() - 2.5, 1.5, 5));
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(red);
      p.drawEllipse(dot);
    }
    p.setFont(barFont(this, QFont::Bold));
    p.setPen(textColor_);
    p.drawText(QRectF(dot.right() + kGap, 0, width() - dot.right() - kGap, height()),
               Qt::AlignVCenter | Qt::AlignLeft, text_);
  }

 private:
  bool paused_ = false;
  QString text_;
  QColor textColor_;
};

SketchBottomBar::SketchBottomBar(Actions actions, bool viewOnly, QWidget* parent) : ui::View(parent) {
  zoom_ = new BarChipButton(zoomText_, QStringLiteral("Zoom"));
  zoom_->font = barFont(this, QFont::DemiBold);
  zoom_->size = QSize(56, 36);
  zoom_->onPressed = actions.onZoom;
  pages_ = new BarChipButton({}, QStringLiteral("Pages overview"));
  pages_->setIcon(icons::text(kGridGlyph));
  pages_->font = barFont(this, QFont::DemiBold);
  pages_->size = QSize(64, 36);
  pages_->onPressed = actions.onPages;
  ThreeZoneConfig config;
  config.left = {ZoneItem{.widget = pages_, .keep = true}, ZoneItem{.widget = zoom_}};
  // In view-only mode none of the widgets in this block exist, so the setters that use them test
  // the pointer first.
  if (!viewOnly) {
    tools_ = glyphChip(icons::tools, 20, QStringLiteral("Sketch tools"), {40, 36});
    tools_->onPressed = actions.onTools;
    text_ = new BarChipButton(QStringLiteral("T"), QStringLiteral("Text"));
    text_->font = ui::fontOf(this, 16, QFont::Bold);
    text_->size = QSize(40, 36);
    text_->onPressed = actions.onText;
    config.centre = {ZoneItem{.widget = tools_}, ZoneItem{.widget = text_}};
    pdf_ = new BarChipButton(QStringLiteral("PDF"), QStringLiteral("Import / export PDF"));
    QFont letters = barFont(this, QFont::Bold);
    letters.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    pdf_->font = letters;
    pdf_->size = QSize(44, 36);
    pdf_->onPressed = actions.onPdf;
    settings_ = glyphChip(icons::settings, 18, QStringLiteral("Sketchpad settings"), {40, 36});
    settings_->onPressed = actions.onSettings;
    busy_ = new SketchBusyMark;
  }
  attach_ = glyphChip(icons::attach, 18, QStringLiteral("Attachments"), {40, 36});
  attach_->onPressed = actions.onAttachments;
  if (busy_) config.right.append(ZoneItem{.widget = busy_});
  config.right.append(ZoneItem{.widget = attach_, .keep = true});
  if (pdf_) config.right.append(ZoneItem{.widget = pdf_});
  if (settings_) config.right.append(ZoneItem{.widget = settings_});
  config.minScale = 0.7;
  bar_ = new ThreeZoneBar(std::move(config), this);
}

void SketchBottomBar::setZoom(double zoom, bool locked) {
  // Rounds to the nearest whole percent: 0.667 shows as 67%.
  zoomText_ = QString::number(std::lround(zoom * 100)) + u'%';
  zoom_->setLabel(zoomText_);
  zoom_->setTip(locked ? QStringLiteral("Zoom (locked)") : QStringLiteral("Zoom"));
}

void SketchBottomBar::setTextOpen(bool open) {
  if (text_) text_->setActive(open);
}

void SketchBottomBar::setToolsOpen(bool open) {
  if (tools_) tools_->setActive(open);
}

void SketchBottomBar::setZoomOpen(bool open) { zoom_->setActive(open); }

// The chip keeps the width of the widest number of the count, three digits at least, so that it does
// not change size as the pages turn.
void SketchBottomBar::setPages(int page, int count, bool overviewOpen) {
  // The page counts from 0 and is shown from 1; page 7 of 5 shows 5. The test on count keeps
  // std::clamp from getting an upper bound below its lower one, which is undefined.
  const QString number =
      count > 0 ? QString::number(std::clamp(page, 0, count - 1) + 1) : QStringLiteral("0");
  pages_->setLabel(number);
  pages_->setActive(overviewOpen);
  // A count of 12 reserves three digits and a count of 1500 four. Raising a negative count to 0
  // keeps its minus sign from counting as a digit.
  const int digits = std::max(3, int(QString::number(std::max(count, 0)).size()));
  // Relies on the font set in the constructor, since an empty optional must not be dereferenced.
  const QFontMetricsF metrics(*pages_->font);
  const ui::ButtonStyle look = pages_->look();
  const int width =
      int(std::ceil(look.iconSize + look.iconGap + metrics.horizontalAdvance(QString(digits, u'8')))) + 14;
  // Most page turns leave the width alone and end here without a new layout of the bar.
  if (pages_->size && pages_->size->width() == width) return;
  pages_->size = QSize(width, 36);
  pages_->updateGeometry();
  bar_->requestLayout();
}

void SketchBottomBar::setAttachmentsOpen(bool open) {
  attachmentsOpen_ = open;
  // The chip stays lit for either reason, so closing the panel during a recording does not turn it
  // off. setRecording() works out the same condition from the stored flag.
  attach_->setActive(open || recording_);
}

// Runs again for each change of the elapsed time, so an existing mark is updated and not rebuilt.
// The chip's width follows the text in both directions.
void SketchBottomBar::setRecording(std::optional<Recording> recording) {
  recording_ = recording;
  attach_->setActive(attachmentsOpen_ || recording_);
  attach_->setTip(recording_ ? QStringLiteral("Recording \u2014 show controls")
                             : QStringLiteral("Attachments"));
  if (!recording_) {
    // The pointer is cleared along with the mark, so the next recording creates a new one.
    delete std::exchange(recordingMark_, nullptr);
    attach_->setLabel(QString(QChar(icons::attach)));
    attach_->size = QSize(40, 36);
  } else {
    if (!recordingMark_) {
      recordingMark_ = new SketchRecordingMark(attach_);
      // A child added to a parent that is already visible stays hidden until it is shown.
      recordingMark_->show();
    }
    // The chip shows the mark in place of its glyph.
    attach_->setLabel(QString());
    // The text has to be set before widthFor() measures it on the next line.
    recordingMark_->set(recording_->paused, recordingText(), recordingTextColor());
    attach_->size = QSize(recordingMark_->widthFor(), 36);
    recordingMark_->setGeometry(QRect(QPoint(0, 0), *attach_->size));
  }
  attach_->updateGeometry();
  bar_->requestLayout();
}

// State changes, elapsed ticks and the first call below share one function, which reads the
// current values afresh. A recording of another document counts as none. The id is captured by
// value because the listeners outlive this call.
void SketchBottomBar::followRecordingOf(const QString& docId) {
  const auto follow = [this, docId] {
    const std::optional<ActiveRecording>& running = RecordingCenter::state.value();
    if (!running || running->docId != docId) {
      // Tested first so that ticks of another document's recording do not lay out the bar again
      // and again.
      if (recording_) setRecording(std::nullopt);
      return;
    }
    setRecording(Recording{.paused = running->paused, .elapsedMs = RecordingCenter::elapsedMs.value()});
  };
  keep(RecordingCenter::state.listen([follow](const auto&) { follow(); }));
  keep(RecordingCenter::elapsedMs.listen([follow](const qint64&) { follow(); }));
  // Picks up a recording that was already running before the listeners were added.
  follow();
}

QString SketchBottomBar::recordingText() const {
  return recording_ ? sketch_audio::formatClock(double(recording_->elapsedMs) / 1000) : QString();
}

QColor SketchBottomBar::recordingTextColor() const {
  if (recording_ && recording_->paused) return ui::Theme::of(this).colors.onSurfaceVariant;
  return QColor::fromRgba(SketchRecordingMark::kRed);
}

void SketchBottomBar::setBusy(bool busy) {
  // Without this early return a repeated call would lay out the bar for nothing.
  if (!busy_ || busy == busy_->busy()) return;
  busy_->setBusy(busy);
  bar_->requestLayout();
}

bool SketchBottomBar::busy() const { return busy_ && busy_->busy(); }

ui::ProgressIndicator* SketchBottomBar::busyRing() const { return busy_ ? busy_->ring() : nullptr; }

void SketchBottomBar::setSettingsOpen(bool open) {
  if (settings_) settings_->setActive(open);
}

void SketchBottomBar::setPdfOpen(bool open) {
  if (pdf_) pdf_->setActive(open);
}

void SketchBottomBar::layoutChildren() {
  // Leaves 8 free on each side; below a width of 16 the bar gets width 0 and not a negative one.
  bar_->setGeometry(QRect(8, 0, std::max(0, width() - 16), height()));
}

SketchPageIsland::SketchPageIsland(std::function<void(int page)> onBookmark,
                                   std::function<void(int page)> onGoTo, QWidget* parent)
    : ui::View(parent),
      onGoTo_(std::move(onGoTo)),
      hideTimer_(std::make_unique<Timer>([this] { setShown(false); })),
      fade_(std::make_unique<ui::AnimationController>(kFadeInMs)) {
  fade_->setReverseDurationMs(kFadeOutMs);
  keep(fade_->listen([this] { applyFade(); }));
  opacity_ = new QGraphicsOpacityEffect(this);
  // The widget takes ownership of the effect, so opacity_ is not deleted here.
  setGraphicsEffect(opacity_);
  // Without a bookmark callback there is no button, and labelLeft() moves the text over to the
  // left.
  if (onBookmark) {
    bookmark_ = glyphChip(kBookmarkAdd, 18, QStringLiteral("Bookmark page"), {30, 30}, this);
    // The island is the pill: the button shows only its glyph and the press.
    bookmark_->fill = bookmark_->border = QColor(Qt::transparent);
    bookmark_->onPressed = [this, onBookmark = std::move(onBookmark)] {
      // A press counts as use and restarts the hide delay. page_ is read at the press, so the
      // callback gets the page shown then.
      armHide();
      onBookmark(page_);
    };
  }
  labelTap_ = new ui::Pressable(this);
  labelTap_->setAccessibleName(QStringLiteral("Go to page"));
  labelTap_->onPressed = [this] { openGoTo(); };
  // Active just while the field is open: openGoTo() switches it on and closeGoTo() off.
  goToLayer_ = new EscapeLayer(this, escape_stack::kInPlaceEditPriority, QStringLiteral("go to page field"),
                               [this] { closeGoTo(); });
  applyFade();
}

SketchPageIsland::~SketchPageIsland() = default;

void SketchPageIsland::setPage(int page, int count, bool bookmarked) {
  // The inner std::max keeps the range valid for an empty document. Page 9 of 4 becomes index 3
  // and shows as "p.4/4".
  const int n = std::clamp(page, 0, std::max(count - 1, 0));
  page_ = n;
  count_ = count;
  bookmarked_ = bookmarked;
  text_ = QStringLiteral("p.%1/%2").arg(n + 1).arg(count);
  // The widest text for this count, such as "p.888/120" for 120 pages. sizeHint() measures it in
  // place of the real text, so the island keeps its width as pages turn.
  placeholder_ = QStringLiteral("p.%1/%2").arg(QString(QString::number(count).size(), u'8')).arg(count);
  if (bookmark_) {
    bookmark_->setTip(bookmarked ? QStringLiteral("Remove bookmark") : QStringLiteral("Bookmark page"));
    // A filled bookmark when set, an outlined one with a plus otherwise.
    bookmark_->setLabel(QString(QChar(bookmarked ? kBookmarkSet : kBookmarkAdd)));
    bookmark_->ink = bookmarked ? std::optional<QColor>(QColor::fromRgba(kBookmarkRed)) : std::nullopt;
  }
  if (goTo_) goTo_->setPlaceholderText(QString::number(n + 1));
  updateGeometry();
  resize(sizeHint());
  if (bookmark_) bookmark_->update();
  update();
}

double SketchPageIsland::opacity() const { return opacity_->opacity(); }

// On an island already shown, setShown() does nothing and the call just restarts the hide delay.
void SketchPageIsland::reveal() {
  setShown(true);
  armHide();
}

// Hides at once, without the fade. The order matters: closeGoTo() may arm the timer while shown_
// is still true, so the timer is stopped after it.
void SketchPageIsland::conceal() {
  // A hover flag left set would keep armHide() from starting the timer after the next reveal().
  hovered_ = false;
  closeGoTo();
  hideTimer_->stop();
  // An island already fading out is left to finish its fade.
  if (!shown_) return;
  shown_ = false;
  fade_->setValue(0);
  applyFade();
}

void SketchPageIsland::armHide() {
  hideTimer_->stop();
  // Nothing is scheduled in these cases; leaveEvent() and closeGoTo() call this again when the
  // reason ends.
  if (goTo_ || hovered_) return;
  hideTimer_->start(kHideAfterMs);
}

void SketchPageIsland::setShown(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  if (shown)
    fade_->forward();
  else
    fade_->reverse();
  // Sets the mouse attribute now, without waiting for the first tick of the animation.
  applyFade();
}

// Hidden, no pointer stops at the island, from the moment its fade out begins.
void SketchPageIsland::applyFade() {
  opacity_->setOpacity(fade_->value());
  setAttribute(Qt::WA_TransparentForMouseEvents, !shown_);
}

void SketchPageIsland::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  hideTimer_->stop();
  ui::View::enterEvent(event);
}

void SketchPageIsland::leaveEvent(QEvent* event) {
  hovered_ = false;
  if (shown_) armHide();
  ui::View::leaveEvent(event);
}

void SketchPageIsland::openGoTo() {
  if (goTo_) return;
  goTo_ = new QLineEdit(this);
  goTo_->setFrame(false);
  goTo_->setAttribute(Qt::WA_MacShowFocusRect, false);
  ui::styleEditor(goTo_, this);
  goTo_->setFont(barFont(this, QFont::Bold));
  goTo_->setAlignment(Qt::AlignCenter);
  goTo_->setInputMethodHints(Qt::ImhDigitsOnly);
  goTo_->setTextMargins(0, 0, 0, 0);
  goTo_->setPlaceholderText(QString::number(page_ + 1));
  goTo_->setAccessibleName(QStringLiteral("Go to page"));
  QObject::connect(goTo_, &QLineEdit::returnPressed, this, [this] { submitGoTo(); });
  // Lets eventFilter() see the field lose focus.
  goTo_->installEventFilter(this);
  labelTap_->hide();
  goToLayer_->setActive(true);
  hideTimer_->stop();
  updateGeometry();
  // goTo_ is already set, so sizeHint() returns the width of the layout with the field.
  resize(sizeHint());
  // Called directly because a resize to the same size sends no event, and the field needs its
  // place before it is shown.
  layoutChildren();
  goTo_->show();
  goTo_->setFocus(Qt::OtherFocusReason);
  update();
}

void SketchPageIsland::closeGoTo() {
  if (!goTo_) return;
  // goTo_ is cleared and the filter removed before hide(), because hiding a focused field sends
  // FocusOut, which would enter this method again.
  QLineEdit* field = std::exchange(goTo_, nullptr);
  goToLayer_->setActive(false);
  field->removeEventFilter(this);
  field->hide();
  // This can run inside the field's own returnPressed signal or its event handling, so deleting it
  // directly would destroy an object still in use.
  field->deleteLater();
  labelTap_->show();
  updateGeometry();
  resize(sizeHint());
  layoutChildren();
  update();
  if (shown_) armHide();
}

void SketchPageIsland::submitGoTo() {
  if (!goTo_) return;
  bool whole = false;
  // Read before closeGoTo() clears goTo_. Empty text, letters or a number too large for an int
  // leave whole false, and the field then closes without a jump.
  const int number = goTo_->text().trimmed().toInt(&whole);
  closeGoTo();
  if (!whole || count_ <= 0) return;
  // Out-of-range numbers go to the nearest page: with 10 pages, 12 gives index 9 and 0 gives index
  // 0.
  if (onGoTo_) onGoTo_(std::clamp(number - 1, 0, count_ - 1));
}

bool SketchPageIsland::eventFilter(QObject* watched, QEvent* event) {
  // Losing focus discards what was typed; it is Return that submits it.
  if (watched == goTo_ && event->type() == QEvent::FocusOut) closeGoTo();
  return ui::View::eventFilter(watched, event);
}

// With the button: 8 of margin, 30 for the button, 1 for the divider and 8 of space, 47 in all.
double SketchPageIsland::labelLeft() const { return bookmark_ ? 8 + 30 + 1 + 8 : 12; }

// Grows with the digits of the count: 120 pages give 3 * 8.5 + 18 = 43.5.
double SketchPageIsland::fieldWidth() const { return QString::number(std::max(count_, 0)).size() * 8.5 + 18; }

// The field after "Go to" and 6 apart, as tall as the label's line with 3 above and below.
QRectF SketchPageIsland::fieldBox() const {
  const QFontMetricsF m(barFont(this, QFont::Bold));
  const double h = m.height() + 6;
  return {labelLeft() + m.horizontalAdvance(QStringLiteral("Go to")) + 6, (height() - h) / 2, fieldWidth(),
          h};
}

QSize SketchPageIsland::sizeHint() const {
  const QFontMetrics m(barFont(this, QFont::Bold));
  const int height = m.height() + 22;
  if (goTo_) {
    // Adds up the same parts that fieldBox() and paintEvent() lay out, with 6 before the field and
    // 4 after it. A change to one spacing has to be made in all of them, or the total is cut off.
    const double right = labelLeft() + m.horizontalAdvance(QStringLiteral("Go to")) + 6 + fieldWidth() + 4 +
                         m.horizontalAdvance(QStringLiteral("/%1").arg(count_));
    return {int(std::ceil(right)) + 12, height};
  }
  return {int(labelLeft()) + m.horizontalAdvance(placeholder_) + 12, height};
}

void SketchPageIsland::layoutChildren() {
  if (bookmark_) bookmark_->setGeometry(8, (height() - 30) / 2, 30, 30);
  // The tap area runs from the label to the right end, beside the bookmark button and not over it.
  labelTap_->setGeometry(QRect(int(labelLeft()), 0, std::max(0, width() - int(labelLeft())), height()));
  // Inset so that the editor does not cover the border paintEvent() draws around it.
  if (goTo_) goTo_->setGeometry(fieldBox().adjusted(5, 3, -5, -3).toAlignedRect());
}

void SketchPageIsland::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  p.setPen(QPen(colors.outlineVariant, 1));
  p.setBrush(colors.surface);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // A radius of half the height rounds the ends into a pill.
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  if (bookmark_) {
    p.setPen(QPen(colors.outlineVariant, 1));
    // The half puts the 1-wide line in the middle of the pixel column that labelLeft() reserves
    // after the button.
    const double x = 8 + 30 + 0.5;
    p.drawLine(QPointF(x, height() / 2.0 - 11), QPointF(x, height() / 2.0 + 11));
  }
  p.setFont(barFont(this, QFont::Bold));
  p.setPen(bookmarked_ ? QColor::fromRgba(kBookmarkRed) : colors.onSurface);
  if (!goTo_) {
    p.drawText(QRectF(labelLeft(), 0, width() - labelLeft() - 12, height()), Qt::AlignVCenter | Qt::AlignLeft,
               text_);
    return;
  }
  const QRectF field = fieldBox();
  p.drawText(QRectF(labelLeft(), 0, field.left() - labelLeft(), height()), Qt::AlignVCenter | Qt::AlignLeft,
             QStringLiteral("Go to"));
  p.drawText(QRectF(field.right() + 4, 0, width() - field.right() - 4, height()),
             Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("/%1").arg(count_));
  // The line edit has no frame of its own, so its box is painted here, beneath it.
  p.setPen(QPen(colors.primary, 1));
  p.setBrush(colors.surface);
  p.drawRoundedRect(field.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}
