/*
 * Previews one document of a backup, read-only, and offers to restore it. retry() starts load(),
 * whose result lands in detail_, and rebuild() then makes the head card and lets buildContent()
 * add views that suit the document's kind. loaded_ and detail_ together tell loading, failed and
 * ready apart. The views added go into content_ in reading order, and layoutChildren() stacks them
 * in that order below the head, spinner, message and retry button. restore() can outlive the page
 * and so reaches it through a QPointer.
 */
#include "screens/backups/backup_file_screen.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

#include "base/clock.h"
#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "kit/page_header_bar.h"
#include "kit/span_text.h"
#include "repo/repo_docs.h"
#include "screens/backups/backup_contents.h"
#include "screens/backups/backup_contents_head.h"
#include "screens/backups/backup_preview_views.h"
#include "screens/backups/backup_texts.h"
#include "screens/backups/backup_ui.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/scroll_view.h"
#include "ui/theme.h"

namespace {

constexpr int kFileGap = 12;
constexpr int kNotePad = 18;

QString fileKindGlyph(const QString& kind) { return icons::text(icons::ofKind(kind)); }

// Used for a known kind without content and for a kind that has no preview; the latter falls
// through to the last line.
QString emptyBody(const QString& kind) {
  if (kind == doc_kinds::kNote) return QStringLiteral("This note was empty when the backup was taken.");
  if (kind == doc_kinds::kTaskList)
    return QStringLiteral("This list had no tasks when the backup was taken.");
  if (kind == doc_kinds::kFlashcards)
    return QStringLiteral("This deck had no cards when the backup was taken.");
  if (kind == doc_kinds::kSketchpad)
    return QStringLiteral("This sketchpad had no pages when the backup was taken.");
  return QStringLiteral("A preview isn't available for this kind of file.");
}

// A note's whole text on a card, selectable and copyable with the standard context menu.
class NoteTextCard : public ui::View {
 public:
  NoteTextCard(const PagePalette& palette, const QString& text, QWidget* parent)
      : View(parent), palette_(palette) {
    setAttribute(Qt::WA_TranslucentBackground);
    label_ = new QLabel(text, this);
    label_->setWordWrap(true);
    // Without this QLabel guesses the format, and a note that contains something like <b> could be
    // shown as rich text instead of as it was typed.
    label_->setTextFormat(Qt::PlainText);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label_->setFont(ui::fontOf(this, 15));
    QPalette colors = label_->palette();
    // WindowText is the palette role a QLabel draws its plain text with.
    colors.setColor(QPalette::WindowText, palette_.ink);
    label_->setPalette(colors);
  }
  QString text() const { return label_->text(); }
  bool hasHeightForWidth() const override { return true; }
  // The label wraps in what the padding leaves: a 336 px card gives it 300 px, and 36 px are added
  // to the height it needs there. layoutChildren uses the same padding, so the text fits.
  int heightForWidth(int width) const override {
    return label_->heightForWidth(std::max(1, width - 2 * kNotePad)) + 2 * kNotePad;
  }

 protected:
  void layoutChildren() override {
    label_->setGeometry(kNotePad, kNotePad, std::max(1, width() - 2 * kNotePad),
                        std::max(1, height() - 2 * kNotePad));
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette_.hairline, 1));
    p.setBrush(palette_.card);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), PageCard::kRadius, PageCard::kRadius);
  }

 private:
  PagePalette palette_;
  QLabel* label_;
};

}  // namespace

BackupFileScreen::BackupFileScreen(AppThemeKey key, BackupShown backup, BackupEntry entry, QWidget* parent)
    : View(parent),
      key_(key),
      palette_(page_card::pagePalette(key)),
      backup_(std::move(backup)),
      entry_(std::move(entry)) {
  setAttribute(Qt::WA_TranslucentBackground);
  background_ = new PageBackground(key_, palette_, nullptr, this);
  // The bar shows its actions whenever it lays them out: the spinner hides inside a box of its own.
  auto* busyBox = new QWidget;
  busyBox->setFixedSize(18, 18);
  busyMark_ = new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, busyBox);
  busyMark_->setGeometry(0, 0, 18, 18);
  header_ = new PageHeaderBar(entry_.title, {busyBox}, nullptr, key_, this);
  busyMark_->hide();
  scroll_ = new ui::ScrollView(ui::ScrollAxis::Vertical, this);
  column_ = new QWidget;
  column_->setAttribute(Qt::WA_TranslucentBackground);
  scroll_->setContent(column_);
  spinner_ = new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, column_);
  message_ = new SpanText({}, {14, 1.4, 400, palette_.muted, Qt::AlignCenter}, column_);
  retry_ = new ui::Button(ui::Button::Variant::Outlined, QStringLiteral("Try again"), QString(), column_);
  retry_->onPressed = [this] { retry(); };
  // Comes last because it calls rebuild(), which needs the widgets made above.
  retry();
}

