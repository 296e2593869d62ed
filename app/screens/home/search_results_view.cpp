#include "screens/home/search_results_view.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>

#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "kit/backdrop.h"
#include "kit/glass_edges.h"
#include "kit/page_card.h"
#include "kit/scroll_behavior.h"
#include "screens/panes/open_doc.h"
#include "text/controllers/styled_text_controller.h"
#include "theme/app_theme.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/scroll_view.h"
#include "ui/theme.h"

// One centred line in the muted text colour.
class CentredLine : public QWidget {
 public:
  // Mouse events pass through to whatever lies under the line, which covers the full width of the
  // view.
  explicit CentredLine(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  void setText(QString text) {
    text_ = std::move(text);
    update();
  }
  const QString& text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ui::Theme& theme = ui::Theme::of(this);
    QPainter p(this);
    p.setFont(theme.text.bodyMedium.font());
    p.setPen(theme.colors.onSurfaceVariant);
    p.drawText(QRectF(rect()).adjusted(16, 0, -16, 0), Qt::AlignCenter | Qt::TextWordWrap, text_);
  }

 private:
  QString text_;
};

namespace {

// heightOf adds these up and paintEvent places text by them, so a change to what a row shows has
// to be made in both.
constexpr int kPadX = 14;
constexpr int kPadY = 12;
constexpr int kResultIcon = 20;
constexpr int kTitleLine = 20;
constexpr int kPathLine = 17;
constexpr int kSnippetLine = 18;

char16_t kindIcon(const QString& kind) {
  if (kind == doc_kinds::kTaskList) return icons::taskList;
  if (kind == doc_kinds::kFlashcards) return icons::cards;
  if (kind == doc_kinds::kSketchpad) return icons::pen;
  if (kind == doc_kinds::kFolder) return icons::folder;
  return icons::file;
}

QString untitled(const QString& title) { return title.isEmpty() ? doc_kinds::kUntitled : title; }

// The fonts a row draws with.
struct RowFonts {
  QFont title, label, path, snippet, match;
};

RowFonts rowFonts(const ui::Theme& theme) {
  RowFonts fonts{theme.text.titleMedium.font(),
                 theme.text.labelSmall.font(),
                 theme.text.bodySmall.font(),
                 theme.text.bodyMedium.font(),
                 {}};
  fonts.title.setPixelSize(15);
  fonts.title.setWeight(QFont::DemiBold);
  fonts.label.setWeight(QFont::DemiBold);
  fonts.snippet.setPixelSize(13);
  // paintEvent gets its bold match from a character format and does not use this font; it is here
  // so that warmRowFonts loads the bold face too.
  fonts.match = fonts.snippet;
  fonts.match.setWeight(QFont::Bold);
  return fonts;
}

// Draws a sample in fonts[i], then in the next font on the next turn of the event loop.
void warmFont(std::vector<QFont> fonts, size_t i) {
  if (i >= fonts.size()) return;
  QImage scratch(160, 24, QImage::Format_ARGB32_Premultiplied);
  scratch.fill(Qt::transparent);
  // The sample holds the path separator and the ellipsis besides letters and digits, since rows
  // draw those as well.
  QTextLayout layout(QStringLiteral("Ag 0123 \u203A \u2026 Note"), fonts[i]);
  layout.beginLayout();
  layout.createLine().setLineWidth(160);
  layout.endLayout();
  QPainter p(&scratch);
  layout.draw(&p, QPointF(0, 0));
  p.end();
  // The application object is the context, so warming goes on even if the view that started it is
  // gone. The index grows by one per call, and the call that finds it past the last font ends the
  // chain.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [fonts = std::move(fonts), i]() mutable { warmFont(std::move(fonts), i + 1); }, Qt::QueuedConnection);
}

// Loads and shapes the rows' fonts once ahead of the first rows, one font per turn while the search runs:
// a font's first use reads its face and builds its caches, too long for one frame.
void warmRowFonts(const ui::Theme& theme) {
  // Once per process: a later view does not warm again, even under another theme.
  static bool started = false;
  if (started) return;
  started = true;
  const RowFonts fonts = rowFonts(theme);
  std::vector<QFont> each{fonts.title, fonts.label, fonts.path, fonts.snippet, fonts.match};
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [each = std::move(each)]() mutable { warmFont(std::move(each), 0); },
      Qt::QueuedConnection);
}

