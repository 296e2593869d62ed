/*
 * Builds the sketchpad's bottom bar and the page pill with its bookmark button. The bar's chips
 * are made once, in the constructor, and grouped into the three zones of bar_. A view-only bar has
 * no tools, text, PDF, settings or busy mark, so the methods that reach for those test the pointer
 * first. Setters change the chips in place, and the two that can alter a width, setPages() and
 * setBusy(), also ask bar_ for a new layout. The pill takes its state from setPage() and measures
 * itself by a placeholder text.
 */
#include "screens/sketch/sketch_bottom_bar.h"

#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

#include "kit/glass_buttons.h"
#include "kit/three_zone_bar.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

constexpr char16_t kBookmarkSet = icons::bookmarkRemove;
constexpr char16_t kBookmarkAdd = icons::bookmarkAdd;
constexpr char16_t kGridGlyph = icons::grid;

QFont barFont(const QWidget* w, int weight) {
  QFont font = w->font();
  font.setPixelSize(12);
  font.setWeight(QFont::Weight(weight));
  return font;
}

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
    // isVisibleTo() tells whether the ring itself was hidden, whatever its parents do. With
    // isVisible() a busy mark would read as idle while the bar is off screen.
    if (busy == ring_->isVisibleTo(this)) return;
    ring_->setVisible(busy);
    // The size hint switches between 16 by 16 and nothing, so the layout has to ask for it again.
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

SketchBottomBar::SketchBottomBar(Actions actions, bool viewOnly, QWidget* parent) : ui::View(parent) {
  zoom_ = new BarChipButton(zoomText_, QStringLiteral("Zoom"));
  zoom_->font = barFont(this, QFont::DemiBold);
  zoom_->size = QSize(56, 36);
  zoom_->onPressed = actions.onZoom;
  pages_ = new BarChipButton({}, QStringLiteral("Pages overview"));
  pages_->setIcon(icons::text(kGridGlyph));
  pages_->font = barFont(this, QFont::DemiBold);
  // A first width; setPages() replaces it when the measured one differs.
  pages_->size = QSize(64, 36);
  pages_->onPressed = actions.onPages;
  ThreeZoneConfig config;
  config.left = {ZoneItem{.widget = pages_, .keep = true}, ZoneItem{.widget = zoom_}};
  if (!viewOnly) {
    tools_ = glyphChip(icons::tools, 20, QStringLiteral("Sketch tools"), {40, 36});
    tools_->onPressed = actions.onTools;
    text_ = new BarChipButton(QStringLiteral("T"), QStringLiteral("Text"));
    QFont bold = barFont(this, QFont::Bold);
    bold.setPixelSize(16);
    text_->font = bold;
    text_->size = QSize(40, 36);
    text_->onPressed = actions.onText;
    config.centre = {ZoneItem{.widget = tools_}, ZoneItem{.widget = text_}};
    pdf_ = new BarChipButton(QStringLiteral("PDF"), QStringLiteral("Import / export PDF"));
    QFont letters = barFont(this, QFont::Bold);
    letters.setPixelSize(12);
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
  // The zone is filled in order, with the busy mark ahead of the attachments chip. In a view-only
  // bar the attachments chip stands here alone.
  if (busy_) config.right.append(ZoneItem{.widget = busy_});
  config.right.append(ZoneItem{.widget = attach_, .keep = true});
  if (pdf_) config.right.append(ZoneItem{.widget = pdf_});
  if (settings_) config.right.append(ZoneItem{.widget = settings_});
  config.minScale = 0.7;
  bar_ = new ThreeZoneBar(std::move(config), this);
}

void SketchBottomBar::setZoom(double zoom, bool locked) {
  // Rounded to a whole percentage: 1.256 shows as 126%. The lock changes only the tooltip.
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
  // Pages count from 0: page 4 of 12 shows 5, and page 20 of 12 is held to the last and shows 12.
  // Without pages the chip shows 0.
  const QString number =
      count > 0 ? QString::number(std::clamp(page, 0, count - 1) + 1) : QStringLiteral("0");
  pages_->setLabel(number);
  pages_->setActive(overviewOpen);
  // A count of 12 still gets room for three digits and 1200 gets four. The room is measured with
  // eights in the chip's own font, which the constructor must have set because it is dereferenced
  // here.
  const int digits = std::max(3, int(QString::number(std::max(count, 0)).size()));
  const QFontMetricsF metrics(*pages_->font);
  const ui::ButtonStyle look = pages_->look();
  const int width =
      int(std::ceil(look.iconSize + look.iconGap + metrics.horizontalAdvance(QString(digits, u'8')))) + 14;
  // Turning pages under the same count normally ends here, so it costs no new layout of the bar.
  if (pages_->size && pages_->size->width() == width) return;
  pages_->size = QSize(width, 36);
  pages_->updateGeometry();
  bar_->requestLayout();
}

void SketchBottomBar::setAttachmentsOpen(bool open) { attach_->setActive(open); }

void SketchBottomBar::setBusy(bool busy) {
  // A repeated call with the same value stops here and causes no layout.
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
  // Leaves 8 on each side; the max keeps the width from going negative when the bar is narrower
  // than 16.
  bar_->setGeometry(QRect(8, 0, std::max(0, width() - 16), height()));
}

SketchPageIsland::SketchPageIsland(std::function<void(int page)> onBookmark, QWidget* parent)
    : ui::View(parent) {
  // Without a callback there is no button, and the pill lets mouse events through to what lies
  // beneath it.
  if (!onBookmark) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    return;
  }
  bookmark_ = glyphChip(kBookmarkAdd, 18, QStringLiteral("Bookmark page"), {30, 30}, this);
  // The island is the pill: the button shows only its glyph and the press.
  bookmark_->fill = bookmark_->border = QColor(Qt::transparent);
  // page_ is read at the press, so the callback gets the page shown at that moment.
  bookmark_->onPressed = [this, onBookmark = std::move(onBookmark)] { onBookmark(page_); };
}