// Forgets the earlier result, shows the loading state at once and only then starts the load. The
// raised generation_ makes a load still under way drop its result when it resumes.
void BackupFileScreen::retry() {
  detail_.reset();
  loaded_ = false;
  rebuild();
  uncaught::launch(load(++generation_));
}

QCoro::Task<> BackupFileScreen::load(int generation) {
  QPointer<BackupFileScreen> self(this);
  std::optional<BackupDocDetail> detail;
  try {
    auto loading = Repo::loadBackupDoc(backup_.fileId, entry_.id);
    detail = co_await std::move(loading);
  } catch (...) {
  }
  // The page may have closed or started a newer load during the wait. The pointer comes first, as
  // generation_ can't be read from a deleted page.
  if (!self || generation != generation_) co_return;
  detail_ = detail;
  loaded_ = true;
  rebuild();
}

// Asks whether the label itself is hidden, so the text is also reported while the page isn't on
// screen.
QString BackupFileScreen::message() const { return message_->isHidden() ? QString() : message_->text(); }

void BackupFileScreen::rebuild() {
  // deleteLater() puts the deletion off until the event loop runs, so the head isn't destroyed
  // inside its own button's handler. Clearing head_ and content_ at once keeps layout away from
  // the old widgets.
  if (head_) head_->deleteLater();
  head_ = nullptr;
  for (QWidget* view : content_) view->deleteLater();
  content_.clear();
  spinner_->setVisible(!loaded_);
  retry_->setVisible(loaded_ && !detail_);
  QString text;
  if (!loaded_) {
    text = QStringLiteral("Loading file…");
  } else if (!detail_) {
    text = QStringLiteral("Couldn't load this file\nCheck the connection to Google Drive and try again.");
  }
  message_->setRuns({{text}});
  message_->setVisible(!text.isEmpty());
  if (detail_) {
    // The head takes its kind and title from the loaded document, while the header bar keeps the
    // title of the entry the page was opened with.
    QStringList line{backup_contents::kindLabel(detail_->kind),
                     QStringLiteral("Backup of ") + backup_ui::fmtWhen(backup_.at, Clock::now())};
    // The edit time is added only when fmtEdited gives a text for it.
    if (const auto edited = backup_ui::fmtEdited(detail_->updatedMs, Clock::now()))
      line.append(QStringLiteral("Last edited ") + *edited);
    head_ = new BackupContentsHead(
        palette_,
        {fileKindGlyph(detail_->kind), detail_->title, line.join(QStringLiteral(" · ")), QString(),
         QStringLiteral("Restore this file"), QStringLiteral("Read-only")},
        column_);
    head_->onRestore = [this] { uncaught::launch(restore()); };
    // A head made during a restore has to start out busy, since setBusy() reached only the one it
    // replaces.
    head_->setBusy(busy_);
    head_->show();
    buildContent(*detail_);
  }
  requestLayout();
}

// Without a count the header is made with its title alone, as for a note, where there is nothing
// to count.
void BackupFileScreen::addSection(const QString& title, std::optional<int> count) {
  auto* header = new PageSectionHeader(title, count, nullptr, column_);
  header->show();
  content_.append(header);
}

// One text view holds both parts: the title as a bold run in the ink colour, then the body on a
// new line in the muted style.
void BackupFileScreen::addNote(const QString& title, const QString& body) {
  auto* note = new SpanText({TextRun(title + u'\n', palette_.ink, 700), TextRun(body)},
                            {14, 1.45, 400, palette_.muted, Qt::AlignCenter}, column_);
  note->show();
  content_.append(note);
}