// The column of rows, 8 px apart with the list's paddings. Only the rows near
// the visible part exist as views; the rest are made as they scroll into reach.
class HitColumn : public QWidget {
 public:
  using MakeRow = std::function<QWidget*(int index)>;
  static constexpr int kSide = 12;
  static constexpr int kReach = 400;  // px made beyond each edge of the view

  // The column draws nothing of its own and only grows at its bottom as hits come in: growing dirties
  // the strip it gained, not every row in view.
  explicit HitColumn(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_StaticContents); }
  double top = 6;
  double bottom = 0;
  QList<int> heights;         // of every row, made or not
  int rowsExtent = 0;         // the rows' heights and the gaps between them
  QHash<int, QWidget*> made;  // row index → its box
  MakeRow makeRow;
  // Draws a new row's text in the turn that made it, not in the next frame's paint of every new row.
  std::function<void(QWidget* box)> prepareRow;
  // The part of the column in view, in its own coordinates.
  std::function<QRect()> visible;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int) const override { return int(top) + rowsExtent + int(bottom); }
  // Moves the made rows and the heights of the hits the new list still holds, in the same order, to their
  // new places, drops the other rows and measures only the new hits: the news of a run only add hits, so
  // a batch of news costs the rows it adds.
  void follow(const QList<SearchHit>& before, const QList<SearchHit>& after,
              const std::function<int(const SearchHit&)>& heightOf) {
    QHash<int, QWidget*> kept;
    QList<int> next(after.size(), -1);
    qsizetype j = 0;
    for (int i = 0; i < before.size() && j < after.size(); ++i) {
      while (j < after.size() && after[j] != before[i]) ++j;
      if (j == after.size()) break;
      next[j] = heights[i];
      if (QWidget* box = made.take(i)) kept.insert(int(j), box);
      ++j;
    }
    for (QWidget* box : std::as_const(made)) drop(box);
    made = kept;
    rowsExtent = 0;
    for (qsizetype k = 0; k < after.size(); ++k) {
      if (next[k] < 0) next[k] = heightOf(after[k]);
      rowsExtent += next[k] + (k > 0 ? SearchResultsView::kRowGap : 0);
    }
    heights = std::move(next);
  }
  // Makes the rows in reach (at most `budget` new ones) and lays out every made row; false when rows in
  // reach are still missing.
  static void drop(QWidget* box) {
    box->hide();
    box->setParent(nullptr);
    box->deleteLater();
  }
  bool place(int budget) {
    const QRect view = visible ? visible() : rect();
    const int from = view.top() - kReach, to = view.bottom() + kReach;
    int y = int(top);
    bool complete = true;
    for (int i = 0; i < heights.size(); ++i) {
      const int h = heights[i];
      const bool inReach = y + h >= from && y <= to;
      QWidget* box = made.value(i);
      if (!box && inReach) {
        if (budget > 0 && makeRow) {
          box = makeRow(i);
          box->setParent(this);
          box->setGeometry(kSide, y, width() - 2 * kSide, h);
          box->show();
          if (prepareRow) prepareRow(box);
          made.insert(i, box);
          --budget;
        } else {
          complete = false;
        }
      }
      if (box) box->setGeometry(kSide, y, width() - 2 * kSide, h);
      y += h + SearchResultsView::kRowGap;
    }
    return complete;
  }
};

// A ResultBox sized by its row.
class HitBox : public ResultBox {
 public:
  HitBox(AppThemeKey key, SearchHitRow* row, bool blur) : ResultBox(key, row, blur), row_(row) {}
  SearchHitRow* row() const { return row_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return row_->heightForWidth(width); }

 private:
  SearchHitRow* row_;
};

}  // namespace

SearchHitRow::SearchHitRow(SearchHit hit, bool atHome, QWidget* parent)
    : Pressable(parent), hit_(std::move(hit)), atHome_(atHome) {
  setCursor(Qt::PointingHandCursor);
}

// Empty just when the row is not at home and has no trail. heightOf tests the same two things to
// decide whether the path line gets room, so the conditions have to agree.
QString SearchHitRow::pathLine() const {
  QStringList parts;
  if (atHome_) parts.append(QStringLiteral("Home"));
  for (const auto& [id, title] : hit_.trail) parts.append(untitled(title));
  return parts.join(QStringLiteral(" › "));
}

