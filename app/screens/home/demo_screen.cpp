/*
 * Shows a page of sample tiles in one of two ways: the published tiles backed by temporary
 * documents, or, for the publisher, a live folder that can be edited and published. The
 * constructor shows cached tiles at once, then load() settles which way applies and replaces them.
 * Changes to tiles_, loading_ or the search lead to showTiles(), which rebuilds the tile widgets
 * and asks for layout and paint. The header is rebuilt in the same manner from publisher_,
 * folderMode_ and publishing_. The screen can close during an await, so its coroutines check a
 * QPointer before they touch it again.
 */
#include "screens/home/demo_screen.h"

#include <QtGui/QClipboard>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QLineEdit>
#include <algorithm>
#include <cmath>

#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "kit/page_header_bar.h"
#include "kit/scroll_behavior.h"
#include "platform/storage_io.h"
#include "repo/demo.h"
#include "repo/repo_demo.h"
#include "repo/repo_docs.h"
#include "screens/home/create_sheet.h"
#include "screens/home/home_app_bar.h"
#include "screens/home/tile_dialogs.h"
#include "screens/panes/open_doc.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/popups.h"
#include "ui/scroll_view.h"
#include "ui/theme.h"

#ifndef QEN_DEMO_PUBLISHER
#define QEN_DEMO_PUBLISHER ""
#endif

namespace {

// One factory shared by all demo screens, made on first use. While it is empty, showTiles falls
// back to DemoTileCard.
DemoScreen::TileFactory& tileFactory() {
  static DemoScreen::TileFactory factory;
  return factory;
}

// The space between tiles and also along the grid's edges, in pixels.
constexpr int kGap = 10;

// The tiles in rows: as many columns as fit tiles no wider than the home's tile size.
class DemoGrid : public QWidget {
 public:
  explicit DemoGrid(QWidget* parent) : QWidget(parent) {}
  // Filled by showTiles; a tile's index alone decides its row and column.
  QList<QWidget*> tiles;
  double maxExtent = 339;
  bool hasHeightForWidth() const override { return true; }
  // Rounds up, so tiles shrink below maxExtent rather than exceed it: at width 800, 790 / 349 =
  // 2.26 gives 3 columns. The minimum of 1 protects the divisions in side and place when the grid
  // has no width yet.
  int columns(int width) const { return std::max(1, int(std::ceil((width - kGap) / (maxExtent + kGap)))); }
  // One gap belongs to each column and one more closes the row: (800 - 10 - 30) / 3 = 253.3 px for
  // three columns.
  double side(int width) const {
    const int n = columns(width);
    return (width - kGap - n * kGap) / double(n);
  }
  int heightForWidth(int width) const override {
    if (tiles.isEmpty()) return 0;
    // Integer division rounded up: 4 tiles in 3 columns give (4 + 2) / 3 = 2 rows, and a height of
    // 10 + 2 * 263.3, cut to 536.
    const int rows = int((tiles.size() + columns(width) - 1) / columns(width));
    return int(kGap + rows * (side(width) + kGap));
  }
  // Works out each position from the fractional side and cuts it to whole pixels only at the end,
  // so rounding does not add up along a row.
  void place() {
    const int n = columns(width());
    const double s = side(width());
    for (int i = 0; i < tiles.size(); ++i) {
      const int row = i / n, col = i % n;
      tiles[i]->setGeometry(int(kGap + col * (s + kGap)), int(kGap + row * (s + kGap)), int(s), int(s));
    }
  }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }
};

const QString kSetupTitle = QStringLiteral("Set up the demo");
const QString kSetupText = QStringLiteral(
    "Pick a folder of tiles to use as the demo, or create a new one. Editing that folder and publishing "
    "updates what every user sees.");

