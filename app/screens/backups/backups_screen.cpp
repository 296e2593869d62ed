/*
 * Runs the backups page as one scrolled column: status, schedule and Drive folder cards, then the
 * list of backups. The state sits in list_, listFailed_, selected_, selecting_ and busy_;
 * rebuildList() and rebuildHeader() turn it into new widgets, and layoutChildren() stacks them.
 * reload() empties the list and starts load(), which fills in the records first and the storage
 * total after them, while generation_ discards the answers of older loads. Longer actions are
 * coroutines that wait for a dialog or for Repo, and those that use the screen afterwards first
 * check through a QPointer that it still exists.
 */
#include "screens/backups/backups_screen.h"

#include "base/clock.h"
#include "base/uncaught.h"
#include "kit/app_toast.h"
#include "kit/backdrop.h"
#include "kit/escape_stack.h"
#include "kit/page_header_bar.h"
#include "kit/span_text.h"
#include "repo/repo_docs.h"
#include "repo/repo_media.h"
#include "repo/repo_sync.h"
#include "screens/backups/backup_card.h"
#include "screens/backups/backup_contents_screen.h"
#include "screens/backups/backup_list_tools.h"
#include "screens/backups/backup_organize_card.h"
#include "screens/backups/backup_schedule_card.h"
#include "screens/backups/backup_status_card.h"
#include "screens/backups/backup_texts.h"
#include "screens/backups/backup_ui.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/popups.h"
#include "ui/scroll_view.h"

namespace {

constexpr int kBackupsGap = 12;

// Tests for presence, not value: a stored 0 still gives a time, the start of 1970, while a missing
// one gives none. The result is in local time.
std::optional<QDateTime> timeOf(const BackupRecord& backup) {
  if (!backup.atMs) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(*backup.atMs);
}

}  // namespace

BackupsScreen::BackupsScreen(AppThemeKey key, QWidget* parent)
    : View(parent), key_(key), palette_(page_card::pagePalette(key)) {
  setAttribute(Qt::WA_TranslucentBackground);
  background_ = new PageBackground(key_, palette_, nullptr, this);
  // The bar shows its actions whenever it lays them out: the spinner hides inside a box of its own.
  auto* busyBox = new QWidget;
  busyBox->setFixedSize(18, 18);
  busyMark_ = new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, busyBox);
  busyMark_->setGeometry(0, 0, 18, 18);
  header_ = new PageHeaderBar(QStringLiteral("Backups"), {busyBox}, nullptr, key_, this);
  busyMark_->hide();
  scroll_ = new ui::ScrollView(ui::ScrollAxis::Vertical, this);
  column_ = new QWidget;
  column_->setAttribute(Qt::WA_TranslucentBackground);
  scroll_->setContent(column_);
  status_ = new BackupStatusCard(palette_, column_);
  status_->onBackUpNow = [this] { uncaught::launch(backUpNow()); };
  scheduleHeader_ =
      new PageSectionHeader(QStringLiteral("Automatic backups"), std::nullopt, nullptr, column_);
  schedule_ = new BackupScheduleCard(palette_, column_);
  schedule_->onChanged = [this] { status_->refresh(Repo::backupSettings(), storage_, Clock::now()); };
  organizeHeader_ =
      new PageSectionHeader(QStringLiteral("Google Drive folder"), std::nullopt, nullptr, column_);
  organize_ = new BackupOrganizeCard(palette_, column_);
  organize_->onOrganize = [this] { uncaught::launch(organize()); };
  // Follows an organizing run while the page is open; the direct call below sets the section's
  // first state.
  keep(Repo::organizeRemaining.listen([this](const std::optional<int>&) { refreshOrganize(); }));
  refreshOrganize();
  selectLayer_ = new EscapeLayer(this, 50, QStringLiteral("backup selection"), [this] { endSelecting(); });
  spinner_ = new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, column_);
  message_ = new SpanText({}, {14, 1.4, 400, palette_.muted, Qt::AlignCenter}, column_);
  retry_ = new ui::Button(ui::Button::Variant::Outlined, QStringLiteral("Try again"), QString(), column_);
  retry_->onPressed = [this] { reload(); };
  keep(Repo::backupProgress.listen([this](const std::optional<ProgressCount>& progress) {
    status_->setProgress(progress);
    requestLayout();
  }));
  // storage_ has no value yet, so the card starts without a total; load() refreshes it once the
  // total is known.
  status_->refresh(Repo::backupSettings(), storage_, Clock::now());
  const std::optional<MediaTidySummary> tidy = Repo::mediaTidy();
  status_->setTidy(tidy ? backup_ui::tidyLine(*tidy) : QString());
  // Must stay last: it runs rebuildList(), which uses column_, spinner_, message_ and retry_ and
  // so needs them created.
  reload();
}

