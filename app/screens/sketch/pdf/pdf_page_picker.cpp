/*
 * Lets the user choose pages of a PDF in a modal card and hands the sorted choice back to a
 * waiting coroutine. The state shared by all of it is the set on_: taps on cells, the select-all
 * button and the text field change it, and refresh() carries it to the labels, the import button
 * and the cells. set() also rewrites the field, while typed() leaves the text alone. Cells exist
 * only for rows near the view; each loads its own thumbnail through PdfCache and gives up an
 * unfinished render when it is deleted.
 */
#include "screens/sketch/pdf/pdf_page_picker.h"

#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLineEdit>
#include <algorithm>
#include <cmath>

#include "base/uncaught.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/pointer_router.h"
#include "ui/scroll_view.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

namespace {

constexpr int kPad = 24;
constexpr int kContentWidth = 480;
constexpr int kTitleHeight = 32;
constexpr int kStatusHeight = 36;
constexpr int kFieldHeight = 40;
constexpr int kErrorHeight = 18;
constexpr double kCellMaxWidth = 112;
constexpr double kCellGap = 10;
constexpr double kCellRatio = 0.72;  // width over height
// Thumbnails are requested at this one width, whatever the size of the cell; painting scales the
// image to the sheet.
constexpr int kThumbWidth = 200;
const QString kTitle = QStringLiteral("Import PDF");

// Zero takes the plural too, so an empty PDF reads "0 pages".
QString plural(int n, const QString& word) { return QString::number(n) + u' ' + word + (n == 1 ? "" : "s"); }

// A whole integer: an optional sign and decimal digits, or 0x and hex digits.
std::optional<qint64> wholeNumber(const QString& piece) {
  static const QRegularExpression decimal(QStringLiteral("^[+-]?\\d+$"));
  static const QRegularExpression hex(QStringLiteral("^0[xX]([0-9a-fA-F]+)$"));
  bool ok = false;
  qint64 value = 0;
  // "0x10" fails the decimal test at its x and is read as hex, giving 16. "08" passes it and is 8,
  // because the base is fixed at 10.
  if (decimal.match(piece).hasMatch()) {
    value = piece.toLongLong(&ok, 10);
  } else if (const QRegularExpressionMatch m = hex.match(piece); m.hasMatch()) {
    value = m.captured(1).toLongLong(&ok, 16);
  }
  // ok is still false when neither pattern matched and becomes false when the digits overflow 64
  // bits, so both cases end as no number.
  if (!ok) return std::nullopt;
  return value;
}

// Columns of cells at most kCellMaxWidth wide across `width`.
int columnsFor(double width) {
  // Rounding up keeps cells at or below the maximum: for a width of 480, 490 / 122 is 4.02, so 5
  // columns of 88 each, where 4 columns would be 112.5 wide. At least one column is returned
  // because layoutGrid() divides by the result.
  return std::max(1, int(std::ceil((width + kCellGap) / (kCellMaxWidth + kCellGap))));
}

}  // namespace

