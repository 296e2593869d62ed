#include "screens/home/demo_screen.h"

#include <QtGui/QPainter>
#include <cmath>

#include "base/uncaught.h"
#include "kit/header_icons.h"
#include "kit/page_header_bar.h"
#include "kit/scroll_behavior.h"
#include "platform/storage_io.h"
#include "repo/repo.h"
#include "screens/home/demo.h"
#include "screens/home/home_icons.h"
#include "screens/panes/open_doc.h"
#include "ui/controls.h"
#include "ui/popups.h"
#include "ui/scroll_view.h"
#include "ui/theme.h"

#ifndef QEN_DEMO_PUBLISHER
#define QEN_DEMO_PUBLISHER ""
#endif

namespace {

DemoScreen::TileFactory& tileFactory() {
  static DemoScreen::TileFactory factory;
  return factory;
}

HeaderIcon kindIcon(const QString& kind) {
  if (kind == u"tasklist") return HeaderIcon::checklist;
  if (kind == u"flashcards") return HeaderIcon::cards;
  if (kind == u"sketchpad") return HeaderIcon::pen;
  if (kind == u"folder") return HeaderIcon::folder;
  return HeaderIcon::note;
}

constexpr int kGap = 10;

// The tiles in rows: as many columns as fit tiles no wider than the home's tile size.
class DemoGrid : public QWidget {
 public:
  explicit DemoGrid(QWidget* parent) : QWidget(parent) {}
  QList<QWidget*> tiles;
  double maxExtent = 339;
  bool hasHeightForWidth() const override { return true; }
  int columns(int width) const { return std::max(1, int(std::ceil((width - kGap) / (maxExtent + kGap)))); }
  double side(int width) const {
    const int n = columns(width);
    return (width - kGap - n * kGap) / double(n);
  }
  int heightForWidth(int width) const override {
    if (tiles.isEmpty()) return 0;
    const int rows = int((tiles.size() + columns(width) - 1) / columns(width));
    return int(kGap + rows * (side(width) + kGap));
  }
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
  if (QColor tile(preview_.color); !preview_.color.isEmpty() && tile.isValid()) fill = tile;
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
  if (stateLayer() > 0) {
    p.setBrush(ui::atOpacity(theme.colors.onSurface, 0.06 * stateLayer()));
    p.drawRoundedRect(QRectF(rect()), 18, 18);
  }
  const QColor ink = AppTheme::onTileSurface(fill);
  header_icons::paint(p, kindIcon(preview_.summary.kind), QRectF(14, 14, 20, 20), ink);
  QFont title = theme.text.titleMedium.font();
  title.setPixelSize(15);
  title.setWeight(QFont::DemiBold);
  p.setFont(title);
  p.setPen(ink);
  const QString name = preview_.summary.title.isEmpty() ? QStringLiteral("Untitled") : preview_.summary.title;
  p.drawText(QRectF(42, 12, width() - 56, 24), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(title).elidedText(name, Qt::ElideRight, width() - 56));
  QString body;
  if (preview_.note) body = *preview_.note;
  for (const TaskLine& line : preview_.tasks)
    body += (line.done ? QStringLiteral("☑ ") : QStringLiteral("☐ ")) + line.text + u'\n';
  for (const QString& card : preview_.cards) body += card + u'\n';
  for (const QString& child : preview_.children) body += child + u'\n';
  if (body.isEmpty()) body = preview_.sketchText;
  QFont small = theme.text.bodySmall.font();
  p.setFont(small);
  p.setPen(ui::atOpacity(ink, 0.75));
  p.drawText(QRectF(14, 44, width() - 28, height() - 56), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
             body.left(400));
}

void DemoScreen::setTileFactory(TileFactory factory) { tileFactory() = std::move(factory); }

QString DemoScreen::publisher() { return QStringLiteral(QEN_DEMO_PUBLISHER); }

bool DemoScreen::isPublisher() {
  const QString who = publisher();
  if (who.isEmpty() || !Repo::driveConnected()) return false;
  const std::optional<DriveAccount> account = storage_io::loadDriveAccount();
  return account && account->email == who;
}

DemoScreen::DemoScreen(AppThemeKey key, QWidget* parent) : View(parent), key_(key) {
  demo::markDemoSeen();
  publisher_ = isPublisher();
  tiles_ = demo::cachedDemoTiles().value_or(QList<DocPreview>());
  std::vector<QWidget*> actions;
  if (!publisher_) {
    auto* button = new ui::Button(ui::Button::Variant::Icon, {}, QStringLiteral("ⓘ"));
    button->setToolTip(QStringLiteral("About the demo"));
    button->setObjectName(QStringLiteral("aboutDemo"));
    button->onPressed = [this] { uncaught::launch(showIntro()); };
    actions.push_back(button);
  }
  header_ = new PageHeaderBar(QStringLiteral("Demo"), actions, &search_, key, this);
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

DemoScreen::~DemoScreen() {
  search_.dispose();
  uncaught::launch(Repo::disposeDemoDocs(demo::takeDemoMediaIds()));
}

QCoro::Task<> DemoScreen::load() {
  QPointer<DemoScreen> self(this);
  const std::optional<QList<DocPreview>> fetched = co_await demo::fetchPublishedDemoTiles();
  if (!self) co_return;
  if (fetched) {
    tiles_ = *fetched;
    showTiles();
  }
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
    introShown_ = true;
    co_await showIntro();
  }
}

QList<DocPreview> DemoScreen::shownTiles() const {
  QList<DocPreview> shown;
  for (const DocPreview& tile : tiles_)
    if (search_.matches(tile.summary.title)) shown.append(tile);
  return shown;
}

QString DemoScreen::leadText() const {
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
  const QStringList actions{sandboxReady_ ? QStringLiteral("Explore") : QStringLiteral("Got it")};
  const ui::RouteFuture shown =
      ui::showDialog(this, QStringLiteral("Welcome to the demo 👋"), introText(sandboxReady_), actions);
  co_await shown;
}

QCoro::Task<> DemoScreen::openTile(DocPreview preview) {
  // Only a sandbox document opens; a tile without one does nothing.
  if (!Repo::isDemoDoc(preview.summary.id)) co_return;
  co_await open_doc::openDoc(this, preview.summary, key_);
}

void DemoScreen::showTiles() {
  auto* grid = static_cast<DemoGrid*>(grid_);
  for (QWidget* tile : grid->tiles) {
    tile->hide();
    tile->setParent(nullptr);
    tile->deleteLater();
  }
  grid->tiles.clear();
  tileViews_.clear();
  for (const DocPreview& preview : shownTiles()) {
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
  spinner_->setVisible(loading_ && tiles_.isEmpty());
  requestLayout();
  update();
}

void DemoScreen::layoutChildren() {
  spinner_->setGeometry(width() / 2 - 18, height() / 2 - 18, 36, 36);
  const int top = header_->sizeHint().height();
  header_->setGeometry(0, 0, width(), top);
  const int lead = 44;
  scroll_->setGeometry(0, top + lead, width(), std::max(0, height() - top - lead));
  grid_->resize(scroll_->width(), static_cast<DemoGrid*>(grid_)->heightForWidth(scroll_->width()));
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
    p.drawText(QRectF(0, top + 44, width(), height() - top - 44), Qt::AlignCenter, empty);
  }
}