// Goes back to having neither a list nor a failure and draws that at once, so old cards don't stay
// up during the load. Raising generation_ makes a load still under way stale: if load 1 is waiting
// when load 2 starts, the answer of load 1 is dropped.
void BackupsScreen::reload() {
  list_.reset();
  listFailed_ = false;
  rebuildList();
  uncaught::launch(load(++generation_));
}

QCoro::Task<> BackupsScreen::load(int generation) {
  QPointer<BackupsScreen> self(this);
  // Stays empty when listing throws, which is how a failure is told from a list with no backups in
  // it.
  std::optional<QList<BackupRecord>> list;
  try {
    list = co_await Repo::listBackups();
  } catch (...) {
  }
  // The screen may have been destroyed during the wait, so self is tested before generation_, a
  // member, is read.
  if (!self || generation != generation_) co_return;
  list_ = list;
  listFailed_ = !list;
  rebuildList();
  // Fetched after the list is drawn, so the cards don't wait for the total. The same check is
  // needed again after this second wait.
  const std::optional<std::pair<qint64, int>> storage = co_await Repo::backupStorageBytes();
  if (!self || generation != generation_) co_return;
  storage_ = storage;
  status_->refresh(Repo::backupSettings(), storage_, Clock::now());
  requestLayout();
}

// One backup kept on the device is enough to drop "on Google Drive": three on Drive and one here
// give "Backups". With no list yet, the Drive title is used.
QString BackupsScreen::listTitle() const {
  bool local = false;
  for (const BackupRecord& backup : list_.value_or(QList<BackupRecord>())) local = local || backup.onDevice();
  return local ? QStringLiteral("Backups") : QStringLiteral("Backups on Google Drive");
}

QString BackupsScreen::message() const { return message_->isHidden() ? QString() : message_->text(); }

// Replaces the whole header, because the tools take their names and enabled flags when
// constructed. The old one goes through deleteLater() since a click on one of its own buttons can
// lead here.
void BackupsScreen::rebuildHeader() {
  if (listHeader_) listHeader_->deleteLater();
  const bool any = list_ && !list_->isEmpty();
  QList<BackupListTools::Tool> tools;
  if (selecting_) {
    // Comparing sizes is enough because rebuildList() keeps selected_ within the listed ids: 4
    // selected of 4 listed means all of them, and the button then offers "Select none".
    const bool all = any && selected_.size() == list_->size();
    tools = {{all ? QStringLiteral("Select none") : QStringLiteral("Select all"), QStringLiteral("☑"),
              !busy_ && any},
             {QStringLiteral("Delete selected"), icons::text(icons::remove), !busy_ && !selected_.isEmpty()},
             {QStringLiteral("Done"), QStringLiteral("✓"), !busy_}};
  } else {
    if (any) tools.append({QStringLiteral("Select"), QStringLiteral("☐"), !busy_});
    tools.append({QStringLiteral("Refresh"), QStringLiteral("⟳"), !loading()});
  }
  tools_ = new BackupListTools(tools);
  tools_->onTool = [this](const QString& tool) { onTool(tool); };
  if (selecting_) {
    listHeader_ = new PageSectionHeader(QString::number(selected_.size()) + QStringLiteral(" selected"),
                                        std::nullopt, tools_, column_);
  } else {
    listHeader_ = new PageSectionHeader(
        listTitle(), list_ ? std::optional<int>(int(list_->size())) : std::nullopt, tools_, column_);
  }
  listHeader_->show();
  requestLayout();
}

// Tools are told apart by their tooltip, so these words must match those in rebuildHeader(); a
// changed tooltip would make its button do nothing.
void BackupsScreen::onTool(const QString& tool) {
  if (tool == u"Select") {
    startSelecting();
  } else if (tool == u"Refresh") {
    reload();
  } else if (tool == u"Select all" || tool == u"Select none") {
    selectAllOrNone();
  } else if (tool == u"Delete selected") {
    uncaught::launch(deleteSelected());
  } else if (tool == u"Done") {
    endSelecting();
  }
}