namespace pdf_page_picker {

// Reads the text in two steps: blanks around dashes are removed, then the text is split at commas,
// semicolons and blanks, and each piece is a range or a single number. One unreadable piece
// refuses the whole text. Text with separators only gives an empty set, not a refusal.
std::optional<QSet<int>> parsePageRanges(const QString& text, int count) {
  static const QRegularExpression dashSpace(QStringLiteral("\\s*([-\u2013])\\s*"));
  static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
  static const QRegularExpression range(QStringLiteral("^(\\d*)\\s*[-\u2013]\\s*(\\d*)$"));
  QString joined = text;
  // Without this, "1 - 3" would be split at its blanks into "1", "-" and "3", and the lone dash
  // would then count as a range over all pages.
  joined.replace(dashSpace, QStringLiteral("\\1"));
  QSet<int> pages;
  for (const QString& piece : joined.split(separators, Qt::SkipEmptyParts)) {
    qint64 from = 0;
    qint64 to = 0;
    // An open end falls back to the first or last page: with 8 pages, "5-" is 5 to 8 and "-3" is 1
    // to 3. As this test comes before wholeNumber(), "-3" is never taken as a negative number.
    if (const QRegularExpressionMatch m = range.match(piece); m.hasMatch()) {
      const std::optional<qint64> left =
          m.captured(1).isEmpty() ? std::optional<qint64>(1) : wholeNumber(m.captured(1));
      const std::optional<qint64> right =
          m.captured(2).isEmpty() ? std::optional<qint64>(count) : wholeNumber(m.captured(2));
      // A number too long for 64 bits reads as no number at all.
      if (!left || !right) return std::nullopt;
      from = *left;
      to = *right;
    } else {
      const std::optional<qint64> n = wholeNumber(piece);
      if (!n) return std::nullopt;
      from = to = *n;
    }
    // A range typed backwards counts as well: "8-5" is the same as "5-8".
    if (to < from) std::swap(from, to);
    // Pages outside the PDF are dropped, not refused: with 10 pages, "9-400" adds 9 and 10 while
    // "0" and "12" add nothing. The bounds also keep the loop within count steps, however large
    // the typed numbers are.
    if (to > 0 && from <= count)
      for (qint64 p = std::max<qint64>(from, 1); p <= std::min<qint64>(to, count); ++p) pages.insert(int(p));
  }
  return pages;
}

QString formatPageRanges(const QSet<int>& pages) {
  // A QSet has no order, and the search for runs below needs neighbours side by side.
  QList<int> sorted(pages.begin(), pages.end());
  std::sort(sorted.begin(), sorted.end());
  QStringList runs;
  for (qsizetype i = 0; i < sorted.size();) {
    // j moves to the last page of the run that starts at i. For 1, 2, 3, 8 it goes from 0 to 2 and
    // yields "1-3"; the next run starts at index 3 and yields "8".
    qsizetype j = i;
    while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) ++j;
    runs.append(j == i ? QString::number(sorted[i])
                       : QString::number(sorted[i]) + u'-' + QString::number(sorted[j]));
    i = j + 1;
  }
  return runs.join(QStringLiteral(", "));
}

QCoro::Task<std::optional<QList<int>>> pickPdfPages(QWidget* context, PdfJsDocPtr doc, QString mediaId) {
  // Without a widget or a document no dialog opens, and the caller gets the same answer as for a
  // cancel.
  if (!context || !doc) co_return std::nullopt;
  auto* picker = new PdfPagePicker(mediaId, doc);
  // The card is opened before it is measured, because sizeHint() uses the height of the window
  // around the card and falls back to 800 when there is none.
  const ui::RouteFuture closed = ui::openModalCard(context, picker);
  const QRect window = context->window()->rect();
  // Leaves a margin of 24 on each side when the window is smaller than the card would like to be.
  const QSize size = picker->sizeHint().boundedTo(window.size() - QSize(48, 48));
  picker->setGeometry(QRect(window.center() - QPoint(size.width() / 2, size.height() / 2), size));
  const QVariant answer = co_await closed;
  // A close that carries no page list, as from Cancel, ends as none. The import button is what
  // closes the card with a list.
  if (!answer.canConvert<QList<int>>() || !answer.isValid()) co_return std::nullopt;
  co_return answer.value<QList<int>>();
}

}  // namespace pdf_page_picker

// ---- the cell ----

PdfPageCell::PdfPageCell(QString mediaId, PdfJsDocPtr doc, int page, QWidget* parent)
    : View(parent),
      mediaId_(std::move(mediaId)),
      doc_(std::move(doc)),
      page_(page),
      selection_(140),
      spinner_(new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, this)) {
  // Matches the initial selected_ = true, so a new cell paints at full strength without fading in
  // first.
  selection_.setValue(1);
  watch(selection_);
  auto* tap = (new ui::GestureDetector(this))->add(std::make_unique<ui::TapGestureRecognizer>());
  tap->onTapUp = [this](const ui::PointerEvent&) {
    if (onTap) onTap();
  };
  // The load runs on by itself and may outlast the cell, which layoutGrid() deletes when it
  // scrolls away; load() therefore tests its guard after each wait.
  uncaught::launch(load());
}

// handle_ is filled only while load() waits for a render, so this gives up a render still under
// way and leaves finished ones alone.
PdfPageCell::~PdfPageCell() {
  if (handle_) handle_->release();
}

void PdfPageCell::setSelected(bool selected) {
  // refresh() calls this on each built cell after any change; without the early return, cells
  // whose state stayed the same would start their animation again.
  if (selected == selected_) return;
  selected_ = selected;
  if (selected)
    selection_.forward();
  else
    selection_.reverse();
  update();
}