// The publisher's card outside folder mode: a heading, a line and its two buttons.
class DemoSetupCard : public ui::View {
 public:
  explicit DemoSetupCard(QWidget* parent) : View(parent) {
    create = new ui::Button(ui::Button::Variant::Filled, QStringLiteral("Create demo folder"), {}, this);
    create->setObjectName(QStringLiteral("createDemoFolder"));
    choose =
        new ui::Button(ui::Button::Variant::Outlined, QStringLiteral("Choose existing folder"), {}, this);
    choose->setObjectName(QStringLiteral("chooseDemoFolder"));
  }
  // Public so that DemoScreen can attach the actions; the card itself does nothing when they are
  // pressed.
  ui::Button* create;
  ui::Button* choose;
  // The 1000 is just a generous height for measuring; the result is the wrapped height at the
  // card's width less 16 px on each side.
  int textHeight(int width) const {
    return QFontMetrics(ui::Theme::of(this).text.bodySmall.font())
        .boundingRect(QRect(0, 0, width - 32, 1000), Qt::TextWordWrap, kSetupText)
        .height();
  }
  // Padding, heading, gap, text, gap, buttons, padding. The first three make the 44 at which
  // paintEvent starts the text, so the numbers have to change together.
  int heightFor(int width) const { return 16 + 22 + 6 + textHeight(width) + 12 + 40 + 16; }

 protected:
  void layoutChildren() override {
    const QSize c = create->sizeHint(), o = choose->sizeHint();
    // The buttons hang from the bottom edge, so they stay clear of the text only if the card has
    // the height given by heightFor.
    const int y = height() - 16 - 40;
    create->setGeometry(16, y, c.width(), 40);
    choose->setGeometry(16 + c.width() + 8, y, o.width(), 40);
  }
  void paintEvent(QPaintEvent*) override {
    const ui::Theme& theme = ui::Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::atOpacity(theme.colors.primary, 0.10));
    p.drawRoundedRect(QRectF(rect()), 14, 14);
    QFont bold = theme.text.titleMedium.font();
    bold.setWeight(QFont::Bold);
    p.setFont(bold);
    p.setPen(theme.colors.onSurface);
    p.drawText(QRectF(16, 16, width() - 32, 22), Qt::AlignLeft | Qt::AlignVCenter, kSetupTitle);
    p.setFont(theme.text.bodySmall.font());
    p.setPen(theme.colors.onSurfaceVariant);
    p.drawText(QRect(16, 44, width() - 32, textHeight(width())), Qt::AlignLeft | Qt::TextWordWrap,
               kSetupText);
  }
};

// The new demo file's id for the deploy: selectable, copied by "Copy id".
class DemoFileIdCard : public ui::PopupCard {
 public:
  explicit DemoFileIdCard(const QString& fileId) : fileId_(fileId) {
    setObjectName(QStringLiteral("demoFileId"));
    line_ = new QLineEdit(QStringLiteral("-DQEN_DEMO_FILE_ID=") + fileId, this);
    // Read-only still allows selecting and copying the line by hand.
    line_->setReadOnly(true);
    line_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    copy_ = new ui::Button(ui::Button::Variant::Text, QStringLiteral("Copy id"), {}, this);
    copy_->setObjectName(QStringLiteral("copyDemoFileId"));
    // Copies the bare id, not the whole build line shown in the field.
    copy_->onPressed = [this] { QGuiApplication::clipboard()->setText(fileId_); };
    done_ = new ui::Button(ui::Button::Variant::Filled, QStringLiteral("Done"), {}, this);
    done_->setObjectName(QStringLiteral("demoFileIdDone"));
    done_->onPressed = [this] { close(); };
  }
  static QString text() {
    return QStringLiteral(
        "Other users' apps find the demo by this Drive file id. If it isn't already baked into the build, "
        "add it to the deploy:");
  }
  QString buildLine() const { return line_->text(); }
  QSize sizeHint() const override { return {420, 24 + 30 + textHeight() + 8 + 36 + 16 + 40 + 16}; }

