/*
 * Three read-only cards that measure, place and paint themselves for a width. The task card and
 * the flashcard hold text alone, and their painting relies on the same distances as their layout.
 * The sketch page starts a render on its first paint, shows a spinner meanwhile, and ends with
 * either a picture or a message, telling its owner through onSized.
 */
#include "screens/backups/backup_preview_views.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "base/uncaught.h"
#include "kit/span_text.h"
#include "sketch_covers/sketch_cover.h"
#include "ui/controls.h"
#include "ui/theme.h"

namespace {

constexpr int kPreviewPad = 16;
constexpr int kRowPad = 10;
constexpr int kMark = 22;
constexpr int kSubIndent = 30;
constexpr double kPageRadius = 12;

// Only a truly empty side gets the placeholder; one of blanks is shown as it is.
QString sideText(const QString& text) { return text.isEmpty() ? QStringLiteral("(empty)") : text; }

}  // namespace

QString backupTaskTitle(const QString& title) {
  return title.trimmed().isEmpty() ? QStringLiteral("Untitled task") : title;
}

// ---- tasks ----

BackupTaskCard::BackupTaskCard(PagePalette palette, QList<BackupTaskLine> tasks, QWidget* parent)
    : View(parent), palette_(std::move(palette)), tasks_(std::move(tasks)) {
  setAttribute(Qt::WA_TranslucentBackground);
  for (const BackupTaskLine& task : tasks_) {
    const QColor ink = task.done ? palette_.muted : palette_.ink;
    auto* row = new SpanText({TextRun(backupTaskTitle(task.title), ink, 0, false)},
                             {14, 1.35, 400, ink, Qt::AlignLeft}, this);
    // One row is added per task, so index i means the same task in rows_ and tasks_; measuring,
    // layout and painting depend on that.
    rows_.append(row);
  }
}

QStringList BackupTaskCard::titles() const {
  QStringList shown;
  for (const SpanText* row : rows_) shown.append(row->text());
  return shown;
}

int BackupTaskCard::textWidth(int index, int width) const {
  const int indent = tasks_[index].sub ? kSubIndent : 0;
  // What is left after the padding, the indent, the mark and 10 px between mark and text: at width
  // 360 a task gets 296 and a subtask 266.
  return std::max(1, width - 2 * kPreviewPad - indent - kMark - 10);
}

int BackupTaskCard::rowHeight(int index, int width) const {
  // The mark sets a lower limit, so a row with a short title is 22 + 20 = 42 high.
  return std::max(kMark, rows_[index]->heightForWidth(textWidth(index, width))) + 2 * kRowPad;
}

int BackupTaskCard::heightForWidth(int width) const {
  // 6 px above the first row and 6 below the last; layoutChildren() and paintEvent() both start at
  // 6 to match.
  int height = 2 * 6;
  for (int i = 0; i < rows_.size(); ++i) height += rowHeight(i, width);
  return height;
}

void BackupTaskCard::layoutChildren() {
  int y = 6;
  for (int i = 0; i < rows_.size(); ++i) {
    const int x = kPreviewPad + (tasks_[i].sub ? kSubIndent : 0) + kMark + 10;
    const int h = rowHeight(i, width());
    const int textHeight = rows_[i]->heightForWidth(textWidth(i, width()));
    rows_[i]->setGeometry(x, y + (h - textHeight) / 2, textWidth(i, width()), textHeight);
    y += h;
  }
}

void BackupTaskCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(palette_.hairline, 1));
  p.setBrush(palette_.card);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), PageCard::kRadius, PageCard::kRadius);
  int y = 6;
  for (int i = 0; i < rows_.size(); ++i) {
    // Walks the rows with the same heights as layoutChildren(), which keeps the marks and lines
    // level with the titles.
    const int h = rowHeight(i, width());
    if (i > 0) {
      // The line belongs to the top of row i, so its start follows the lower of the two rows it
      // parts: 62 above a subtask, 32 above a task, 30 apart like kSubIndent.
      const int indent = tasks_[i].sub ? 62 : 32;
      p.setPen(QPen(palette_.hairline, 1));
      p.drawLine(QPointF(indent, y + 0.5), QPointF(width() - kPreviewPad, y + 0.5));
    }
    const QRectF mark(kPreviewPad + (tasks_[i].sub ? kSubIndent : 0), y + (h - kMark) / 2.0, kMark, kMark);
    const BackupTaskLine& task = tasks_[i];
    p.setPen(QPen(task.done ? palette_.ink : palette_.muted, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(mark.adjusted(3, 3, -3, -3));
    if (task.done) {
      QPainterPath tick;
      // Within the mark of 22 the tick runs from (7, 11) down to (10, 14) and up to (16, 7).
      tick.moveTo(mark.left() + 7, mark.center().y());
      tick.lineTo(mark.left() + 10, mark.center().y() + 3);
      tick.lineTo(mark.right() - 6, mark.center().y() - 4);
      p.drawPath(tick);
      // The title is struck through.
      const QRect text = rows_[i]->geometry();
      const double strike = text.top() + text.height() / 2.0;
      // The label fills the whole text column, so the line stops at the size hint when that is
      // narrower: 296 wide with a hint of 120, it is 120 long.
      const double end = text.left() + std::min(text.width(), rows_[i]->sizeHint().width());
      p.setPen(QPen(palette_.muted, 1));
      p.drawLine(QPointF(text.left(), strike), QPointF(end, strike));
    }
    y += h;
  }
}

// ---- a flashcard ----

BackupFlashcard::BackupFlashcard(PagePalette palette, int index, const BackupCardLine& card, QWidget* parent)
    : View(parent), palette_(std::move(palette)) {
  setAttribute(Qt::WA_TranslucentBackground);
  const ParagraphStyle label{11, 1.3, 700, palette_.muted, Qt::AlignLeft};
  // The index counts from 0 and the label from 1. An empty side gets its placeholder in the muted
  // colour, to set it apart from text that really says "(empty)".
  frontLabel_ = new SpanText({{QStringLiteral("CARD %1 · FRONT").arg(index + 1)}}, label, this);
  front_ = new SpanText({TextRun(sideText(card.front), card.front.isEmpty() ? palette_.muted : QColor())},
                        {15, 1.4, 600, palette_.ink, Qt::AlignLeft}, this);
  backLabel_ = new SpanText({{QStringLiteral("BACK")}}, label, this);
  back_ = new SpanText({TextRun(sideText(card.back), card.back.isEmpty() ? palette_.muted : QColor())},
                       {14, 1.4, 400, ui::withOpacity(palette_.ink, 0.82), Qt::AlignLeft}, this);
}

QString BackupFlashcard::frontText() const { return front_->text(); }

QString BackupFlashcard::backText() const { return back_->text(); }

int BackupFlashcard::heightForWidth(int width) const {
  const int text = std::max(1, width - 2 * kPreviewPad);
  // The 2 * 10 + 1 between front and back is 10 px, the divider's one pixel and 10 px again;
  // layoutChildren() has to arrive at the same sum.
  return kPreviewPad + frontLabel_->heightForWidth(text) + 4 + front_->heightForWidth(text) + 2 * 10 + 1 +
         backLabel_->heightForWidth(text) + 4 + back_->heightForWidth(text) + kPreviewPad;
}

void BackupFlashcard::layoutChildren() {
  const int text = std::max(1, width() - 2 * kPreviewPad);
  int y = kPreviewPad;
  for (SpanText* part : {frontLabel_, front_, backLabel_, back_}) {
    const int h = part->heightForWidth(text);
    part->setGeometry(kPreviewPad, y, text, h);
    y += h + 4;
    if (part == front_) {
      // Here y is already 4 past the front text, hence 6 more for the divider and 4 taken back
      // below. With the front ending at 60, y is 64, the divider is at 70 and the back label
      // starts at 81, which is 60 + 21.
      dividerY_ = y + 6;
      y += 2 * 10 + 1 - 4;
    }
  }
}

void BackupFlashcard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(palette_.hairline, 1));
  p.setBrush(palette_.card);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), PageCard::kRadius, PageCard::kRadius);
  // dividerY_ comes from the last layout, so the line moves with the height of the front text.
  p.drawLine(QPointF(kPreviewPad, dividerY_ + 0.5), QPointF(width() - kPreviewPad, dividerY_ + 0.5));
}

