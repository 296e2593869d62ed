/*
 * Loads the contents of one backup and lists one level of it as cards, with a head card on top and
 * a message when there is nothing to list. retry() starts a load, and load(), the search and
 * finished actions all end in rebuild(), which throws the head and cards away and makes them again
 * from entries_. Three states follow from two fields: loaded_ false means loading, loaded_ with no
 * entries_ means failed, and both set means there is a listing. Restoring and opening are
 * coroutines that may outlive the page, so they hold it through a QPointer and test it after each
 * wait. busy_ keeps a second action from starting while a restore runs.
 */
#include "screens/backups/backup_contents_screen.h"

#include "backup/backups.h"
#include "base/clock.h"
#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "kit/backdrop.h"
#include "kit/page_header_bar.h"
#include "kit/page_search.h"
#include "kit/span_text.h"
#include "repo/repo_docs.h"
#include "screens/backups/backup_contents.h"
#include "screens/backups/backup_contents_head.h"
#include "screens/backups/backup_entry_card.h"
#include "screens/backups/backup_file_screen.h"
#include "screens/backups/backup_texts.h"
#include "screens/backups/backup_ui.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/scroll_view.h"

namespace {

constexpr int kContentsGap = 12;

}  // namespace

BackupContentsScreen::BackupContentsScreen(AppThemeKey key, BackupShown backup,
                                           std::optional<BackupEntry> folder, QStringList path,
                                           QWidget* parent)
    : View(parent),
      key_(key),
      palette_(page_card::pagePalette(key)),
      backup_(std::move(backup)),
      folder_(std::move(folder)),
      path_(std::move(path)),
      search_(std::make_unique<PageSearch>(QStringLiteral("Search this backup…"))) {
  setAttribute(Qt::WA_TranslucentBackground);
  background_ = new PageBackground(key_, palette_, nullptr, this);
  // The bar shows its actions whenever it lays them out: the spinner hides inside a box of its own.
  auto* busyBox = new QWidget;
  busyBox->setFixedSize(18, 18);
  busyMark_ = new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, busyBox);
  busyMark_->setGeometry(0, 0, 18, 18);
  header_ = new PageHeaderBar(title(), {busyBox}, search_.get(), key_, this);
  busyMark_->hide();
  scroll_ = new ui::ScrollView(ui::ScrollAxis::Vertical, this);
  column_ = new QWidget;
  column_->setAttribute(Qt::WA_TranslucentBackground);
  scroll_->setContent(column_);
  spinner_ = new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, column_);
  message_ = new SpanText({}, {14, 1.4, 400, palette_.muted, Qt::AlignCenter}, column_);
  retry_ = new ui::Button(ui::Button::Variant::Outlined, QStringLiteral("Try again"), QString(), column_);
  retry_->onPressed = [this] { retry(); };
  // Each change the search reports rebuilds the list from the entries already loaded, without a
  // new download.
  keep(search_->listen([this] { rebuild(); }));
  // Must come last: it calls rebuild(), which uses the spinner, message, button and column made
  // above.
  retry();
}

// Qt would delete the header as a child in the QWidget destructor, which runs after this class's
// members, search_ included, are gone. Deleting it here makes it go while the search still exists.
BackupContentsScreen::~BackupContentsScreen() {
  search_->dispose();
  delete header_;  // it holds the search
}

QString BackupContentsScreen::title() const {
  if (folder_) return folder_->title;
  return QStringLiteral("Backup · ") + backup_ui::fmtWhen(backup_.at, Clock::now());
}

// Raising generation_ makes an earlier load's result stale. If load 1 is still waiting when this
// starts load 2, load 1 finds 1 != 2 when it resumes and leaves the page alone.
void BackupContentsScreen::retry() {
  entries_.reset();
  loaded_ = false;
  rebuild();
  uncaught::launch(load(++generation_));
}

QCoro::Task<> BackupContentsScreen::load(int generation) {
  QPointer<BackupContentsScreen> self(this);
  std::optional<QList<BackupEntry>> entries;
  // A failure isn't passed on: entries stays empty, which rebuild() shows as the error text with
  // "Try again". A backup that holds nothing gives an empty list instead, which is a different
  // state.
  try {
    auto loading = Repo::loadBackupContents(backup_.fileId);
    entries = co_await std::move(loading);
  } catch (...) {
  }
  // The pointer is tested first because generation_ is a member and can't be read once the page is
  // gone.
  if (!self || generation != generation_) co_return;
  entries_ = entries;
  loaded_ = true;
  rebuild();
}

// isHidden() tells whether the label itself was hidden, so the answer doesn't depend on the page
// being on screen, as isVisible() would.
QString BackupContentsScreen::message() const { return message_->isHidden() ? QString() : message_->text(); }

