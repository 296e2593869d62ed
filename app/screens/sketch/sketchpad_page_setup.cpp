// The sketchpad screen's page setup and zoom panels and what they change: the paper of the active page,
// the spacing of all pages, the paper for new sketchpads, and the zoom and its lock.
#include <QtCore/QPointer>
#include <algorithm>

#include "base/uncaught.h"
#include "ink/ink.h"
#include "repo/repo_docs.h"
#include "repo/repo_notes.h"
#include "screens/sketch/canvas/sketch_page_view.h"
#include "screens/sketch/chrome/sketch_bottom_bar.h"
#include "screens/sketch/chrome/sketch_page_setup_panel.h"
#include "screens/sketch/chrome/sketch_panels.h"
#include "screens/sketch/chrome/sketch_zoom_panel.h"
#include "screens/sketch/model/page_settings_writes.h"
#include "screens/sketch/sketchpad_screen.h"

namespace {

// In the view's own coordinates; dividing by 2.0 keeps the half pixel, so a width of 801 gives
// 400.5.
QPointF zoomCentre(const QWidget* view) { return QPointF(view->width() / 2.0, view->height() / 2.0); }

}  // namespace

// ---- the zoom panel ----

void SketchpadScreen::_applyZoom(double zoom) {
  // Zooms about the middle of the view, as there is no pointer position to hold still when the
  // value comes from a panel.
  view_->applyZoom(zoomCentre(view_), zoom);
  _syncChrome();
  _savePrefsDebounced();
}

void SketchpadScreen::_fitZoom() {
  view_->fitNow(zoomCentre(view_));
  _syncChrome();
  _savePrefsDebounced();
}

void SketchpadScreen::_toggleZoomLock() {
  _prefs.zoomLocked = !_prefs.zoomLocked;
  view_->setZoomLocked(_prefs.zoomLocked);
  // The current zoom is stored together with the lock, and saved at once instead of through the
  // debounced save that the other zoom actions use.
  _prefs.zoom = view_->zoom();
  _prefs.save(docId_);
  _syncChrome();
}

// ---- the page setup panel ----

bool SketchpadScreen::_gridIsDefault() const {
  // Must come before the clamp below: with no pages its upper bound would be -1, under the lower
  // bound, which std::clamp does not allow.
  if (_pages.isEmpty()) return false;
  const std::optional<SketchGridDefaults> saved = SketchGridDefaults::load();
  return saved && saved->matches(_pages[std::clamp(_activePage, 0, int(_pages.size()) - 1)]);
}

void SketchpadScreen::_syncPageSetupPanel() {
  if (!_pages.isEmpty()) menus_->refreshPageSetup(_pages[std::clamp(_activePage, 0, int(_pages.size()) - 1)]);
}

// The change is made on what the page holds now (its images and text boxes may have changed since the
// pages were read), written at once and kept as one undo step.
QCoro::Task<> SketchpadScreen::_editActivePage(std::function<void(PageSettings&)> change) {
  if (Repo::isViewOnly(docId_) || _pages.isEmpty()) co_return;
  QPointer<View> self = guard();
  const int page = std::clamp(_activePage, 0, int(_pages.size()) - 1);
  const QString id = docId_;
  QCoro::Task<std::optional<PageSettings>> read = page_settings_writes::storedSettings(id, page);
  const std::optional<PageSettings> stored = co_await std::move(read);
  if (!self || page >= _pages.size()) co_return;
  const PageSettings before = stored.value_or(_pages[page]);
  PageSettings settings = before;
  change(settings);
  _pages[page] = settings;
  _rebuildPages();
  _syncPageSetupPanel();
  // The ink follows the paper even when the screen has gone meanwhile.
  QCoro::Task<std::optional<page_settings_writes::PageEdit>> write =
      page_settings_writes::writePageEdit(id, page, before, settings);
  const std::optional<page_settings_writes::PageEdit> edit = co_await std::move(write);
  if (!self || !edit) co_return;
  _pushEdit(edit->step);
  if (edit->inkFlipped) {
    QCoro::Task<> reload = _reloadAll();
    co_await std::move(reload);
  }
}

void SketchpadScreen::_previewSpacing(double gap) {
  if (_pages.isEmpty()) return;
  // Changes only the screen's own copy: nothing is written and no undo step arises until
  // _commitSpacing stores a value.
  PageSettings& page = _pages[std::clamp(_activePage, 0, int(_pages.size()) - 1)];
  page.lineGap = gap;
  page.graphGap = gap;
  _rebuildPages();
  _syncPageSetupPanel();
}