 protected:
  // Measured for the 420 px width that sizeHint asks for, with 24 px on each side. A different
  // card width would wrap the text differently.
  int textHeight() const {
    return QFontMetrics(ui::Theme::of(this).text.bodyMedium.font())
        .boundingRect(QRect(0, 0, 420 - 48, 1000), Qt::TextWordWrap, text())
        .height();
  }
  void layoutChildren() override {
    // The same sum as in sizeHint: the text starts at 54, and the field follows 8 px below its
    // end.
    line_->setGeometry(24, 24 + 30 + textHeight() + 8, width() - 48, 36);
    const QSize d = done_->sizeHint(), c = copy_->sizeHint();
    done_->setGeometry(width() - 16 - d.width(), height() - 16 - 40, d.width(), 40);
    copy_->setGeometry(done_->x() - 8 - c.width(), height() - 16 - 40, c.width(), 40);
  }
  void paintEvent(QPaintEvent* event) override {
    PopupCard::paintEvent(event);
    const ui::Theme& theme = ui::Theme::of(this);
    QPainter p(this);
    p.setPen(theme.colors.onSurface);
    p.setFont(theme.text.titleLarge.font());
    p.drawText(QRectF(24, 20, width() - 48, 30), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Demo file id"));
    p.setFont(theme.text.bodyMedium.font());
    p.setPen(theme.colors.onSurfaceVariant);
    p.drawText(QRect(24, 54, width() - 48, textHeight()), Qt::AlignLeft | Qt::TextWordWrap, text());
  }

 private:
  QString fileId_;
  QLineEdit* line_;
  ui::Button* copy_;
  ui::Button* done_;
};

// Nothing becomes readable by anyone before the publisher has seen how much will.
QCoro::Task<bool> confirmPublish(QPointer<QWidget> context, QStringList names) {
  // A screen that has gone cannot ask, and that counts as a refusal.
  if (!context) co_return false;
  // Three names mean two media files. With one name the count is 0 and the sentence leaves media
  // out.
  const qsizetype media = names.size() - 1;  // besides the demo file itself
  QString text = QStringLiteral("Everyone who opens the demo will be able to read this folder's documents");
  if (media > 0)
    text +=
        QStringLiteral(" and %1 media file%2").arg(media).arg(media == 1 ? QString() : QStringLiteral("s"));
  text += u'.';
  const QStringList actions{QStringLiteral("Cancel"), QStringLiteral("Publish")};
  const ui::RouteFuture asked =
      ui::showDialog(context, QStringLiteral("Publish to all users?"), text, actions);
  const QVariant answer = co_await asked;
  // The answer is an index into actions, so 1 is "Publish". Cancel and an invalid answer both give
  // false; reordering the actions would turn this around.
  co_return answer.isValid() && answer.toInt() == 1;
}

// A free function because its parameters are copied into the coroutine and last while the menu is
// open. The captures of a lambda coroutine would go with the lambda when the click handler
// returns.
QCoro::Task<> pickFolderFromMenu(QPointer<DemoScreen> screen, ui::RouteFuture chosen) {
  const QVariant answer = co_await chosen;
  // Index 0 is the menu's single entry.
  if (screen && answer.isValid() && answer.toInt() == 0) co_await screen->pickExistingFolder();
}

}  // namespace

DemoTileCard::DemoTileCard(DocPreview preview, QWidget* parent)
    : Pressable(parent), preview_(std::move(preview)) {
  setCursor(Qt::PointingHandCursor);
}