int SearchHitRow::heightForWidth(int) const { return heightOf(hit_, atHome_); }

// Static, so that showHits can size rows that have not been made. A bare title takes 44, a path
// line makes it 61, and a snippet makes it 99; two snippet lines are reserved even if the text
// fills one.
int SearchHitRow::heightOf(const SearchHit& hit, bool atHome) {
  int h = 2 * kPadY + kTitleLine;
  if (atHome || !hit.trail.isEmpty()) h += kPathLine;
  if (!hit.snippet.isEmpty()) h += 2 + 2 * kSnippetLine;
  return h;
}

// What the row's text lies on: its box's veil or glass over the backdrop behind it, else the page's surface.
QColor SearchHitRow::textUnder(const ui::Theme& theme) const {
  const std::optional<QColor> behind = AppBackdrop::colourBehind(this);
  if (!behind) return theme.colors.surface;
  // Relies on the row being the direct child of its box. A gradient in the box's decoration marks
  // glass; a row without such a box is treated as lying on the veil.
  const auto* box = dynamic_cast<const ResultBox*>(parentWidget());
  const bool glass = box && box->decoration().gradient;
  return ui::alphaBlend(glass ? ui::atOpacity(Qt::white, 0.15) : ResultBox::veil(theme), *behind);
}

void SearchHitRow::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  const QColor under = textUnder(theme);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (stateLayer() > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(ui::atOpacity(theme.colors.onSurface, 0.06 * stateLayer()));
    p.drawRoundedRect(QRectF(rect()), ResultBox::kRadius, ResultBox::kRadius);
  }
  p.drawImage(QPointF(0, 0), textPicture(theme, under));
}

void SearchHitRow::prepare() {
  const ui::Theme& theme = ui::Theme::of(this);
  textPicture(theme, textUnder(theme));
}

const QImage& SearchHitRow::textPicture(const ui::Theme& theme, const QColor& under) {
  const qreal ratio = devicePixelRatioF();
  const TextPicture wanted{size() * ratio, under, theme.colors.primary, theme.colors.onSurface,
                           theme.colors.onSurfaceVariant};
  if (picture_ == wanted && !text_.isNull()) return text_;
  picture_ = wanted;
  text_ = QImage(wanted.pixels, QImage::Format_ARGB32_Premultiplied);
  text_.setDevicePixelRatio(ratio);
  text_.fill(Qt::transparent);
  QPainter into(&text_);
  into.setRenderHint(QPainter::Antialiasing);
  paintText(into, theme, under);
  return text_;
}

void SearchHitRow::paintText(QPainter& p, const ui::Theme& theme, const QColor& under) const {
  const QColor accent = AppTheme::readableInk(theme.colors.primary, under);
  const QColor ink = AppTheme::readableInk(theme.colors.onSurface, under);
  icons::paint(p, kindIcon(hit_.kind), QRectF(kPadX, kPadY, kResultIcon, kResultIcon), accent);
  const double textLeft = kPadX + kResultIcon + 12;
  const double textWidth = std::max(0.0, width() - textLeft - kPadX);

  const RowFonts fonts = rowFonts(theme);
  const QFont& label = fonts.label;
  const QFontMetricsF labelMetrics(label);
  const double labelWidth = labelMetrics.horizontalAdvance(hit_.label);
  const QFont& title = fonts.title;
  p.setFont(title);
  p.setPen(ink);
  const QRectF titleBox(textLeft, kPadY, std::max(0.0, textWidth - labelWidth - 8), kTitleLine);
  p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(title).elidedText(untitled(hit_.title), Qt::ElideRight, titleBox.width()));
  p.setFont(label);
  p.setPen(accent);
  p.drawText(QRectF(width() - kPadX - labelWidth, kPadY, labelWidth, kTitleLine),
             Qt::AlignRight | Qt::AlignVCenter, hit_.label);

  double y = kPadY + kTitleLine;
  const QColor muted = AppTheme::readableInk(theme.colors.onSurfaceVariant, under);
  const QString path = pathLine();
  if (!path.isEmpty()) {
    const QFont& small = fonts.path;
    p.setFont(small);
    p.setPen(muted);
    p.drawText(QRectF(textLeft, y, textWidth, kPathLine), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(small).elidedText(path, Qt::ElideRight, textWidth));
    y += kPathLine;
  }
  if (hit_.snippet.isEmpty()) return;
  y += 2;
  // The snippet in two lines at most; the match bold on a yellow wash.
  const QString& text = hit_.snippet;
  const int start = std::clamp(hit_.matchStart, 0, int(text.size()));
  const int end = std::clamp(hit_.matchStart + hit_.matchLength, start, int(text.size()));
  const QFont& body = fonts.snippet;
  QTextLayout layout(text, body);
  QTextCharFormat match;
  match.setFontWeight(QFont::Bold);
  match.setBackground(styled_text::kFindMatchBackground);
  match.setForeground(AppTheme::readableInk(ink, ui::alphaBlend(styled_text::kFindMatchBackground, under)));
  if (end > start) layout.setFormats({{start, end - start, match}});
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QList<QTextLine> lines;
  while (lines.size() < 2) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(textWidth);
    line.setPosition(QPointF(0, lines.size() * kSnippetLine));
    lines.append(line);
  }
  const bool cut = layout.createLine().isValid();
  layout.endLayout();
  p.setPen(ink);
  for (int i = 0; i < lines.size(); ++i) {
    const QTextLine& line = lines[i];
    if (i == lines.size() - 1 && cut) {
      // The last line shown ends in an ellipsis.
      const QString rest = text.mid(line.textStart());
      QFontMetricsF metrics(body);
      p.setFont(body);
      p.drawText(QRectF(textLeft, y + i * kSnippetLine, textWidth, kSnippetLine),
                 Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(rest, Qt::ElideRight, textWidth));
      continue;
    }
    line.draw(&p, QPointF(textLeft, y));
  }
}

