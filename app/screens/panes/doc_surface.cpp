/*
 * Builds the layered background of an opened document or folder and keeps it in step with that
 * item's colour. Both surfaces resolve the colour from the repo, listen for settings changes and
 * run applyColour again only when the resolved colour differs. DocSurface stacks backdrop, tile
 * window surface and content, and may give the content a window theme of its own; FolderSurface
 * lays a flat fill between backdrop and child instead. DocSurface also keeps a tile session open
 * for its current document, each begin being matched by an end in setDocId or the destructor.
 */
#include "screens/panes/doc_surface.h"

#include <QtGui/QPainter>

#include "ink/ink.h"
#include "kit/backdrop.h"
#include "kit/glass.h"
#include "kit/tile_window.h"
#include "platform/prefs_io.h"
#include "repo/repo_docs.h"
#include "repo/repo_media.h"
#include "ui/scope.h"
#include "ui/theme.h"

namespace {

const GlimmerStyle* glimmerFor(AppThemeKey key) {
  if (key == AppThemeKey::cyberObsidian) return &GlimmerStyle::dark();
  if (key == AppThemeKey::playfulCorporate) return &GlimmerStyle::light();
  return nullptr;
}

// A flat colour over the whole of its box.
class FillLayer : public QWidget {
 public:
  explicit FillLayer(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  void setColour(std::optional<QColor> colour) {
    colour_ = colour;
    setVisible(colour.has_value());
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!colour_) return;
    QPainter(this).fillRect(rect(), *colour_);
  }

 private:
  std::optional<QColor> colour_;
};

// Takes back the theme that owner provides, so that the one above shows again.
void withdrawTheme(QWidget* owner) {
  // The list is copied because deleting a child removes it from the owner's own list, which would
  // upset a loop running over that list.
  const QObjectList children = owner->children();
  for (QObject* child : children)
    if (auto* scope = dynamic_cast<ui::Scope<std::shared_ptr<const ui::Theme>>*>(child)) delete scope;
}

}  // namespace

std::optional<QColor> docSurfaceColour(const QString& id) {
  const std::optional<QString> text = Repo::_effColor(id);
  if (!text || text->isEmpty()) return std::nullopt;
  return ink::colorOf(*text);
}

// The initialisers run in the order the header declares the fields, so colour_ can read docId_
// after the move. The backdrop is created before content_ and therefore lies below it.
DocSurface::DocSurface(QString docId, AppThemeKey themeKey, QWidget* child, QWidget* parent)
    : View(parent),
      docId_(std::move(docId)),
      themeKey_(themeKey),
      colour_(docSurfaceColour(docId_)),
      backdrop_(new AppBackdrop(themeKey, this)),
      content_(new BackdropHost(this)),
      child_(child) {
  child_->setParent(content_);
  glass::toastClearance(content_, 44);
  applyColour();
  listenToColour();
  Repo::beginTileSession(docId_);
}

DocSurface::~DocSurface() { Repo::endTileSession(docId_); }

void DocSurface::setDocId(const QString& docId) {
  if (docId == docId_) return;
  // The old session has to end while docId_ still names the old document. colour_ is not read
  // again here, so it changes only with a later settings notice of the new document.
  Repo::endTileSession(docId_);
  docId_ = docId;
  listenToColour();
  Repo::beginTileSession(docId_);
}

// The colour is a setting of the document, changed here or elsewhere.
void DocSurface::listenToColour() {
  colourSub_ =
      Repo::changes.listen(docId_, DocChange::settings, [this](DocChangeFlags) { onSettingsChanged(); });
}

void DocSurface::onSettingsChanged() {
  const std::optional<QColor> colour = docSurfaceColour(docId_);
  if (colour == colour_) return;
  colour_ = colour;
  applyColour();
}

void DocSurface::applyColour() {
  // The colour goes in through the constructor, so a new colour means a new surface. A new child
  // starts on top of its siblings and stays hidden under a visible parent, hence stackUnder and
  // show. On the first call surface_ is null and the delete does nothing.
  delete surface_;
  surface_ = new TileWindowSurface(themeKey_, colour_, this);
  surface_->stackUnder(content_);
  surface_->show();
  TileWindowScope::provide(content_, {themeKey_, colour_});
  const QColor fill = AppTheme::effectiveTileFill(themeKey_, colour_);
  const bool lucid = themeKey_ == AppThemeKey::lucid;
  // Under lucid only a light fill earns a window theme, built on the fill itself; under the other
  // themes any colour does, built on the tile body colour.
  if (colour_ && (!lucid || AppTheme::isLightTile(fill))) {
    const QColor body = lucid ? fill : AppTheme::tileBodyColor(themeKey_, colour_);
    // Read from this rather than content_, so that a window theme provided there earlier does not
    // feed its own accent back.
    const QColor accent = ui::Theme::of(this).colors.primary;
    ui::Theme::provide(content_, AppTheme::tileWindowTheme(body, accent, lucid, glimmerFor(themeKey_)));
  } else {
    // The theme of a colour that was cleared or is no longer light.
    withdrawTheme(content_);
  }
  // The new surface has no geometry until layoutChildren runs.
  requestLayout();
  update();
}

void DocSurface::layoutChildren() {
  backdrop_->setGeometry(rect());
  if (surface_) surface_->setGeometry(rect());
  content_->setGeometry(rect());
  child_->setGeometry(content_->rect());
}

FolderSurface::FolderSurface(QString folderId, AppThemeKey themeKey, QWidget* child, QWidget* parent)
    : View(parent),
      folderId_(std::move(folderId)),
      themeKey_(themeKey),
      colour_(docSurfaceColour(folderId_)),
      host_(new BackdropHost(this)),
      child_(child) {
  // Creation order is stacking order: backdrop, fill, then the child. Neither of the first two is
  // kept in a field; applyColour and layoutChildren find them among the host's children.
  new AppBackdrop(themeKey, host_);
  new FillLayer(host_);
  child_->setParent(host_);
  applyColour();
  keep(Repo::changes.listen(folderId_, DocChange::settings, [this](DocChangeFlags) {
    const std::optional<QColor> colour = docSurfaceColour(folderId_);
    if (colour == colour_) return;
    colour_ = colour;
    applyColour();
  }));
  // The wallpaper decides whether the flat fill shows at all, so applyColour must run here even
  // though colour_ is unchanged.
  keep(Prefs::bgImage().listen([this](const std::optional<QString>&) { applyColour(); }));
}

std::optional<QColor> FolderSurface::bodyFill(AppThemeKey key, std::optional<QColor> colour) {
  if (!colour || Prefs::bgImage().value()) return std::nullopt;
  return AppTheme::effectiveTileFill(key, colour);
}

void FolderSurface::applyColour() {
  TileWindowScope::provide(this, {themeKey_, colour_});
  std::optional<QColor> flat;
  if (colour_ && !Prefs::bgImage().value()) {
    // At 0.42 opacity the backdrop still shows through under lucid. Without a colour, or with a
    // wallpaper set, flat stays empty and the layer hides itself.
    flat = themeKey_ == AppThemeKey::lucid ? ui::atOpacity(*colour_, 0.42)
                                           : AppTheme::tileBodyColor(themeKey_, colour_);
  }
  for (QObject* object : host_->children())
    if (auto* fill = dynamic_cast<FillLayer*>(object)) fill->setColour(flat);
  update();
}

void FolderSurface::layoutChildren() {
  host_->setGeometry(rect());
  for (QObject* object : host_->children())
    if (auto* widget = qobject_cast<QWidget*>(object)) widget->setGeometry(host_->rect());
}