void DemoTileCard::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = theme.colors.surface;
  // The tile's colour is used only if one is set and QColor can read it; otherwise the theme's
  // surface is kept.
  if (QColor tile(preview_.color); !preview_.color.isEmpty() && tile.isValid()) fill = tile;
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
  if (stateLayer() > 0) {
    p.setBrush(ui::atOpacity(theme.colors.onSurface, 0.06 * stateLayer()));
    p.drawRoundedRect(QRectF(rect()), 18, 18);
  }
  // Text and icon colours are chosen from the actual fill, since a tile's own colour may be light
  // or dark under either theme.
  const QColor ink = AppTheme::onTileSurface(fill);
  icons::paint(p, icons::ofKind(preview_.summary.kind), QRectF(14, 14, 20, 20), ink);
  QFont title = theme.text.titleMedium.fontAt(15, QFont::DemiBold);
  p.setFont(title);
  p.setPen(ink);
  const QString name = preview_.summary.title.isEmpty() ? doc_kinds::kUntitled : preview_.summary.title;
  p.drawText(QRectF(42, 12, width() - 56, 24), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(title).elidedText(name, Qt::ElideRight, width() - 56));
  QString body;
  // Note, tasks, cards and children are joined in this order, whichever of them the preview holds.
  // The sketch text is used only if they leave the body empty.
  if (preview_.note) body = *preview_.note;
  for (const TaskLine& line : preview_.tasks)
    body += (line.done ? QStringLiteral("☑ ") : QStringLiteral("☐ ")) + line.text + u'\n';
  for (const QString& card : preview_.cards) body += card + u'\n';
  for (const QString& child : preview_.children) body += child + u'\n';
  if (body.isEmpty()) body = preview_.sketchText;
  QFont small = theme.text.bodySmall.font();
  p.setFont(small);
  p.setPen(ui::atOpacity(ink, 0.75));
  // At most 400 characters are laid out, which bounds the work for a long note; what passes the
  // rectangle's bottom is clipped.
  p.drawText(QRectF(14, 44, width() - 28, height() - 56), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
             body.left(400));
}

// Affects tiles built from now on; those already on screen stay until the next showTiles.
void DemoScreen::setTileFactory(TileFactory factory) { tileFactory() = std::move(factory); }

// Returns a reference to the one stored address, so it can also be replaced at run time. An open
// screen keeps the answer it read in its constructor.
QString& DemoScreen::publisher() {
  static QString address = QStringLiteral(QEN_DEMO_PUBLISHER);
  return address;
}

// Needs an address to compare with, a connected Drive and a stored account. The addresses must
// match exactly, upper and lower case included.
bool DemoScreen::isPublisher() {
  const QString who = publisher();
  if (who.isEmpty() || !Repo::driveConnected()) return false;
  const std::optional<DriveAccount> account = storage_io::loadDriveAccount();
  return account && account->email == who;
}

// The order counts: publisher_ is read by buildHeader, and scroll, spinner and grid must exist
// before showTiles uses them. load() starts last because it may run up to its first suspension at
// once.
DemoScreen::DemoScreen(AppThemeKey key, QWidget* parent) : View(parent), key_(key) {
  demo::markDemoSeen();
  publisher_ = isPublisher();
  // Lets the page open with the last known tiles while load() is still working; without a cache it
  // starts empty and shows the spinner.
  tiles_ = demo::cachedDemoTiles().value_or(QList<DocPreview>());
  buildHeader();
  if (publisher_) {
    auto* card = new DemoSetupCard(this);
    card->create->onPressed = [this] { uncaught::launch(createFolder()); };
    card->choose->onPressed = [this] { uncaught::launch(pickExistingFolder()); };
    setupCard_ = card;
  }
  scroll_ = new ui::ScrollView(ui::ScrollAxis::Vertical, this);
  scroll_->setPhysics(DocPagePhysics::topLevel());
  spinner_ = new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, this);
  grid_ = new DemoGrid(nullptr);
  static_cast<DemoGrid*>(grid_)->maxExtent = storage_io::loadTileExtent();
  scroll_->setContent(grid_);
  searchListener_ = search_.listen([this] { showTiles(); });
  showTiles();
  uncaught::launch(load());
}