// Leaves selected_ as it is, because a long press puts its backup there just before calling this.
void BackupsScreen::startSelecting() {
  if (busy_ || selecting_) return;
  selecting_ = true;
  selectLayer_->setActive(true);
  rebuildList();
}

void BackupsScreen::toggle(const QString& fileId) {
  // remove() returns false when the id wasn't in the set, and then it is added; one call thus
  // flips the state. The cards are updated in place, without a rebuild.
  if (!selected_.remove(fileId)) selected_.insert(fileId);
  for (BackupCard* card : cards_) card->setSelecting(selecting_, selected_.contains(card->backup().fileId));
  rebuildHeader();
}

void BackupsScreen::endSelecting() {
  selecting_ = false;
  selected_.clear();
  selectLayer_->setActive(false);
  rebuildList();
}

void BackupsScreen::selectAllOrNone() {
  const QList<BackupRecord> listed = list_.value_or(QList<BackupRecord>());
  if (!listed.isEmpty() && selected_.size() == listed.size()) {
    selected_.clear();
  } else {
    for (const BackupRecord& backup : listed) selected_.insert(backup.fileId);
  }
  for (BackupCard* card : cards_) card->setSelecting(selecting_, selected_.contains(card->backup().fileId));
  rebuildHeader();
}

QCoro::Task<> BackupsScreen::deleteSelected() {
  // A copy taken before the question, so the ids deleted are the ones counted in the dialog.
  const QStringList ids = selected_.values();
  if (ids.isEmpty() || busy_) co_return;
  QPointer<BackupsScreen> self(this);
  const QString count = backup_ui::plural(ids.size(), QStringLiteral("backup"));
  const QString body = (ids.size() == 1 ? QStringLiteral("It is") : QStringLiteral("They are")) +
                       QStringLiteral(" deleted permanently. Your files are not affected.");
  const QStringList actions{QStringLiteral("Cancel"), QStringLiteral("Delete")};
  const QString title = QStringLiteral("Delete ") + count + u'?';
  const QVariant answer = co_await ui::showDialog(this, title, body, actions);
  // The answer is the index in actions: 0 is "Cancel" and 1 is "Delete". An empty answer converts
  // to 0 and so also cancels.
  if (!self || !isVisible() || answer.toInt() != 1) co_return;
  setBusy(true);
  int failed = 0;
  // Uses local values alone, so the remaining deletions go on even if the screen is closed
  // meanwhile. A failure is counted and doesn't stop the others: with 3 ids and one failing, two
  // are deleted and the toast speaks of 1 backup.
  for (const QString& id : ids) {
    try {
      auto deleting = Repo::deleteBackup(id);
      co_await std::move(deleting);
    } catch (...) {
      ++failed;
    }
  }
  if (!self) co_return;
  setBusy(false);
  endSelecting();
  reload();
  app_toast::show(this, failed ? QStringLiteral("Couldn't delete ") +
                                     backup_ui::plural(failed, QStringLiteral("backup")) +
                                     QStringLiteral(" — check the Drive connection and try again.")
                               : QStringLiteral("Deleted ") + count + u'.');
}