SearchResultsView::SearchResultsView(QString query, std::optional<QString> scope, AppThemeKey key,
                                     std::function<void()> onOpened, double topInset, QWidget* parent)
    : View(parent),
      query_(std::move(query)),
      scope_(std::move(scope)),
      key_(key),
      onOpened_(std::move(onOpened)),
      topInset_(topInset),
      scroll_(new ui::ScrollView(ui::ScrollAxis::Vertical, this)),
      column_(new HitColumn(nullptr)),
      spinner_(new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, this)),
      empty_(new CentredLine(this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  scroll_->setPhysics(DocPagePhysics::topLevel());
  scroll_->setContent(column_);
  debounce_.setCallback([this] { uncaught::launch(runSearch(runCounter_)); });
  auto* column = static_cast<HitColumn*>(column_);
  column->visible = [this] { return QRect(0, int(scroll_->pixels()), width(), height()); };
  column->makeRow = [this](int index) -> QWidget* {
    const SearchHit hit = built_.at(index);
    auto* row = new SearchHitRow(hit, !scope_);
    row->onPressed = [this, hit] { uncaught::launch(openHit(hit)); };
    return new HitBox(key_, row, !scope_ && ResultBox::blurs(key_));
  };
  column->prepareRow = [](QWidget* box) {
    // The box lays its row over the whole of it.
    SearchHitRow* row = static_cast<HitBox*>(box)->row();
    row->setGeometry(box->rect());
    row->prepare();
  };
  // Rows are made in the layout, once a turn however often the list scrolled or grew in it.
  keep(scroll_->changes().listen([this] { requestLayout(); }));
  warmRowFonts(ui::Theme::of(this));
  kick(true);
}

void SearchResultsView::setQuery(QString query, std::optional<QString> scope) {
  if (query == query_ && scope == scope_) return;
  query_ = std::move(query);
  scope_ = std::move(scope);
  kick(false);
}

// Raising the counter makes a run in progress stale at once, before the debounce has passed. hits_
// is left alone, so the old rows stay up until the new run has something to show.
void SearchResultsView::kick(bool immediate) {
  debounce_.stop();
  ++runCounter_;
  loading_ = true;
  debounce_.start(immediate ? 0 : kDebounceMs);
  showHits();
}

QCoro::Task<> SearchResultsView::runSearch(int run) {
  QPointer<SearchResultsView> self(this);
  // Copied because setQuery can change the members while the search is suspended.
  const QString query = query_;
  const std::optional<QString> scope = scope_;
  // The hits show as they are found; a newer run or the view's end stops this one at its next turn.
  GlobalSearch::Watch watch;
  watch.onHits = [self, run](const QList<SearchHit>& found) {
    if (!self || run != self->runCounter_) return;
    self->hits_ = found;
    self->showHits();
  };
  watch.stopped = [self, run] { return !self || run != self->runCounter_; };
  QList<SearchHit> hits = co_await GlobalSearch::run(query, scope, std::move(watch));
  // The view may have been destroyed during the await, so `self` is tested before a member is
  // touched.
  if (!self || run != runCounter_) co_return;
  // News come just with hits in them, so for a query without matches it is this assignment that
  // clears the rows of the previous one.
  hits_ = std::move(hits);
  loading_ = false;
  showHits();
}

// isVisible() is also false while a parent is hidden, so the text is reported just when the line
// is really on show.
QString SearchResultsView::emptyText() const { return empty_->isVisible() ? empty_->text() : QString(); }

// A title hit has no place inside the document, so it opens without a reveal. For the others the
// query goes along trimmed but with its case as typed.
std::optional<RevealTarget> SearchResultsView::revealOf(const SearchHit& hit, const QString& query) {
  if (hit.isTitle) return std::nullopt;
  RevealTarget target;
  target.query = query.trimmed();
  if (hit.noteOffset) target.noteOffset = *hit.noteOffset;
  target.taskId = hit.taskId;
  target.cardId = hit.cardId;
  target.sketchPage = hit.sketchPage;
  return target;
}

QCoro::Task<> SearchResultsView::openHit(SearchHit hit) {
  QPointer<SearchResultsView> self(this);
  OpenDocOptions options;
  for (const auto& [id, title] : hit.trail) options.folderTrail.append({id, title});
  // Uses the query as it stands at the press, before the await below lets it change.
  options.reveal = revealOf(hit, query_);
  DocSummary doc{hit.docId, hit.kind, hit.title};
  // The host's callback outlives the view, which may be gone when the document closes.
  const std::function<void()> onOpened = onOpened_;
  co_await open_doc::openDoc(this, doc, key_, options);
  if (onOpened) onOpened();
  // The document may have been edited while open, so the same query runs again without the
  // debounce.
  if (self) self->kick(true);
}

void SearchResultsView::showHits() {
  auto* column = static_cast<HitColumn*>(column_);
  if (built_ != hits_) {
    const bool atHome = !scope_;
    column->follow(built_, hits_,
                   [atHome](const SearchHit& hit) { return SearchHitRow::heightOf(hit, atHome); });
    built_ = hits_;
    rowsInReach_ = false;
  }
  const bool waiting = loading_ && hits_.isEmpty();
  spinner_->setVisible(waiting);
  empty_->setVisible(!loading_ && hits_.isEmpty());
  empty_->setText(QStringLiteral("No matches for \"%1\".").arg(query_));
  scroll_->setVisible(!hits_.isEmpty());
  requestLayout();
}

QList<SearchHitRow*> SearchResultsView::rows() const {
  // In list order.
  auto* column = static_cast<HitColumn*>(column_);
  // The hash gives its keys in no fixed order. Rows not made yet are missing from the result.
  QList<int> indexes = column->made.keys();
  std::sort(indexes.begin(), indexes.end());
  QList<SearchHitRow*> out;
  for (int i : indexes) out.append(static_cast<HitBox*>(column->made.value(i))->row());
  return out;
}

void SearchResultsView::buildRows() {
  // A few rows per turn of the event loop, so that making them never holds a frame back.
  auto* column = static_cast<HitColumn*>(column_);
  rowsInReach_ = column->place(kRowsPerTurn);
  if (!rowsInReach_) requestLayout();
}

void SearchResultsView::layoutChildren() {
  auto* column = static_cast<HitColumn*>(column_);
  // top and bottom enter heightForWidth, so they are set before the column is resized. The bottom
  // space lets the last row scroll clear of the search row lying over the list.
  column->top = std::max(6.0, topInset_);
  column->bottom = glass::bottomSearchReach(0, true) + 2;
  scroll_->setGeometry(rect());
  column_->resize(width(), column->heightForWidth(width()));
  scroll_->requestLayout();
  buildRows();
  spinner_->setGeometry(width() / 2 - 18, height() / 2 - 18, 36, 36);
  empty_->setGeometry(0, height() / 2 - 30, width(), 60);
}