// Has to be called after a change to publisher_, folderMode_ or publishing_, as the actions are
// chosen from them here. A publisher outside folder mode gets no actions: the setup card has the
// buttons instead.
void DemoScreen::buildHeader() {
  std::vector<QWidget*> actions;
  if (!publisher_) {
    auto* button = new ui::Button(ui::Button::Variant::Icon, {}, QStringLiteral("ⓘ"));
    button->setToolTip(QStringLiteral("About the demo"));
    button->setObjectName(QStringLiteral("aboutDemo"));
    button->onPressed = [this] { uncaught::launch(showIntro()); };
    actions.push_back(button);
  } else if (folderMode_) {
    auto* add = new ui::Button(ui::Button::Variant::Icon, {}, QStringLiteral("＋"));
    add->setToolTip(QStringLiteral("Add a sample tile"));
    add->setObjectName(QStringLiteral("addDemoTile"));
    add->onPressed = [this] { uncaught::launch(addTile()); };
    actions.push_back(add);
    if (publishing_) {
      auto* running = new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular);
      running->setObjectName(QStringLiteral("demoPublishing"));
      running->setFixedSize(20, 20);
      actions.push_back(running);
    } else {
      auto* publish = new ui::Button(ui::Button::Variant::Icon, {}, QStringLiteral("☁"));
      publish->setToolTip(QStringLiteral("Publish to all users"));
      publish->setObjectName(QStringLiteral("publishDemo"));
      publish->onPressed = [this] { uncaught::launch(this->publish()); };
      actions.push_back(publish);
    }
    auto* menu = new ui::Button(ui::Button::Variant::Icon, {}, QStringLiteral("⋮"));
    menu->setObjectName(QStringLiteral("demoMenu"));
    menu->onPressed = [this, menu] {
      const ui::RouteFuture chosen = ui::showMenu(menu, {QStringLiteral("Use a different folder")});
      uncaught::launch(pickFolderFromMenu(QPointer<DemoScreen>(this), chosen));
    };
    actions.push_back(menu);
  }
  if (header_) {
    header_->hide();
    // Deleted later because a button of this header may be the one being pressed: publish() comes
    // here from its own click.
    header_->deleteLater();
  }
  // The search object belongs to the screen, so it outlives a replaced header.
  header_ = new PageHeaderBar(QStringLiteral("Demo"), actions, &search_, key_, this);
  // A child added to a parent that is already visible stays hidden until shown.
  header_->show();
  requestLayout();
}

void DemoScreen::enterFolderMode(const QString& folderId) {
  folderId_ = folderId;
  // The folder may change again while in folder mode; the header looks the same then and is
  // rebuilt only on the first entry.
  const bool changed = !folderMode_;
  folderMode_ = true;
  if (setupCard_) setupCard_->hide();
  if (changed) buildHeader();
}

QCoro::Task<> DemoScreen::loadFolder() {
  if (!folderId_) co_return;
  QPointer<DemoScreen> self(this);
  QList<DocPreview> tiles = co_await Repo::folderPreviews(*folderId_);
  if (!self) co_return;
  // Stable, so tiles with an equal order value keep the sequence in which the repository returned
  // them.
  std::stable_sort(tiles.begin(), tiles.end(),
                   [](const DocPreview& a, const DocPreview& b) { return a.order < b.order; });
  tiles_ = tiles;
  showTiles();
}

// Choose a kind, create the document in the demo folder, open it, then reload the folder so that
// the new tile appears. Each step is dropped if the screen has closed meanwhile.
QCoro::Task<> DemoScreen::addTile() {
  QPointer<DemoScreen> self(this);
  // No folder among the kinds: samples are added as documents only.
  const QStringList kinds{doc_kinds::kNote, doc_kinds::kTaskList, doc_kinds::kSketchpad,
                          doc_kinds::kFlashcards};
  auto choosing = create_sheet::showCreateTileSheet(this, kinds);
  const std::optional<QString> kind = co_await std::move(choosing);
  if (!kind || !self || !self->folderId_) co_return;
  const QString id = co_await Repo::createDocInFolder(*kind, *self->folderId_);
  if (!self) co_return;
  OpenDocOptions options;
  options.justCreated = true;
  const DocSummary summary{id, *kind, QString()};
  auto opening = open_doc::openDoc(self, summary, self->key_, options);
  co_await std::move(opening);
  if (self) co_await self->loadFolder();
}

QCoro::Task<> DemoScreen::pickExistingFolder() {
  QPointer<DemoScreen> self(this);
  auto picking = doc_tile::pickFolder(this);
  const std::optional<QString> folder = co_await std::move(picking);
  // Home is no demo folder.
  if (!self || !folder || folder->isEmpty()) co_return;
  // Stored so that load() enters folder mode with this folder the next time the screen opens.
  demo::saveDemoFolderId(*folder);
  self->enterFolderMode(*folder);
  co_await self->loadFolder();
}