// ---- a sketch page ----

const QString BackupSketchPageView::kMissingPdf =
    QStringLiteral("This page's PDF isn't on this device, so it can't be previewed.");

BackupSketchPageView::BackupSketchPageView(PagePalette palette, BackupSketchPage page, QWidget* parent)
    : View(parent), palette_(std::move(palette)), page_(std::move(page)) {
  setAttribute(Qt::WA_TranslucentBackground);
  spinner_ = new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, this);
  missing_ = new SpanText({{kMissingPdf}}, {13, 1.4, 400, palette_.muted, Qt::AlignCenter}, this);
  missing_->hide();
}

void BackupSketchPageView::render() {
  // Set before the launch, so that further paints during the render don't start a second one. It
  // is not reset, so a failed page stays failed for the life of this view.
  started_ = true;
  QPointer<BackupSketchPageView> self(this);
  // The view and the page are passed as parameters because a coroutine keeps its parameters in its
  // own frame, while captures would die with the temporary lambda. The QPointer turns null if the
  // view is deleted during the wait.
  uncaught::launch([](QPointer<BackupSketchPageView> view, BackupSketchPage page) -> QCoro::Task<> {
    std::optional<QImage> image;
    try {
      auto rendering = sketch_cover::renderSketchCover(page.paper, page.settings, page.strokes, page.text);
      image = co_await std::move(rendering);
    } catch (...) {
    }
    // A view that has gone drops the picture here.
    if (!view) co_return;
    if (image && !image->isNull()) {
      view->image_ = std::move(image);
    } else {
      view->failed_ = true;
    }
    view->spinner_->hide();
    view->missing_->setVisible(view->failed_);
    view->requestLayout();
    view->update();
    // Runs last, when the picture or the failure is already stored, so an owner that asks for the
    // height gets the new one.
    if (view->onSized) view->onSized();
  }(self, page_));
}

int BackupSketchPageView::heightForWidth(int width) const {
  // Keeps the picture's proportions: 1000 by 1400 at width 300 gives 420. Before it arrives, or
  // after a failure, the page is taken as 10 to 13, which gives 390.
  if (image_ && image_->width() > 0)
    return int(std::lround(double(width) * image_->height() / image_->width()));
  return int(std::lround(width * 13.0 / 10.0));
}

void BackupSketchPageView::layoutChildren() {
  spinner_->setGeometry(width() / 2 - 12, height() / 2 - 12, 24, 24);
  const int text = std::max(1, width() - 2 * kPreviewPad);
  const int h = missing_->heightForWidth(text);
  missing_->setGeometry(kPreviewPad, (height() - h) / 2, text, h);
}

void BackupSketchPageView::paintEvent(QPaintEvent*) {
  // Painted only once it is in view: the first paint starts the one render.
  if (!started_) render();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), kPageRadius, kPageRadius);
  p.fillPath(clip, palette_.card);
  if (image_) {
    p.setClipPath(clip);
    // Scaled by width alone, as in heightForWidth(), so the picture is never stretched; what
    // reaches beyond the view or its round corners is clipped.
    const double scale = double(width()) / std::max(1, image_->width());
    p.drawImage(QRectF(0, 0, width(), image_->height() * scale), *image_);
    // The clip ends before the outline is drawn, as it would cut off the outer half of the line.
    p.setClipping(false);
  }
  p.setPen(QPen(palette_.hairline, 1));
  p.drawPath(clip);
}