void BackupsScreen::rebuildList() {
  // deleteLater() rather than delete: a long press on a card reaches this through
  // startSelecting(), while that card's own callback is still running.
  for (BackupCard* card : cards_) card->deleteLater();
  cards_.clear();
  // Ids no longer listed leave the selection.
  QSet<QString> listed;
  for (const BackupRecord& backup : list_.value_or(QList<BackupRecord>())) listed.insert(backup.fileId);
  // With no list, as at the start of a reload, the listed set is empty and the selection is
  // cleared.
  selected_.intersect(listed);
  rebuildHeader();
  spinner_->setVisible(loading());
  retry_->setVisible(listFailed_);
  QString text;
  if (listFailed_) {
    text = QStringLiteral("Couldn't load backups\nCheck the connection to Google Drive and try again.");
  } else if (list_ && list_->isEmpty()) {
    text = QStringLiteral("No backups on Drive yet\nUse \"Back up now\" to create the first one.");
  }
  message_->setRuns({{text}});
  message_->setVisible(!text.isEmpty());
  // Read once, so that all cards are worded against the same moment.
  const QDateTime at = Clock::now();
  for (const BackupRecord& backup : list_.value_or(QList<BackupRecord>())) {
    // cards_ was cleared above, so cards_.isEmpty() is true for the first backup alone.
    auto* card = new BackupCard(palette_, backup, cards_.isEmpty(), at, column_);
    // The callbacks hold their own copy of the record, since list_ is replaced by a reload.
    card->onOpen = [this, backup] {
      if (selecting_) {
        toggle(backup.fileId);
      } else {
        uncaught::launch(open(backup));
      }
    };
    card->onLongPress = [this, backup] {
      if (busy_ || selecting_) return;
      selected_.insert(backup.fileId);
      startSelecting();
    };
    card->setSelecting(selecting_, selected_.contains(backup.fileId));
    card->onRestore = [this, backup] { uncaught::launch(restoreAll(backup)); };
    card->onDelete = [this, backup] { uncaught::launch(remove(backup)); };
    // Cards made during an action must start out busy, as setBusy() reached just the cards of that
    // time.
    card->setBusy(busy_);
    card->show();
    cards_.append(card);
  }
  requestLayout();
}

void BackupsScreen::refreshOrganize() {
  const std::optional<int> layout = Repo::driveLayout();
  const std::optional<int> remaining = Repo::organizeRemaining.value();
  const bool shown = BackupOrganizeCard::shown(layout, remaining);
  organizeHeader_->setVisible(shown);
  organize_->setVisible(shown);
  if (shown) organize_->refresh(layout, remaining);
  requestLayout();
}

QCoro::Task<> BackupsScreen::organize() {
  if (busy_) co_return;
  QPointer<BackupsScreen> self(this);
  // Busy from before the question until the organizing call returns, so no second action starts
  // under the dialog.
  setBusy(true);
  auto asking = backup_ui::confirmOrganizeDrive(this, false);
  co_await std::move(asking);
  if (!self) co_return;
  setBusy(false);
  refreshOrganize();
}

void BackupsScreen::setBusy(bool busy) {
  // Set first, because rebuildHeader() below reads it for the enabled flags of the tools.
  busy_ = busy;
  busyMark_->setVisible(busy);
  organize_->setBusy(busy);
  status_->setBusy(busy);
  schedule_->setBusy(busy);
  for (BackupCard* card : cards_) card->setBusy(busy);
  rebuildHeader();
}

QCoro::Task<> BackupsScreen::backUpNow() {
  if (busy_) co_return;
  QPointer<BackupsScreen> self(this);
  setBusy(true);
  const QString slug = QStringLiteral("manual");
  const bool made = co_await Repo::backupNow(slug);
  if (!self) co_return;
  setBusy(false);
  QString toast = QStringLiteral("Backup saved to Google Drive.");
  if (!made) {
    toast = QStringLiteral("Backup failed — check the Drive connection and try again.");
  } else if (Repo::lastBackupOnDevice()) {
    // The backup was made but is on the device; driveFull decides which reason is given.
    toast = Repo::driveFull.value()
                ? QStringLiteral(
                      "Google Drive is full — the backup is saved on this device and moves to Drive "
                      "once there is space.")
                : QStringLiteral(
                      "Backup saved on this device — it moves to Google Drive once the app can reach it.");
  }
  app_toast::show(this, toast);
  status_->refresh(Repo::backupSettings(), storage_, Clock::now());
  // A failed run leaves the list as it is; a successful one brings in the new backup and a new
  // storage total.
  if (made) reload();
}

// Takes the record by value: the coroutine keeps it across its waits, whatever happens to the card
// or the list.
QCoro::Task<> BackupsScreen::restoreAll(BackupRecord backup) {
  if (busy_) co_return;
  QPointer<BackupsScreen> self(this);
  const QString body =
      QStringLiteral("The backup from ") + backup_ui::fmtAt(timeOf(backup)) +
      QStringLiteral(
          " is merged into your current files: anything missing comes back, and files you edited "
          "since keep their newer content. Nothing is deleted. Live-shared files are left "
          "untouched.");
  const QStringList actions{QStringLiteral("Cancel"), QStringLiteral("Restore")};
  const QString title = QStringLiteral("Restore this backup?");
  const QVariant answer = co_await ui::showDialog(this, title, body, actions);
  if (!self || answer.toInt() != 1) co_return;
  setBusy(true);
  const std::optional<BackupRestoreResult> result = co_await Repo::restoreBackup(backup.fileId);
  if (!self) co_return;
  setBusy(false);
  app_toast::show(this, backup_ui::restoreOutcome(result));
}