QCoro::Task<> DemoScreen::createFolder() {
  QPointer<DemoScreen> self(this);
  auto asking = doc_tile::promptText(this, QStringLiteral("Demo"), QStringLiteral("Folder name"),
                                     QStringLiteral("New demo folder"));
  const std::optional<QString> name = co_await std::move(asking);
  if (!self || !name || name->trimmed().isEmpty()) co_return;
  const QString folder = co_await Repo::createFolder(name->trimmed());
  // Saved before the check on the screen: the folder exists by now and is remembered even if the
  // screen was closed while it was being made.
  demo::saveDemoFolderId(folder);
  if (!self) co_return;
  self->enterFolderMode(folder);
  // The new folder has nothing in it, so the tiles are cleared without a round trip through
  // loadFolder.
  self->tiles_.clear();
  self->showTiles();
}

// For 1 shared and 2 skipped: "1 media file shared (2 missing on this device)". Without skipped
// files the bracket is left out, and 0 takes the plural.
QString DemoScreen::publishedText(int shared, int skipped) {
  QString text = QStringLiteral("Demo published to all users — ") + QString::number(shared) +
                 QStringLiteral(" media file") + (shared == 1 ? QString() : QStringLiteral("s")) +
                 QStringLiteral(" shared");
  if (skipped != 0)
    text += QStringLiteral(" (") + QString::number(skipped) + QStringLiteral(" missing on this device)");
  return text;
}

QCoro::Task<> DemoScreen::publish() {
  // publishing_ keeps a second run from starting while one is under way.
  if (!folderId_ || publishing_) co_return;
  QPointer<DemoScreen> self(this);
  publishing_ = true;
  buildHeader();
  // Copied because the header's menu stays usable during publishing and can switch folderId_ to
  // another folder.
  const QString folder = *folderId_;
  // Called back with the names about to be shared. It holds the guarded pointer, so if the screen
  // has closed, confirmPublish gets null and answers no.
  const Repo::ConfirmPublish confirm = [self](QStringList names) {
    return confirmPublish(self.data(), std::move(names));
  };
  std::optional<DemoPublication> published;
  std::optional<QString> failure;
  try {
    auto publishing = Repo::publishDemoFromFolder(folder, confirm);
    published = co_await std::move(publishing);
  } catch (...) {
    failure = uncaught::errorText(std::current_exception());
  }
  if (!self) co_return;
  // Reset before the outcome is looked at, so that success, failure and an empty result all bring
  // the publish button back.
  self->publishing_ = false;
  self->buildHeader();
  if (failure) {
    home_toast::show(self, QStringLiteral("Publish failed: ") + *failure);
    co_return;
  }
  // Neither a failure nor a publication: the run ends without a toast.
  if (!published) co_return;
  home_toast::show(self, publishedText(published->mediaShared, published->mediaSkipped));
  // The id card appears only if the published file differs from the one this build already knows.
  if (published->fileId != demo::builtInFileId()) {
    const ui::RouteFuture closed =
        ui::openModalCard(self, new DemoFileIdCard(published->fileId), true, ui::CardPlacement::Centred);
    co_await closed;
  }
}

DemoScreen::~DemoScreen() {
  search_.dispose();
  // The cleanup receives the ids by value and nothing of the screen, so it can go on after the
  // screen is destroyed.
  uncaught::launch(Repo::disposeDemoDocs(demo::takeDemoMediaIds()));
}