// deleteLater() waits for the event loop, so a card whose own handler is still on the stack isn't
// destroyed under it. The lists are emptied at once, so layout no longer touches the old widgets.
void BackupContentsScreen::clearListing() {
  if (head_) head_->deleteLater();
  head_ = nullptr;
  for (QWidget* view : sections_) view->deleteLater();
  for (QWidget* view : folderCards_) view->deleteLater();
  for (QWidget* view : fileCards_) view->deleteLater();
  sections_.clear();
  folderCards_.clear();
  fileCards_.clear();
}

void BackupContentsScreen::rebuild() {
  clearListing();
  spinner_->setVisible(!loaded_);
  retry_->setVisible(loaded_ && !entries_);
  QString text;
  if (!loaded_) {
    text = QStringLiteral("Opening backup…");
  } else if (!entries_) {
    text = QStringLiteral("Couldn't open this backup\nCheck the connection to Google Drive and try again.");
  }
  if (entries_) {
    // The typed text counts only while the search field is open; it serves the no-match message,
    // while query() does the filtering.
    const QString typed = search_->isOpen() ? search_->controller().text().trimmed() : QString();
    const backup_contents::Listing listing =
        backup_contents::listing(*entries_, folder_, search_->query(), typed);
    BackupContentsHead::Texts head;
    if (folder_) {
      head = {icons::text(icons::folder), folder_->title,
              QStringLiteral("Folder · ") + backup_ui::plural(listing.headCount, QStringLiteral("item")) +
                  QStringLiteral(" · backup of ") + backup_ui::fmtWhen(backup_.at, Clock::now()),
              backup_contents::breadcrumb(path_), QStringLiteral("Restore folder")};
    } else {
      QStringList line{backup_ui::slugLabel(backup_.slug),
                       backup_ui::plural(listing.headCount, QStringLiteral("file"))};
      // The size is left out of the line when it is zero or negative.
      if (backup_.size > 0) line.append(backup_ui::fmtSize(backup_.size));
      head = {
          QStringLiteral("☁"), QStringLiteral("Backup from ") + backup_ui::fmtAt(backup_.at),
          line.join(QStringLiteral(" · ")),
          QStringLiteral("View any file to preview it as it was. Restoring merges into your current files: "
                         "anything missing comes back, files you edited since keep their newer content, "
                         "and nothing is deleted."),
          QStringLiteral("Restore everything")};
    }
    head_ = new BackupContentsHead(palette_, head, column_);
    head_->onRestore = [this] {
      if (folder_) {
        uncaught::launch(restore(*folder_));
      } else {
        uncaught::launch(restoreAll());
      }
    };
    // The head is new, so a restore in progress has to be applied to it again; addCards does the
    // same for each card.
    head_->setBusy(busy_);
    // A child added to a parent already on screen stays hidden until shown, and layoutChildren
    // skips hidden widgets.
    head_->show();
    if (!listing.emptyTitle.isEmpty()) text = listing.emptyTitle + u'\n' + listing.emptyBody;
    addCards(listing.folders, QStringLiteral("Folders"), folderCards_);
    addCards(listing.files, QStringLiteral("Files"), fileCards_);
  }
  message_->setRuns({{text}});
  message_->setVisible(!text.isEmpty());
  requestLayout();
}

void BackupContentsScreen::addCards(const QList<BackupEntry>& entries, const QString& section,
                                    QList<BackupEntryCard*>& into) {
  // An empty list gets no header, so sections_ holds one header for each non-empty list, folders
  // first. layoutChildren relies on that order to pair them.
  if (entries.isEmpty()) return;
  auto* header = new PageSectionHeader(section, int(entries.size()), nullptr, column_);
  header->show();
  sections_.append(header);
  // Built from the whole backup rather than from the rows listed here, so a card can look up
  // entries that the search or the folder level leaves out.
  const backup_contents::EntriesById ids = backup_contents::byId(*entries_);
  const QDateTime at = Clock::now();
  for (const BackupEntry& entry : entries) {
    auto* card = new BackupEntryCard(palette_, entry, ids, Repo::backupDocStatus(entry.id), at, column_);
    // The entry is captured by value because the listing it comes from is local to rebuild().
    card->onOpen = [this, entry] { uncaught::launch(open(entry)); };
    card->onRestore = [this, entry] { uncaught::launch(restore(entry)); };
    card->setBusy(busy_);
    card->show();
    into.append(card);
  }
}

void BackupContentsScreen::setBusy(bool busy) {
  busy_ = busy;
  busyMark_->setVisible(busy);
  if (head_) head_->setBusy(busy);
  for (BackupEntryCard* card : folderCards_) card->setBusy(busy);
  for (BackupEntryCard* card : fileCards_) card->setBusy(busy);
}