QCoro::Task<> BackupsScreen::open(BackupRecord backup) {
  if (busy_) co_return;
  ui::Navigator* navigator = ui::Navigator::maybeOf(this);
  if (!navigator) co_return;
  const AppThemeKey key = key_;
  // A negative size is passed on as 0.
  const BackupShown shown{backup.fileId, timeOf(backup), backup.slug, std::max<qint64>(0, backup.size)};
  // Captures the key and the record's data, not this, so building the page doesn't depend on this
  // screen.
  std::function<QWidget*()> page = [key, shown]() -> QWidget* {
    return new BackupContentsScreen(key, shown);
  };
  auto route = backdrop::backdropPageRoute(page);
  co_await navigator->push(std::move(route));
}

QCoro::Task<> BackupsScreen::remove(BackupRecord backup) {
  if (busy_) co_return;
  QPointer<BackupsScreen> self(this);
  const QString body = QStringLiteral("The backup from ") + backup_ui::fmtAt(timeOf(backup)) +
                       QStringLiteral(" is deleted from ") +
                       (backup.onDevice() ? QStringLiteral("this device") : QStringLiteral("Drive")) +
                       QStringLiteral(" permanently. Your files are not affected.");
  const QStringList actions{QStringLiteral("Cancel"), QStringLiteral("Delete")};
  const QString title = QStringLiteral("Delete this backup?");
  const QVariant answer = co_await ui::showDialog(this, title, body, actions);
  if (!self || answer.toInt() != 1) co_return;
  try {
    co_await Repo::deleteBackup(backup.fileId);
  } catch (...) {
    co_return;
  }
  // Reading the list again also brings the count, the title and the storage total up to date.
  if (self) self->reload();
}

void BackupsScreen::layoutChildren() {
  const int w = width();
  background_->setGeometry(rect());
  header_->setGeometry(0, 0, w, PageHeaderBar::kHeight + 12);
  const int top = PageHeaderBar::kHeight + 12;
  scroll_->setGeometry(0, top, w, std::max(0, height() - top));
  const QMarginsF pad = page_card::pageListPadding(w);
  const int x = int(pad.left());
  const int inner = std::max(1, w - int(pad.left() + pad.right()));
  int y = int(pad.top());
  // Stacks a child and moves y on: 120 px high at y = 20 puts the next at 20 + 120 + 12 = 152. A
  // hidden child takes neither height nor gap. isHidden() tells whether the child itself was
  // hidden, so this also works before the page is on screen.
  const auto place = [&](QWidget* child, int height) {
    if (child->isHidden()) return;
    child->setGeometry(x, y, inner, height);
    y += height + kBackupsGap;
  };
  place(status_, status_->heightForWidth(inner));
  place(scheduleHeader_, scheduleHeader_->sizeHint().height());
  place(schedule_, schedule_->heightForWidth(inner));
  place(organizeHeader_, organizeHeader_->sizeHint().height());
  place(organize_, organize_->heightForWidth(inner));
  if (listHeader_) place(listHeader_, listHeader_->sizeHint().height());
  if (!spinner_->isHidden()) {
    // Centred by taking off half its 32 px: with x = 16 and inner = 400 it starts at 16 + 200 - 16
    // = 200.
    spinner_->setGeometry(x + inner / 2 - 16, y, 32, 32);
    y += 32 + kBackupsGap;
  }
  place(message_, message_->heightForWidth(inner));
  if (!retry_->isHidden()) {
    const QSize size = retry_->sizeHint();
    retry_->setGeometry(x + (inner - size.width()) / 2, y, size.width(), size.height());
    y += size.height() + kBackupsGap;
  }
  for (BackupCard* card : cards_) place(card, card->heightForWidth(inner));
  // The column's height follows from what was placed, and includes the gap after the last item as
  // well as the bottom padding.
  column_->resize(w, y + int(pad.bottom()));
}