// A publisher with a usable demo folder ends in folder mode. Everyone else, including a publisher
// without one, gets the published tiles and temporary documents made from them.
QCoro::Task<> DemoScreen::load() {
  QPointer<DemoScreen> self(this);
  if (publisher_) {
    if (const std::optional<QString> folder = demo::loadDemoFolderId()) {
      const std::optional<DocIdentity> identity = Repo::docIdentity(*folder);
      const bool trashed = co_await Repo::isTrashed(*folder);
      if (!self) co_return;
      // A stored folder counts only if it still exists, is a folder and is not in the trash.
      // Otherwise the published tiles are shown and the setup card stays visible.
      if (identity && identity->kind == doc_kinds::kFolder && !trashed) {
        enterFolderMode(*folder);
        co_await loadFolder();
        if (!self) co_return;
        loading_ = false;
        showTiles();
        co_return;
      }
    }
  }
  const std::optional<QList<DocPreview>> fetched = co_await demo::fetchPublishedDemoTiles();
  if (!self) co_return;
  // If nothing was fetched, the cached tiles from the constructor remain.
  if (fetched) {
    tiles_ = *fetched;
    showTiles();
  }
  // Counts the documents made from the cached JSON and then from the previews. A single one is
  // enough to make the sandbox ready, which changes the texts on the page.
  int count = 0;
  if (const std::optional<QString> json = demo::cachedDemoJson()) {
    demo::registerDemoMedia(demo::demoMediaFromJson(*json));
    count += co_await Repo::materializeDemoDocs(demo::demoDocsFromJson(*json));
  }
  if (!self) co_return;
  count += co_await Repo::materializeDemoFromPreviews(tiles_);
  if (!self) co_return;
  sandboxReady_ = count > 0;
  loading_ = false;
  showTiles();
  if (!publisher_ && !introShown_) {
    // Set before the dialog is awaited, so the introduction opens by itself at most once per
    // screen. The header's button can still show it again.
    introShown_ = true;
    co_await showIntro();
  }
}

// Matches against the stored title, so an untitled tile is tested with its empty title and not
// with the name painted on it.
QList<DocPreview> DemoScreen::shownTiles() const {
  QList<DocPreview> shown;
  for (const DocPreview& tile : tiles_)
    if (search_.matches(tile.summary.title)) shown.append(tile);
  return shown;
}

QString DemoScreen::leadText() const {
  if (folderMode_)
    return QStringLiteral(
        "These are your live demo tiles. Edit them, add more, then Publish to update every user. Reminders "
        "here never fire.");
  if (sandboxReady_)
    return QStringLiteral(
        "Sample tiles showing what Marrowleaf can do — open them, browse and play freely. Nothing you do "
        "here is "
        "saved; your own tiles live on the home screen.");
  return QStringLiteral(
      "Sample tiles showing what Marrowleaf can do — a preview only. Your own tiles live on the home "
      "screen.");
}

QString DemoScreen::emptyText() const {
  if (tiles_.isEmpty() && folderMode_) return QStringLiteral("No tiles yet — click ＋ to add a sample.");
  // While loading, the spinner takes the place of a message. "No matches." needs tiles that the
  // search has all filtered out.
  if (tiles_.isEmpty()) return loading_ ? QString() : QStringLiteral("Nothing to show yet.");
  return shownTiles().isEmpty() ? QStringLiteral("No matches.") : QString();
}

QString DemoScreen::introText(bool sandboxReady) {
  QString text = QStringLiteral(
      "These sample tiles show what Marrowleaf can do:\n\n"
      "Notes — Rich notes with inline voice recordings.\n"
      "Task lists — Checklists with reminders and recurrence.\n"
      "Sketchpads — Draw with a stylus or finger; mark up PDFs.\n"
      "Flashcards — Study decks with spaced-repetition review.\n"
      "Folders & sync — Group tiles; everything syncs to your Google Drive.\n\n");
  text +=
      sandboxReady
          ? QStringLiteral(
                "Go ahead — open any tile, edit it, sketch and play freely. Because these are demo files, "
                "nothing you change here is saved: it all resets when you leave. To make tiles of your "
                "own, head to the home screen.")
          : QStringLiteral(
                "Browse the tiles to get a feel for the app. To create and save your own, head to the "
                "home screen.");
  return text;
}

QCoro::Task<> DemoScreen::showIntro() {
  // Read when the dialog opens, so the button and the text agree on whether the tiles can be
  // opened.
  const QStringList actions{sandboxReady_ ? QStringLiteral("Explore") : QStringLiteral("Got it")};
  const ui::RouteFuture shown =
      ui::showDialog(this, QStringLiteral("Welcome to the demo 👋"), introText(sandboxReady_), actions);
  co_await shown;
}