// The entry is taken by value: the card that started this, and its copy of the entry, may be
// deleted by a rebuild while the coroutine waits.
QCoro::Task<> BackupContentsScreen::restore(BackupEntry entry) {
  if (busy_) co_return;
  QPointer<BackupContentsScreen> self(this);
  const QString fileId = backup_.fileId;
  const QString docId = entry.id;
  // The action holds its own copies of the two ids and doesn't refer to the page, so it can run
  // after the page has closed.
  backup_ui::RestoreAction action = [fileId, docId] { return Repo::restoreBackupDoc(fileId, docId); };
  // Progress is reported back through the guarded pointer, so a report that comes after the page
  // is closed does nothing.
  std::function<void(bool)> busy = [self](bool value) {
    if (self) self->setBusy(value);
  };
  auto asking = backup_ui::confirmRestore(this, busy, backup_contents::restoreBody(entry), action,
                                          backup_contents::restoreTitle(entry));
  co_await std::move(asking);
  if (self) self->rebuild();  // the pills follow what is here now
}

// Works like restore(), except that the action names only the backup file and so covers all of its
// documents.
QCoro::Task<> BackupContentsScreen::restoreAll() {
  if (busy_) co_return;
  QPointer<BackupContentsScreen> self(this);
  const QString fileId = backup_.fileId;
  backup_ui::RestoreAction action = [fileId] { return Repo::restoreBackup(fileId); };
  std::function<void(bool)> busy = [self](bool value) {
    if (self) self->setBusy(value);
  };
  auto asking = backup_ui::confirmRestore(this, busy, backup_contents::restoreAllBody(backup_.at), action,
                                          QStringLiteral("Restore everything?"));
  co_await std::move(asking);
  if (self) self->rebuild();
}

QCoro::Task<> BackupContentsScreen::open(BackupEntry entry) {
  if (busy_) co_return;
  ui::Navigator* navigator = ui::Navigator::maybeOf(this);
  if (!navigator) co_return;
  QPointer<BackupContentsScreen> self(this);
  const AppThemeKey key = key_;
  const BackupShown backup = backup_;
  std::function<QWidget*()> page;
  if (entry.kind == doc_kinds::kFolder) {
    // The new page gets the path with this folder added: opening "Maths" from a page whose path is
    // {"School"} passes {"School", "Maths"}. This page's own path_ stays as it was.
    const QStringList path = path_ + QStringList{entry.title};
    // The page factory captures copies and not this, so building the page doesn't depend on the
    // present one.
    page = [key, backup, entry, path]() -> QWidget* {
      return new BackupContentsScreen(key, backup, entry, path);
    };
  } else {
    page = [key, backup, entry]() -> QWidget* { return new BackupFileScreen(key, backup, entry); };
  }
  auto route = backdrop::backdropPageRoute(page);
  co_await navigator->push(std::move(route));
  // Rebuilding asks for each document's status again, since the page just opened offers restoring
  // too.
  if (self) self->rebuild();
}

void BackupContentsScreen::layoutChildren() {
  const int w = width();
  background_->setGeometry(rect());
  header_->setGeometry(0, 0, w, PageHeaderBar::kHeight + 12);
  const int top = PageHeaderBar::kHeight + 12;
  scroll_->setGeometry(0, top, w, std::max(0, height() - top));
  const QMarginsF pad = page_card::pageListPadding(w);
  const int x = int(pad.left());
  // Kept at 1 or more, so a window narrower than its padding doesn't give the children a zero or
  // negative width.
  const int inner = std::max(1, w - int(pad.left() + pad.right()));
  int y = int(pad.top());
  // Stacks a child at y and moves y past it. A missing or hidden child takes neither height nor
  // gap.
  const auto place = [&](QWidget* child, int height) {
    if (!child || child->isHidden()) return;
    child->setGeometry(x, y, inner, height);
    y += height + kContentsGap;
  };
  if (head_) place(head_, head_->heightForWidth(inner));
  if (!spinner_->isHidden()) {
    // Centres the 32 px spinner: with inner = 300 it starts 134 px from the left padding.
    spinner_->setGeometry(x + inner / 2 - 16, y, 32, 32);
    y += 32 + kContentsGap;
  }
  place(message_, message_->heightForWidth(inner));
  if (!retry_->isHidden()) {
    const QSize size = retry_->sizeHint();
    retry_->setGeometry(x + (inner - size.width()) / 2, y, size.width(), size.height());
    y += size.height() + kContentsGap;
  }
  int section = 0;
  for (const QList<BackupEntryCard*>* cards : {&folderCards_, &fileCards_}) {
    if (cards->isEmpty()) continue;
    // The index moves on only for a list with cards. With no folders and three files, the files
    // take sections_[0], which is the header addCards made for them.
    PageSectionHeader* header = sections_.value(section++);
    place(header, header->sizeHint().height());
    for (BackupEntryCard* card : *cards) place(card, card->heightForWidth(inner));
  }
  // The column takes the full stacked height, so the scroll view has the real extent of the
  // content to scroll.
  column_->resize(w, y + int(pad.bottom()));
}