// Each branch asks for both the kind and some content. A task list without tasks therefore matches
// none of them and ends in the last branch, where emptyBody() picks the words for its kind.
void BackupFileScreen::buildContent(const BackupDocDetail& detail) {
  const auto add = [this](QWidget* view) {
    view->show();
    content_.append(view);
  };
  if (detail.kind == doc_kinds::kNote && !detail.text.isEmpty()) {
    addSection(QStringLiteral("Note"), std::nullopt);
    add(new NoteTextCard(palette_, detail.text, column_));
  } else if (detail.kind == doc_kinds::kTaskList && !detail.tasks.isEmpty()) {
    QList<BackupTaskLine> open;
    QList<BackupTaskLine> done;
    // Splits the tasks while keeping their order: A done, B open, C done gives B under "To do" and
    // A, C under "Completed". A group without tasks gets no header or card.
    for (const BackupTaskLine& task : detail.tasks) (task.done ? done : open).append(task);
    if (!open.isEmpty()) {
      addSection(QStringLiteral("To do"), int(open.size()));
      add(new BackupTaskCard(palette_, open, column_));
    }
    if (!done.isEmpty()) {
      addSection(QStringLiteral("Completed"), int(done.size()));
      add(new BackupTaskCard(palette_, done, column_));
    }
  } else if (detail.kind == doc_kinds::kFlashcards && !detail.cards.isEmpty()) {
    addSection(QStringLiteral("Cards"), int(detail.cards.size()));
    for (int i = 0; i < detail.cards.size(); ++i)
      add(new BackupFlashcard(palette_, i, detail.cards[i], column_));
  } else if (detail.kind == doc_kinds::kSketchpad && !detail.pages.isEmpty()) {
    const int shown = int(detail.pages.size());
    // The header counts the pages left out as well: 10 pages loaded and 3 left out give 13, while
    // the labels below run from 1 to 10 and the closing note accounts for the other 3.
    addSection(QStringLiteral("Pages"), shown + detail.pagesLeftOut);
    for (int i = 0; i < shown; ++i) {
      add(new SpanText({{QStringLiteral("Page %1").arg(i + 1)}},
                       {12, 1.3, 600, palette_.muted, Qt::AlignLeft}, column_));
      auto* page = new BackupSketchPageView(palette_, detail.pages[i], column_);
      // Heights are read in layoutChildren(), so when a page view reports its size the column has
      // to be laid out again to move what stands below it.
      page->onSized = [this] { requestLayout(); };
      add(page);
    }
    if (detail.pagesLeftOut > 0)
      addNote(
          backup_ui::plural(detail.pagesLeftOut, QStringLiteral("more page")) + QStringLiteral(" not shown"),
          QStringLiteral("The preview shows the first %1 pages. Restore the sketchpad to see them all.")
              .arg(shown));
  } else {
    addNote(QStringLiteral("Nothing here"), emptyBody(detail.kind));
  }
}

// The flag is kept as well as shown, because rebuild() passes it to a new head and restore() uses
// it to refuse a second start.
void BackupFileScreen::setBusy(bool busy) {
  busy_ = busy;
  busyMark_->setVisible(busy);
  if (head_) head_->setBusy(busy);
}

// Unlike the contents page, this one isn't rebuilt afterwards: what it shows comes from the
// backup's copy, not from the state of the documents here.
QCoro::Task<> BackupFileScreen::restore() {
  if (busy_) co_return;
  QPointer<BackupFileScreen> self(this);
  const QString fileId = backup_.fileId;
  const QString docId = entry_.id;
  // Copies of the ids let the action run without the page, and the busy callback below does
  // nothing once the page is gone.
  backup_ui::RestoreAction action = [fileId, docId] { return Repo::restoreBackupDoc(fileId, docId); };
  std::function<void(bool)> busy = [self](bool value) {
    if (self) self->setBusy(value);
  };
  const QString body =
      QStringLiteral("The file is restored from the backup of ") + backup_ui::fmtAt(backup_.at) +
      QStringLiteral(". If you edited it since, your newer content is kept; nothing is deleted.");
  auto asking = backup_ui::confirmRestore(this, busy, body, action, backup_contents::restoreTitle(entry_));
  co_await std::move(asking);
}

void BackupFileScreen::layoutChildren() {
  const int w = width();
  background_->setGeometry(rect());
  header_->setGeometry(0, 0, w, PageHeaderBar::kHeight + 12);
  const int top = PageHeaderBar::kHeight + 12;
  scroll_->setGeometry(0, top, w, std::max(0, height() - top));
  const QMarginsF pad = page_card::pageListPadding(w);
  const int x = int(pad.left());
  // At least 1 px wide, even when the padding is wider than the window.
  const int inner = std::max(1, w - int(pad.left() + pad.right()));
  int y = int(pad.top());
  const auto place = [&](QWidget* child) {
    if (!child || child->isHidden()) return;
    // Views that wrap are measured at the width they are about to get; the others give their fixed
    // preferred height.
    const int height = child->hasHeightForWidth() ? child->heightForWidth(inner) : child->sizeHint().height();
    child->setGeometry(x, y, inner, height);
    y += height + kFileGap;
  };
  place(head_);
  // The spinner is placed apart from the rest because it keeps its 32 px size and is centred
  // instead of stretched to the full width. The retry button below is handled likewise at its
  // preferred size.
  if (!spinner_->isHidden()) {
    spinner_->setGeometry(x + inner / 2 - 16, y, 32, 32);
    y += 32 + kFileGap;
  }
  place(message_);
  if (!retry_->isHidden()) {
    const QSize size = retry_->sizeHint();
    retry_->setGeometry(x + (inner - size.width()) / 2, y, size.width(), size.height());
    y += size.height() + kFileGap;
  }
  for (QWidget* view : content_) place(view);
  // y now stands past the last view and its gap; with the bottom padding added it is the height
  // the scroll view can scroll through.
  column_->resize(w, y + int(pad.bottom()));
}