// Waits twice: first for the page's proportions, which the render request needs, then for the
// render itself unless the cache has the bytes at hand. Each wait can end after the cell was
// deleted, so no member is touched before self is tested.
QCoro::Task<> PdfPageCell::load() {
  QPointer<View> self = guard();
  double aspect = aspect_;
  try {
    auto asking = pdf_js_io::pdfPageAspect(doc_, page_);
    aspect = co_await std::move(asking);
  } catch (...) {
    // The sheet keeps the A4 proportions.
  }
  if (!self) co_return;
  // sheet() divides by aspect_, so a zero, negative or non-finite value must not get in; the
  // earlier value stays instead.
  if (std::isfinite(aspect) && aspect > 0) aspect_ = aspect;
  update();
  PdfRenderHandle handle = PdfCache::request(mediaId_, page_, kThumbWidth, aspect_, true);
  if (handle.bytes) {
    showThumbnail(*handle.bytes);
    co_return;
  }
  // With neither bytes nor a render under way there is nothing to wait for, and the cell keeps its
  // spinner.
  if (!handle.pending()) co_return;
  // Stored before the wait, so that the destructor can release the render if the cell goes in the
  // meantime.
  handle_ = handle;
  auto rendering = handle.future();
  const std::optional<QByteArray> bytes = co_await std::move(rendering);
  if (!self) co_return;
  // The render has ended; an emptied handle_ keeps the destructor from releasing it afterwards.
  handle_.reset();
  if (bytes) showThumbnail(*bytes);
}

void PdfPageCell::showThumbnail(const QByteArray& bytes) {
  thumbnail_ = QImage::fromData(bytes);
  // Bytes that cannot be decoded give a null image, and the spinner then stays visible.
  spinner_->setVisible(thumbnail_.isNull());
  update();
}

// Fits the page into the cell above its label, centred; aspect_ is height over width. In a cell of
// 100 by 144 the room is 120 high: an aspect of 1.5 gives a sheet of 80 by 120, limited by height,
// and 0.75 gives 100 by 75, limited by width.
QRectF PdfPageCell::sheet() const {
  const double labelHeight = 20;
  // The lower bound keeps the sheet from getting a negative size while the cell has no height yet.
  const double room = std::max(1.0, height() - labelHeight - 4);
  const double w = std::min<double>(width(), room / aspect_);
  const double h = w * aspect_;
  return {(width() - w) / 2, (room - h) / 2, w, h};
}

void PdfPageCell::layoutChildren() {
  const QRectF s = sheet();
  // The centre of the sheet depends on the cell's size but not on aspect_, so load() may change
  // the aspect without a new layout.
  spinner_->setGeometry(QRectF(s.center() - QPointF(8, 8), QSizeF(16, 16)).toRect());
  spinner_->setVisible(thumbnail_.isNull());
}