// Writes each listed page's new settings and keeps all of them as one undo step.
QCoro::Task<> SketchpadScreen::_writePagesWithUndo(QList<int> pages, QList<PageSettings> after, QString toast,
                                                   QList<SketchEdit> inkSteps) {
  QPointer<View> self = guard();
  const bool inkFlipped = !inkSteps.isEmpty();
  QCoro::Task<std::optional<SketchEdit>> write =
      page_settings_writes::writePages(docId_, std::move(pages), std::move(after), std::move(inkSteps));
  const std::optional<SketchEdit> edit = co_await std::move(write);
  if (!self) co_return;
  if (edit) _pushEdit(*edit);
  if (inkFlipped) {
    QCoro::Task<> reload = _reloadAll();
    co_await std::move(reload);
    if (!self) co_return;
  }
  _rebuildPages();
  _syncPageSetupPanel();
  if (!toast.isEmpty()) _toast(toast);
}

QCoro::Task<> SketchpadScreen::_commitSpacing(double gap) {
  if (Repo::isViewOnly(docId_) || _pages.isEmpty()) co_return;
  QPointer<View> self = guard();
  QList<int> pages;
  QList<PageSettings> after;
  // Each page is read from the core so that only its two gaps change and whatever else is stored
  // for it is kept. The size is tested again after the wait, as the list may have shrunk.
  for (int i = 0; i < _pages.size(); ++i) {
    QCoro::Task<std::optional<QString>> read = Repo::sketchPageSettings(docId_, i);
    const std::optional<QString> stored = co_await std::move(read);
    if (!self || i >= _pages.size()) co_return;
    PageSettings page = stored ? PageSettings::fromJson(stored) : PageSettings();
    page.lineGap = gap;
    page.graphGap = gap;
    _pages[i] = page;
    pages << i;
    after << page;
  }
  // The empty toast text means that no message is shown for a change of spacing.
  QCoro::Task<> write = _writePagesWithUndo(pages, after, {});
  co_await std::move(write);
}

QCoro::Task<> SketchpadScreen::_applyGridToAll() {
  if (Repo::isViewOnly(docId_) || _pages.isEmpty()) co_return;
  QPointer<View> self = guard();
  // A copy, not a reference: the loop replaces the entries of _pages, the active page among them.
  const PageSettings source = _pages[std::clamp(_activePage, 0, int(_pages.size()) - 1)];
  const bool dark = SketchToolController::isDarkPage(source.bg);
  const QString id = docId_;
  QList<int> pages;
  QList<PageSettings> after;
  QList<SketchEdit> inkSteps;
  for (int i = 0; i < _pages.size(); ++i) {
    QCoro::Task<std::optional<QString>> read = Repo::sketchPageSettings(id, i);
    const std::optional<QString> stored = co_await std::move(read);
    if (!self || i >= _pages.size()) co_return;
    PageSettings page = stored ? PageSettings::fromJson(stored) : PageSettings();
    // Compares the page's paper before it is overwritten below. Ink is flipped only where the
    // paper changes between light and dark, and each flip is collected so that it joins the same
    // undo step as the settings.
    if (SketchToolController::isDarkPage(page.bg) != dark) {
      QCoro::Task<std::optional<SketchEdit>> flip = page_ink::flipPrimaryInk(id, i, dark);
      if (std::optional<SketchEdit> ink = co_await std::move(flip)) inkSteps << *ink;
      if (!self || i >= _pages.size()) co_return;
    }
    // Only the paper, its ruling and its format are taken over. The page's PDF, images, audio
    // pins, text boxes and bookmark stay its own.
    page.bg = source.bg;
    page.lines = source.lines;
    page.lineGap = source.lineGap;
    page.graph = source.graph;
    page.graphGap = source.graphGap;
    page.graphStyle = source.graphStyle;
    page.rule = source.rule;
    page.margin = source.margin;
    page.vline = source.vline;
    page.vlineX = source.vlineX;
    page.size = source.size;
    page.landscape = source.landscape;
    _pages[i] = page;
    pages << i;
    after << page;
  }
  QCoro::Task<> write =
      _writePagesWithUndo(pages, after, QStringLiteral("Applied to all pages"), std::move(inkSteps));
  co_await std::move(write);
}

void SketchpadScreen::_setGridDefault(bool on) {
  if (on && !_pages.isEmpty())
    SketchGridDefaults::fromSettings(_pages[std::clamp(_activePage, 0, int(_pages.size()) - 1)]).save();
  else
    SketchGridDefaults::clear();
  _syncPageSetupPanel();
}

QCoro::Task<> SketchpadScreen::_restoreGridDefault() {
  // These are fixed values, not the paper saved through _setGridDefault, and the page's size and
  // orientation are left alone. Going through _editActivePage makes the reset one undo step and
  // flips the ink if clearing the background changes the page between dark and light.
  std::function<void(PageSettings&)> reset = [](PageSettings& s) {
    s.bg.reset();
    s.lines = false;
    s.lineGap = 21;
    s.graph = false;
    s.graphGap = 21;
    s.graphStyle = QStringLiteral("lines");
    s.rule = QStringLiteral("normal");
    s.margin = QStringLiteral("normal");
    s.vline = false;
    s.vlineX = 0.07;
  };
  QCoro::Task<> edit = _editActivePage(reset);
  co_await std::move(edit);
}