// The preview is taken by value: it stays in the coroutine even if showTiles replaces the tile
// that was pressed.
QCoro::Task<> DemoScreen::openTile(DocPreview preview) {
  if (folderMode_) {
    QPointer<DemoScreen> self(this);
    auto opening = open_doc::openDoc(this, preview.summary, key_);
    co_await std::move(opening);
    // In folder mode the documents are live, so the tiles are read again after editing. Sandbox
    // tiles below are not reloaded.
    if (self) co_await self->loadFolder();
    co_return;
  }
  // Only a sandbox document opens; a tile without one does nothing.
  if (!Repo::isDemoDoc(preview.summary.id)) co_return;
  co_await open_doc::openDoc(this, preview.summary, key_);
}

// Replaces all tile widgets instead of updating them, on each new list and each change of the
// search.
void DemoScreen::showTiles() {
  auto* grid = static_cast<DemoGrid*>(grid_);
  for (QWidget* tile : grid->tiles) {
    tile->hide();
    // Detached at once so that the grid no longer holds the old tile, but deleted later, since the
    // tile may still be handling an event.
    tile->setParent(nullptr);
    tile->deleteLater();
  }
  grid->tiles.clear();
  tileViews_.clear();
  for (const DocPreview& preview : shownTiles()) {
    // Holds its own copy of the preview, so a later change to tiles_ does not affect a tile
    // already shown.
    auto onTap = [this, preview] { uncaught::launch(openTile(preview)); };
    QWidget* tile = nullptr;
    if (tileFactory()) {
      tile = tileFactory()(preview, key_, onTap);
    } else {
      auto* card = new DemoTileCard(preview);
      card->onPressed = onTap;
      tile = card;
    }
    tile->setParent(grid_);
    tile->show();
    grid->tiles.append(tile);
    tileViews_.append(tile);
  }
  // With cached tiles to look at, loading goes on without a spinner.
  spinner_->setVisible(loading_ && tiles_.isEmpty());
  requestLayout();
  update();
}

void DemoScreen::layoutChildren() {
  spinner_->setGeometry(width() / 2 - 18, height() / 2 - 18, 36, 36);
  const int top = header_->sizeHint().height();
  header_->setGeometry(0, 0, width(), top);
  // The height of the lead text: paintEvent draws it 4 px below the header in 40 px.
  int lead = 44;
  // Tests visibility relative to the screen, because layout can run before the screen itself is
  // shown, when isVisible() would still be false.
  if (setupCard_ && setupCard_->isVisibleTo(this)) {
    const int h = static_cast<DemoSetupCard*>(setupCard_)->heightFor(width() - 32);
    setupCard_->setGeometry(16, top + lead, width() - 32, h);
    lead += h + 10;
  }
  scroll_->setGeometry(0, top + lead, width(), std::max(0, height() - top - lead));
  grid_->resize(scroll_->width(), static_cast<DemoGrid*>(grid_)->heightForWidth(scroll_->width()));
  // Called directly because a resize to the same size sends no resize event, and tiles just
  // rebuilt would keep no proper place.
  static_cast<DemoGrid*>(grid_)->place();
  scroll_->requestLayout();
}

void DemoScreen::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  const int top = header_->height();
  QFont small = theme.text.bodySmall.font();
  p.setFont(small);
  p.setPen(ui::atOpacity(theme.colors.onSurface, 0.7));
  p.drawText(QRectF(16, top + 4, width() - 32, 40), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
             leadText());
  const QString empty = emptyText();
  if (!empty.isEmpty()) {
    p.setFont(theme.text.bodyMedium.font());
    p.setPen(theme.colors.onSurfaceVariant);
    // The message is centred in the space from the scroll area's top down, which already lies
    // below the lead text and a visible setup card.
    const int below = scroll_->y();
    p.drawText(QRectF(0, below, width(), height() - below), Qt::AlignCenter, empty);
  }
}