void PdfPageCell::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  const double t = selection_.value();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF s = sheet();
  QPainterPath rounded;
  rounded.addRoundedRect(s, 6, 6);
  p.fillPath(rounded, Qt::white);
  if (!thumbnail_.isNull()) {
    // Saved and restored so that the clip and the opacity apply to the image only; otherwise the
    // outline would lose its outer half and the marker would be dimmed.
    p.save();
    p.setClipPath(rounded);
    // An unselected page shows at 0.4 over the white sheet and a selected one at 1. Only this fade
    // follows the animation; outline, marker and number switch at once with selected_.
    p.setOpacity(0.4 + 0.6 * t);
    p.drawImage(s, thumbnail_);
    p.restore();
  }
  QColor idle = theme.colors.onSurface;
  idle.setAlphaF(0.18);
  const bool on = selected_;
  p.setPen(QPen(on ? theme.colors.primary : idle, on ? 2.5 : 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(rounded);
  // The marker in the top right corner: a check in a filled circle, or an empty circle.
  const QRectF marker(s.right() - 24, s.top() + 6, 18, 18);
  if (on) {
    p.setPen(Qt::NoPen);
    p.setBrush(theme.colors.primary);
    p.drawEllipse(marker);
    p.setPen(QPen(theme.colors.onPrimary, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({marker.topLeft() + QPointF(5, 9.5), marker.topLeft() + QPointF(8, 12.5),
                              marker.topLeft() + QPointF(13, 6.5)}));
  } else {
    p.setPen(QPen(theme.colors.onSurfaceVariant, 1.5));
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(marker.adjusted(1, 1, -1, -1));
  }
  QFont font = theme.text.labelMedium.font();
  font.setBold(on);
  p.setFont(font);
  QColor number = on ? theme.colors.primary : theme.colors.onSurface;
  if (!on) number.setAlphaF(0.6);
  p.setPen(number);
  // The number hangs below the sheet, not at the cell's bottom edge. Its 4 + 18 fit in the 24 that
  // sheet() leaves free.
  p.drawText(QRectF(0, s.bottom() + 4, width(), 18), Qt::AlignHCenter | Qt::AlignTop, QString::number(page_));
}

// ---- the dialog ----

PdfPagePicker::PdfPagePicker(QString mediaId, PdfJsDocPtr doc, QWidget* parent)
    : PopupCard(parent),
      mediaId_(std::move(mediaId)),
      doc_(std::move(doc)),
      count_(doc_ ? doc_->pageCount() : 0),
      field_(new QLineEdit(this)),
      allButton_(new ui::Button(ui::Button::Variant::Text, QString(), QString(), this)),
      cancel_(new ui::Button(ui::Button::Variant::Text, QStringLiteral("Cancel"), {}, this)),
      import_(new ui::Button(ui::Button::Variant::Filled, QString(), {}, this)),
      grid_(new ui::ScrollView(ui::ScrollAxis::Vertical, this)),
      gridContent_(new QWidget) {
  // The dialog starts with all pages chosen and an empty field, the same state that set() leaves
  // when all are on.
  for (int page = 1; page <= count_; ++page) on_.insert(page);
  field_->setFrame(false);
  // The field is framed by this card's painting, on its colour.
  QPalette palette = field_->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, ui::Theme::of(this).colors.onSurface);
  field_->setPalette(palette);
  field_->setFont(ui::Theme::of(this).text.bodyMedium.font());
  field_->setPlaceholderText(QStringLiteral("Pages, e.g. 1-3, 8 (empty = click below)"));
  // textEdited fires for the user's typing but not for setText(), so the text written by set()
  // does not come back through typed().
  QObject::connect(field_, &QLineEdit::textEdited, field_, [this](const QString& text) { typed(text); });
  // The text button's look, with its check box a glyph of the icon face.
  ui::ButtonStyle selectAll = ui::Theme::of(this).textButton;
  selectAll.iconFamily = icons::family();
  allButton_->setStyle(selectAll);
  grid_->setContent(gridContent_);
  // A scroll changes which rows are in view, so cells are built and dropped again on each change.
  keep(grid_->changes().listen([this] { layoutGrid(); }));
  allButton_->onPressed = [this] {
    if (all()) {
      set({});
    } else {
      QSet<int> every;
      for (int page = 1; page <= count_; ++page) every.insert(page);
      set(every);
    }
  };
  cancel_->onPressed = [this] { close(); };
  import_->onPressed = [this] {
    if (on_.isEmpty()) return;
    QList<int> pages(on_.begin(), on_.end());
    // The set has no order, but the caller is promised ascending pages.
    std::sort(pages.begin(), pages.end());
    close(QVariant::fromValue(pages));
  };
  // Fills in the button labels, which were created empty; it needs on_ and count_ to be set.
  refresh();
}

// The test for zero keeps a PDF without pages from counting as fully selected.
bool PdfPagePicker::all() const { return count_ > 0 && on_.size() == count_; }

void PdfPagePicker::toggle(int page) {
  QSet<int> pages = on_;
  // remove() returns false when the page was not in the set, which is the case in which it has to
  // be added.
  if (!pages.remove(page)) pages.insert(page);
  set(pages);
}

void PdfPagePicker::set(QSet<int> pages) {
  on_ = std::move(pages);
  invalid_ = false;
  // Needs the new on_, which all() reads. The field stays empty for all pages as well as for none;
  // with 10 pages and 4 switched off it shows "1-3, 5-10".
  field_->setText(on_.isEmpty() || all() ? QString() : pdf_page_picker::formatPageRanges(on_));
  refresh();
}

// Applies the text on each keystroke without writing to the field, which would move the cursor.
// Half-typed text counts too: "2-" on the way to "2-5" selects from page 2 to the end for a
// moment.
void PdfPagePicker::typed(const QString& text) {
  // An emptied field leaves the selection as it was, so the user can go on with taps.
  if (text.trimmed().isEmpty()) {
    invalid_ = false;
    refresh();
    return;
  }
  const std::optional<QSet<int>> pages = pdf_page_picker::parsePageRanges(text, count_);
  invalid_ = !pages;
  // Unreadable text sets the error but keeps the last good selection, which can still be imported.
  if (pages) on_ = *pages;
  refresh();
}

QString PdfPagePicker::statusText() const {
  return plural(count_, QStringLiteral("page")) + QStringLiteral(" · ") + QString::number(on_.size()) +
         QStringLiteral(" selected");
}

// The labels, the enabled import and every built cell's mark follow the selection.
void PdfPagePicker::refresh() {
  // Label and icon name what a press will do, not the present state, so with all pages on they
  // offer to clear.
  allButton_->setText(all() ? QStringLiteral("Clear") : QStringLiteral("Select all"));
  allButton_->setIcon(icons::text(all() ? icons::checkBoxBlank : icons::checkBox));
  const int n = int(on_.size());
  import_->setText(all()    ? QStringLiteral("Import all")
                   : n == 0 ? QStringLiteral("Import")
                            : QStringLiteral("Import ") + plural(n, QStringLiteral("page")));
  import_->setEnabled(n > 0);
  // Cells not built yet are missing here; layoutGrid() marks them when it creates them.
  for (PdfPageCell* cell : std::as_const(built_)) cell->setSelected(on_.contains(cell->page()));
  // The new labels can change the width of the buttons, whose places are reckoned from the right
  // edge.
  requestLayout();
  update();
}

QList<PdfPageCell*> PdfPagePicker::cells() const { return built_.values(); }

QSize PdfPagePicker::sizeHint() const {
  const QWidget* top = window();
  const int screenHeight = top && top != this ? top->height() : 800;
  // The part between title and buttons takes 62 percent of the window's height, so 496 for a
  // height of 800.
  const int content = int(std::round(screenHeight * 0.62));
  return {kContentWidth + 2 * kPad,
          kPad + kTitleHeight + 12 + content + 24 + import_->sizeHint().height() + kPad};
}

// Used by layout and painting alike, so the line edit stays inside its painted frame. The
// rectangle starts at 24 + 32 + 12 + 36 = 104 and ends at 144.
QRectF PdfPagePicker::fieldRect() const {
  return {double(kPad), double(kPad + kTitleHeight + 12 + kStatusHeight), double(width() - 2 * kPad),
          double(kFieldHeight)};
}

void PdfPagePicker::layoutChildren() {
  const int contentTop = kPad + kTitleHeight + 12;
  const QSize allSize = allButton_->sizeHint();
  allButton_->setGeometry(width() - kPad - allSize.width(),
                          contentTop + (kStatusHeight - allSize.height()) / 2, allSize.width(),
                          allSize.height());
  const QRectF field = fieldRect();
  // The 36 on the left leave room for the funnel, which is painted from 12 to 26.
  field_->setGeometry(field.adjusted(36, 4, -12, -4).toRect());
  const QSize importSize = import_->sizeHint();
  const QSize cancelSize = cancel_->sizeHint();
  const int buttonsTop = height() - kPad - importSize.height();
  import_->setGeometry(width() - kPad - importSize.width(), buttonsTop, importSize.width(),
                       importSize.height());
  cancel_->setGeometry(import_->x() - 8 - cancelSize.width(), buttonsTop, cancelSize.width(),
                       cancelSize.height());
  // The error's strip is reserved even when no error shows, so the grid does not jump while the
  // user types.
  const int gridTop = int(field.bottom()) + kErrorHeight + 6;
  grid_->setGeometry(kPad, gridTop, width() - 2 * kPad, std::max(0, buttonsTop - 24 - gridTop));
  layoutGrid();
}

// Places the cells in rows and builds only those of the rows in view (one
// row either side); cells that leave the view go, releasing their renders.
void PdfPagePicker::layoutGrid() {
  const double width = grid_->width();
  if (width <= 0) return;
  const int columns = columnsFor(width);
  const double cellWidth = (width - (columns - 1) * kCellGap) / columns;
  const double cellHeight = cellWidth / kCellRatio;
  // Division rounded up: 12 pages in 5 columns take (12 + 4) / 5 = 3 rows.
  const int rows = (count_ + columns - 1) / columns;
  // With no rows the sum would be minus one gap, hence the floor at zero.
  const int contentHeight = int(std::ceil(std::max(0.0, rows * cellHeight + (rows - 1) * kCellGap)));
  if (gridContent_->width() != int(width) || gridContent_->height() != contentHeight)
    gridContent_->resize(int(width), contentHeight);
  const double top = grid_->pixels();
  const double rowStep = cellHeight + kCellGap;
  // For 88 wide cells a row step is about 132. Scrolled to 300 with a grid 320 high, rows 2 to 4
  // are in view, so rows 1 to 5 are built, which with 5 columns are pages 6 to 30. Without pages
  // lastRow is -1 and lastPage 0, and nothing is built.
  const int firstRow = std::max(0, int(std::floor(top / rowStep)) - 1);
  const int lastRow = std::min(rows - 1, int(std::floor((top + grid_->height()) / rowStep)) + 1);
  const int firstPage = firstRow * columns + 1;
  const int lastPage = std::min(count_, (lastRow + 1) * columns);
  for (auto it = built_.begin(); it != built_.end();) {
    if (it.key() < firstPage || it.key() > lastPage) {
      delete it.value();
      // erase() returns the next entry; advancing the erased iterator would be invalid.
      it = built_.erase(it);
    } else {
      ++it;
    }
  }
  for (int page = firstPage; page <= lastPage; ++page) {
    PdfPageCell* cell = built_.value(page);
    if (!cell) {
      cell = new PdfPageCell(mediaId_, doc_, page, gridContent_);
      // A new cell starts out selected, so the real state has to be set here.
      cell->setSelected(on_.contains(page));
      cell->onTap = [this, page] { toggle(page); };
      built_.insert(page, cell);
      // Qt does not show a child by itself when it is added to a parent already visible.
      cell->show();
    }
    // Pages count from 1 but rows and columns from 0: in 5 columns, page 7 lands in row 1, column
    // 1.
    const int row = (page - 1) / columns;
    const int column = (page - 1) % columns;
    // Cells that were already there are placed again too, since a new width can change the number
    // of columns.
    cell->setGeometry(QRectF(column * (cellWidth + kCellGap), row * rowStep, cellWidth, cellHeight).toRect());
  }
}

void PdfPagePicker::paintEvent(QPaintEvent* event) {
  PopupCard::paintEvent(event);
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(theme.colors.onSurface);
  p.setFont(theme.text.titleLarge.font());
  p.drawText(QRectF(kPad, kPad, width() - 2 * kPad, kTitleHeight), Qt::AlignLeft | Qt::AlignVCenter, kTitle);
  const int contentTop = kPad + kTitleHeight + 12;
  p.setPen(theme.colors.onSurfaceVariant);
  p.setFont(theme.text.bodySmall.font());
  p.drawText(QRectF(kPad, contentTop, width() - 2 * kPad, kStatusHeight), Qt::AlignLeft | Qt::AlignVCenter,
             statusText());
  // The ranges field: a rounded frame with a filter funnel in front, the error below it.
  const QRectF field = fieldRect();
  p.setPen(QPen(invalid_ ? theme.colors.error : theme.colors.outline, invalid_ ? 1.5 : 1));
  p.setBrush(Qt::NoBrush);
  // Moved in by half a pixel, so that a line one pixel wide falls on whole pixels.
  p.drawRoundedRect(field.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  const QPointF f = field.topLeft() + QPointF(12, field.height() / 2 - 6);
  p.setPen(QPen(theme.colors.onSurfaceVariant, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF({f, f + QPointF(14, 0), f + QPointF(9, 6), f + QPointF(9, 12), f + QPointF(5, 10),
                            f + QPointF(5, 6), f}));
  if (invalid_) {
    p.setPen(theme.colors.error);
    p.setFont(theme.text.bodySmall.font());
    p.drawText(QRectF(field.left() + 12, field.bottom() + 2, field.width() - 12, kErrorHeight),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Use page numbers like 1-3, 8"));
  }
}