void SketchPageIsland::setPage(int page, int count, bool bookmarked) {
  // The inner max keeps the upper bound at 0 when count is 0, since std::clamp() needs a bound no
  // lower than the first.
  const int n = std::clamp(page, 0, std::max(count - 1, 0));
  page_ = n;
  bookmarked_ = bookmarked;
  text_ = QStringLiteral("p.%1/%2").arg(n + 1).arg(count);
  // As wide as the longest page number: a count of 120 gives "p.888/120", so the pill keeps one
  // width from page 7 to page 107.
  placeholder_ = QStringLiteral("p.%1/%2").arg(QString(QString::number(count).size(), u'8')).arg(count);
  if (bookmark_) {
    bookmark_->setTip(bookmarked ? QStringLiteral("Remove bookmark") : QStringLiteral("Bookmark page"));
    // A filled bookmark when set, an outlined one with a plus otherwise.
    bookmark_->setLabel(QString(QChar(bookmarked ? kBookmarkSet : kBookmarkAdd)));
    bookmark_->ink = bookmarked ? std::optional<QColor>(QColor::fromRgba(kBookmarkRed)) : std::nullopt;
  }
  updateGeometry();
  // The pill sets its own size at once, as updateGeometry() only notifies a layout.
  resize(sizeHint());
  if (bookmark_) bookmark_->update();
  update();
}

// With the button: a margin of 8, the button's 30, 1 for the divider and a gap of 8, which makes
// 47. layoutChildren() and paintEvent() use the same numbers, so they must change together.
double SketchPageIsland::labelLeft() const { return bookmark_ ? 8 + 30 + 1 + 8 : 12; }

QSize SketchPageIsland::sizeHint() const {
  const QFontMetrics m(barFont(this, QFont::Bold));
  return {int(labelLeft()) + m.horizontalAdvance(placeholder_) + 12, m.height() + 22};
}

void SketchPageIsland::layoutChildren() {
  if (bookmark_) bookmark_->setGeometry(8, (height() - 30) / 2, 30, 30);
}

void SketchPageIsland::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  p.setPen(QPen(colors.outlineVariant, 1));
  p.setBrush(colors.surface);
  // Drawn half a pixel inside, so that the outline of width 1 fills whole pixels and is not cut
  // off at the edge. A radius of half the height rounds the ends fully.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  if (bookmark_) {
    p.setPen(QPen(colors.outlineVariant, 1));
    // The middle of the one-pixel column right of the button, which ends at 38.
    const double x = 8 + 30 + 0.5;
    p.drawLine(QPointF(x, height() / 2.0 - 11), QPointF(x, height() / 2.0 + 11));
  }
  p.setFont(barFont(this, QFont::Bold));
  p.setPen(bookmarked_ ? QColor::fromRgba(kBookmarkRed) : colors.onSurface);
  p.drawText(QRectF(labelLeft(), 0, width() - labelLeft() - 12, height()), Qt::AlignVCenter | Qt::AlignLeft,
             text_);
}
