#include "screens/sketch/sketchpad_screen.h"

#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <algorithm>
#include <utility>

#include "audio/audio_player_io.h"
#include "audio/playback_center.h"
#include "base/clock.h"
#include "base/uncaught.h"
#include "ink/ink.h"
#include "kit/escape_stack.h"
#include "kit/floating_chrome.h"
#include "pdf/pdf_js_io.h"
#include "platform/kv_io.h"
#include "platform/resume_state.h"
#include "recording/recording_center.h"
#include "repo/held_edits.h"
#include "repo/repo_docs.h"
#include "repo/repo_notes.h"
#include "screens/panes/attachments/attachments_window.h"
#include "screens/panes/doc_chrome.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/doc_menus.h"
#include "screens/panes/open_doc.h"
#include "screens/panes/pane_scope.h"
#include "screens/panes/players/playback_bar.h"
#include "screens/sketch/canvas/ink_clipboard.h"
#include "screens/sketch/canvas/page_images_overlay.h"
#include "screens/sketch/canvas/sketch_page_view.h"
#include "screens/sketch/canvas/sketch_write_along.h"
#include "screens/sketch/chrome/floating_dock.h"
#include "screens/sketch/chrome/sketch_bottom_bar.h"
#include "screens/sketch/chrome/sketch_gear_panel.h"
#include "screens/sketch/chrome/sketch_hover_preview.h"
#include "screens/sketch/chrome/sketch_page_setup_panel.h"
#include "screens/sketch/chrome/sketch_panels.h"
#include "screens/sketch/chrome/sketch_paper.h"
#include "screens/sketch/chrome/sketch_zoom_panel.h"
#include "screens/sketch/model/page_settings_writes.h"
#include "screens/sketch/overview/overview_grid.h"
#include "sketch_covers/sketch_thumb.h"
#include "ui/after_frame.h"
#include "ui/theme.h"

namespace {

QString errorText(const std::exception_ptr& error) { return uncaught::errorText(error); }

}  // namespace

SketchpadScreen::SketchpadScreen(const DocScreenArgs& args, QWidget* parent)
    : SketchpadScreen(args.doc.id, args.sketchPage, parent) {}

SketchpadScreen::SketchpadScreen(QString docId, std::optional<int> sketchPage, QWidget* parent)
    : ui::View(parent), docId_(std::move(docId)), sketchPage_(sketchPage) {
  _tools = std::make_unique<SketchToolController>();
  toolModes_ = std::make_unique<SketchTools>(*_tools, docId_, [this] { return Repo::isViewOnly(docId_); });
  _tools->inkToShape = KV::get(QStringLiteral("qen:sketch:inkToShape")) == QStringLiteral("1");
  _tools->neatInk = KV::get(QStringLiteral("qen:sketch:neatInk")) == QStringLiteral("1");
  _prefsSaveTimer.setCallback([this] { _savePrefs(); });
  // At rest, the page being read is kept for the next start of the program and for the next open.
  _resumeTimer.setCallback([this] {
    if (_loaded && _pageRestored && view_)
      ResumeState::noteDocPage(docId_, view_->mostVisiblePage(), PaneScope::indexOf(this));
    _noteLastPage();
  });
  _textSaveTimer.setCallback([this] { _writeBoxText(); });
  textSub_ = _textCtl.listen([this] { _onTextChanged(); });
  setFocusPolicy(Qt::StrongFocus);
  _buildFind();
  pdf_ = std::make_unique<SketchpadPdf>(this, docId_, _pdfHooks());

  view_ = new SketchPageView([this](int page, double width) { return _paramsFor(page, width); }, this);
  view_->fingerDraws = [this] { return _tools->drawingEnabled && _tools->fingerMode; };
  view_->holdsBack = [this] { return _tools->drawingEnabled && !_tools->fingerMode; };
  view_->onTouchPan = [this](int panning) { _tools->touchCount = panning; };
  view_->onSecondFinger = [this] {
    // The canvas clears the hook while it runs.
    const std::function<void()> cancel = _tools->cancelStroke;
    if (cancel) cancel();
  };
  view_->onScrollIntent = [this] { chromeHiding_.hideForScroll(); };
  view_->onTap = [this] { chromeHiding_.tap(); };
  view_->onGapTap = [this] {
    if (_tools->mode() == u"lasso") _tools->exitLasso();
  };
  // A chip or an image held on a page keeps the view where it is.
  view_->itemHolds = [this] { return _tools->claimed; };
  view_->onAddPage = [this] { uncaught::launch(_addPageAtEnd()); };
  view_->onPullAdd = [this] { return _addPageAtEnd(); };
  view_->setAddPageShown(!Repo::isViewOnly(docId_));
  _buildTapGestures();
  viewSub_ = view_->moved().listen([this] { _onViewMoved(); });
  view_->onPalm = [this](int pointer, bool palm) {
    if (palm)
      _palmPointers.insert(pointer);
    else
      _palmPointers.remove(pointer);
  };
  _tools->palmNow = [this] { return view_ && view_->palmNow(); };
  hover_ = new SketchHoverPreview(view_);
  writeAlong_ = std::make_unique<SketchWriteAlong>(_writeAlongHooks());
  view_->onHover = [this](const ui::PointerEvent& e) { _vpHover(e); };
  view_->onDown = [this](const ui::PointerEvent& e) {
    writeAlong_->onViewDown(e);
    _hoverTimer.stop();
    hover_->showAt(std::nullopt, std::nullopt, false);
    chromeHiding_.pressed(menus_->anyOpen() || attachments_->isOpen());
    // A press on the pages closes the panels open over them and the dock's panel.
    menus_->closeAll();
    docks_->closeDockPanel();
  };
  _hoverTimer.setCallback([this] { hover_->showAt(std::nullopt, std::nullopt, false); });
  menus_ = std::make_unique<SketchpadMenus>(this, docId_, _menusHooks());
  _buildChrome();
  overviewLayer_ = new EscapeLayer(this, escape_stack::kBarPriority, QStringLiteral("pages overview"),
                                   [this] { _closeOverview(); });

  _openedUpdatedMs = Repo::docUpdatedMs(docId_);
  _tools->viewOnly = Repo::isViewOnly(docId_);
  playback_ = std::make_unique<SketchpadPlayback>(this, docId_, _playbackHooks());
  recordings_ = std::make_unique<SketchpadRecordings>(this, docId_, *_tools, *playback_, _recordingsHooks());
  attachments_ = std::make_unique<SketchpadAttachments>(this, docId_, history_, *_tools, *recordings_,
                                                        *playback_, _attachmentsHooks());
  media_ = std::make_unique<SketchpadMissingMedia>(this, docId_, _mediaHooks());
  uncaught::launch(_load());
  RecordingCenter::docVisible(docId_, true);
  docUpdatesSub_ =
      Repo::changes.listen(docId_, doc_change::kRemote, [this](DocChangeFlags) { _onDocUpdates(); });
  heldEditsSub_ = Repo::writeHeldEdits.listen([this] { _writeHeldBoxText(); });
  revisionSub_ = Repo::listenNotices({&Repo::notices.account, &Repo::notices.contents},
                                     [this] { media_->repoChanged(); });
  // A stored PDF behind these pages that is refused says so, as one refused at import, once each opening.
  PdfCache::tellRefusalsAgain();
  pdfRefusedSub_ = PdfCache::refused.listen([this](const std::pair<QString, QString>& refused) {
    const QString& pdfId = refused.first;
    if (std::any_of(_pages.cbegin(), _pages.cend(),
                    [&](const PageSettings& page) { return page.pdfId == pdfId; }))
      _toast(pdf_js_io::couldNotOpen(refused.second));
  });
}

// Closing writes what is still pending: the debounced preferences and the page being read. Strokes
// are written at pen-up and need nothing here.
SketchpadScreen::~SketchpadScreen() {
  _flushTextEdit();
  _textSaveTimer.stop();
  textSub_.cancel();
  heldEditsSub_.cancel();
  docUpdatesSub_.cancel();
  viewSub_.cancel();
  toolsSub_.cancel();
  if (_prefsSaveTimer.isActive()) {
    _prefsSaveTimer.stop();
    _savePrefs();
  }
  _resumeTimer.stop();
  remoteFollower_.stop();
  _hoverTimer.stop();
  revisionSub_.cancel();
  pdfRefusedSub_.cancel();
  _noteLastPage();
  RecordingCenter::docVisible(docId_, false);
  attachments_.reset();
  recordings_.reset();
  playback_.reset();
  // The cover is made again only when the sketchpad changed while it was open.
  if (Repo::docUpdatedMs(docId_) != _openedUpdatedMs) SketchThumbStore::regenerate(docId_);
  // The docks and the pages' editors listen to the tools and the text controller, which go before the
  // children.
  docks_.reset();
  menus_.reset();
  writeAlong_.reset();
  delete view_;
  view_ = nullptr;
  entrance_.dispose();
}

void SketchpadScreen::_buildChrome() {
  const bool readOnly = Repo::isViewOnly(docId_);
  DocHeaderConfig h;
  h.docId = docId_;
  // A view-only sketchpad gets no history buttons, so undoButton_ and redoButton_ stay null and
  // _syncChrome has to test them.
  if (!readOnly) {
    undoButton_ = doc_header::docHistoryButton([this] { uncaught::launch(_undo()); }, false);
    redoButton_ = doc_header::docHistoryButton([this] { uncaught::launch(_redo()); }, true);
    h.actions = {undoButton_, redoButton_};
  }
  h.searchHint = QStringLiteral("Search page text\u2026");
  h.onSearchChanged = [this](const QString& text) {
    if (_loaded) find_->onSearchChanged(text);
  };
  h.onFindNext = [this](const QString& text) { uncaught::launch(find_->step(text, 1)); };
  h.onFindPrev = [this](const QString& text) { uncaught::launch(find_->step(text, -1)); };
  h.matchLabel = find_->status();
  header_ = new DocHeaderBar(std::move(h), this);
  FloatingChromeScope::provide(
      this, FloatingChromeScope{.hidden = &chromeHiding_.hidden(), .tints = &view_->edgeTints()});
  headerFade_ = new FloatingChromeFade(header_, true, this);
  chromeSub_ = chromeHiding_.hidden().listen([this](const bool&) { _onChromeHidden(); });
  // One animated value moves both the view's chrome and the docks, so each change needs a layout
  // as well.
  chromeDropSub_ = chromeDrop_.listen([this] {
    view_->setChromeDrop(chromeDrop_.value());
    layoutChildren();
  });
  // A new step, an undo or a clear changes the history's revision, and the buttons follow it from
  // here.
  keep(history_.revision().listen([this](const int&) { _syncChrome(); }));

  docks_ = std::make_unique<SketchpadDocks>(this, docId_, *_tools, *toolModes_, *menus_, _textCtl, *view_,
                                            _docksHooks());
  _syncChrome();
}

// Called after changes to the history, the tools or the load state. Before loading ends both
// history buttons are off, whatever the history holds.
void SketchpadScreen::_syncChrome() {
  const bool history = _loaded;
  // While a text box is edited, undo first takes back its typing.
  if (undoButton_) undoButton_->setEnabled(history && (history_.undoCount() > 0 || _editPage));
  if (redoButton_) redoButton_->setEnabled(history && history_.redoCount() > 0);
  docks_->sync();
  menus_->refreshZoom();
}

SketchpadDocksHooks SketchpadScreen::_docksHooks() {
  SketchpadDocksHooks hooks;
  hooks.loaded = [this] { return _loaded; };
  hooks.overviewOpen = [this] { return _overviewOpen; };
  hooks.chromeHidden = [this] { return chromeHiding_.isHidden(); };
  hooks.pageCount = [this] { return _pageCount; };
  hooks.bookmarked = [this](int page) {
    return page >= 0 && page < _pages.size() && _pages[page].bookmarked;
  };
  hooks.zoomLocked = [this] { return _prefs.zoomLocked; };
  hooks.editingText = [this] { return _editBoxId.has_value(); };
  hooks.setToolsOn = [this](bool on) { setToolsOn(on); };
  hooks.setTextMode = [this](bool on) { setTextMode(on); };
  hooks.togglePages = [this] {
    if (_overviewOpen)
      _closeOverview();
    else
      _openOverview();
  };
  hooks.toggleAttachments = [this] { attachments_->toggle(); };
  hooks.toggleBookmark = [this](int page) { uncaught::launch(_toggleBookmark(page)); };
  hooks.goToPage = [this](int page) {
    _activePage = page;
    ui::afterNextFrame(this, [this, page] { _scrollToPage(page); });
  };
  hooks.toolPrefsChanged = [this] { _savePrefsDebounced(); };
  hooks.textAction = [this](const QString& action) { _textAction(action); };
  hooks.toast = [this](const QString& text) { _toast(text); };
  hooks.relayout = [this] { layoutChildren(); };
  hooks.docksMoved = [this] {
    if (!view_) return;
    for (int page : view_->builtPages())
      if (PageCanvas* canvas = view_->canvas(page)) canvas->keepBarsClear();
  };
  return hooks;
}

// ---- find ----

void SketchpadScreen::_buildFind() {
  SketchFind::Hooks hooks;
  hooks.pageCount = [this] { return _pageCount; };
  // QList::value gives default settings for a page number outside the list, so a count that runs
  // while pages go does not read past the end.
  hooks.countPage = [this](int page, QString query) {
    return sketch_find::pageFindCount(docId_, page, _pages.value(page), std::move(query));
  };
  hooks.activePage = [this] { return _activePage; };
  hooks.changed = [this] {
    if (header_) header_->setMatchLabel(find_->status());
    if (!view_) return;
    QList<int> pages;
    for (const SketchFindHit& hit : find_->hits())
      if (hit.count > 0) pages << hit.page;
    // The second argument is the page of the current match, or -1 when there is none. The refresh
    // afterwards makes the canvases fetch their hits again through _paramsFor.
    view_->setFindPages(pages, find_->active() >= 0 ? find_->matchAt(find_->active()).first : -1);
    view_->refresh();
  };
  hooks.jumpTo = [this](int page) { _scrollToPage(page); };
  hooks.toast = [this](const QString& text) { _toast(text); };
  find_ = std::make_unique<SketchFind>(std::move(hooks));
}

// ---- pen hover ----

// A hovering pen shows what it will do under it, until the tool chosen has been used; the mouse and the
// eraser end of a pen never do.
void SketchpadScreen::_vpHover(const ui::PointerEvent& e) {
  writeAlong_->_waHover(e);
  // Kept in global coordinates, because _pageUnderPointer maps it into whichever canvas lies there
  // when a key is pressed later.
  if (e.device == ui::PointerDevice::Mouse) _pointerAt = view_->mapToGlobal(e.localPosition(view_));
  // A mouse in the header's or the bottom bar's band brings them back.
  if (e.device == ui::PointerDevice::Mouse && chromeHiding_.isHidden()) {
    const double y = e.localPosition(view_).y();
    if (y < doc_header::kBarHeight || y > view_->height() - doc_header::kBarHeight) chromeHiding_.show();
  }
  if (e.device != ui::PointerDevice::Stylus) {
    _hoverTimer.stop();
    hover_->showAt(std::nullopt, std::nullopt, false);
    return;
  }
  Repo::noteInkActivity();
  if (!_tools->drawingEnabled) {
    hover_->showAt(std::nullopt, std::nullopt, false);
    return;
  }
  const QPointF at = e.localPosition(view_);
  const int page = view_->pageAt(at);
  const bool dark = page >= 0 && page < _pages.size() && SketchToolController::isDarkPage(_pages[page].bg);
  // Off the pages the page number is negative. Page 0 then lends its width, so the preview still
  // has a size.
  const double pageWidth = view_->pageLayout().pageWidthOf(std::max(page, 0));
  hover_->showAt(at, SketchHoverPreview::lookOf(*_tools, pageWidth), dark);
  // Started again by each hover event, so the preview goes once no event has come for kHoverMs. A
  // pen lifted out of range needs no event of its own.
  _hoverTimer.start(kHoverMs);
}

// ---- the settings ----

// Asks, moves the sketchpad to the trash and leaves the screen.
QCoro::Task<> SketchpadScreen::_deleteSketchpad() {
  // The id and the kind are locals of the coroutine, so they last through the await even when the
  // deletion closes this screen.
  const QString id = docId_;
  const QString kind = QStringLiteral("sketchpad");
  QCoro::Task<bool> trash = doc_header::deleteOpenDoc(this, id, kind);
  co_await std::move(trash);
}

// A choice of the settings panel is saved at once; a new page view lands on the page being read, and a new
// scroll direction starts its cross axis at 0.
void SketchpadScreen::_changePrefs(const std::function<void(SketchPrefs&)>& change) {
  // The old values and the page being read are taken before the change, since afterwards the view
  // could no longer tell which page it was on.
  const QString viewMode = _prefs.viewMode;
  const bool horizontal = _prefs.scrollDir == u"horizontal";
  const bool leftHanded = _prefs.leftHanded;
  const int page = view_->currentPage();
  change(_prefs);
  // Has to come before _savePrefs, which copies the finger mode back from the tools. The other way
  // round, the old mode would overwrite the choice just made.
  _tools->fingerMode = _prefs.fingerMode;
  _savePrefs();
  _syncDrawingEnabled();
  const bool nowHorizontal = _prefs.scrollDir == u"horizontal";
  if (_prefs.viewMode != viewMode || nowHorizontal != horizontal) {
    view_->setSpread(_prefs.viewMode == u"spread");
    view_->setHorizontal(nowHorizontal);
    view_->jumpToPage(page);
    // After a turn to horizontal the sideways offset found by jumpToPage is kept and the vertical
    // one set to 0; after a turn to vertical it is the reverse.
    if (nowHorizontal != horizontal)
      view_->jumpToOffsets(nowHorizontal ? view_->hScroll() : 0, nowHorizontal ? 0 : view_->vScroll());
    // Saved a second time because _savePrefs takes zoom and fit from the view, which has its new
    // layout only now.
    _savePrefs();
  }
  // The margin line moves to the other side on every page shown.
  if (_prefs.leftHanded != leftHanded) view_->refresh();
  menus_->refreshSettings();
}

void SketchpadScreen::showEvent(QShowEvent* event) {
  ui::View::showEvent(event);
  // Show events come again whenever the screen is hidden and shown; the entrance is set up for the
  // first one alone.
  if (!shownOnce_) {
    shownOnce_ = true;
    entrance_.didChangeDependencies(this);
  }
}

void SketchpadScreen::keyPressEvent(QKeyEvent* event) {
  // The ink's keys come first. _inkKey leaves Ctrl+Z and Ctrl+Y alone, so undo and redo are
  // reached from here, with Shift turning Ctrl+Z into redo.
  if (_inkKey(event)) return;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  if (ctrl && event->key() == Qt::Key_Z) {
    uncaught::launch(shift ? _redo() : _undo());
    return;
  }
  if (ctrl && event->key() == Qt::Key_Y) {
    uncaught::launch(_redo());
    return;
  }
  ui::View::keyPressEvent(event);
}

bool SketchpadScreen::_inkKey(const QKeyEvent* event) {
  if (!_loaded || Repo::isViewOnly(docId_)) return false;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const int key = event->key();
  if (toolModes_->textMode()) {
    // Between edits a copied text box is pasted, as the page's menu does; an edited box keeps its keys.
    if (!ctrl || key != Qt::Key_V || !InkClipboard::holdsBox() || _editBoxId) return false;
    _pasteAtPointer();
    return true;
  }
  auto* owner = dynamic_cast<PageCanvas*>(_tools->selectionOwner);
  const bool selection = owner && !owner->selection().selected().isEmpty();
  if (!ctrl && (key == Qt::Key_Delete || key == Qt::Key_Backspace)) {
    if (selection) {
      uncaught::launch(owner->selection().remove(false));
      return true;
    }
    // A selected image is unpinned and stays in the attachments.
    for (auto it = _pageApis.cbegin(); it != _pageApis.cend(); ++it) {
      PageCanvas* canvas = pageCanvas(it.key());
      PageImagesOverlay* images = canvas ? canvas->imagesOverlay() : nullptr;
      if (images && images->selectedId()) {
        images->unpin();
        return true;
      }
    }
    return false;
  }
  if (!ctrl) return false;
  if ((key == Qt::Key_C || key == Qt::Key_X) && selection) {
    if (key == Qt::Key_C)
      owner->selection().copy();
    else
      uncaught::launch(owner->selection().remove(true));
    return true;
  }
  if (key == Qt::Key_V && InkClipboard::hasContent()) {
    _pasteAtPointer();
    return true;
  }
  if (key == Qt::Key_A && _tools->mode() == u"lasso") {
    const std::optional<std::pair<PageCanvas*, QPointF>> under = _pageUnderPointer();
    if (PageCanvas* canvas = under ? under->first : pageCanvas(view_->mostVisiblePage()))
      canvas->selection().selectAll();
    return true;
  }
  return false;
}

void SketchpadScreen::_pasteAtPointer() {
  if (const std::optional<std::pair<PageCanvas*, QPointF>> under = _pageUnderPointer())
    uncaught::launch(under->first->pasteAt(under->second));
  else if (PageCanvas* shown = pageCanvas(view_->mostVisiblePage()))
    uncaught::launch(shown->pasteAt(QPointF(0.5, shown->params().settings.aspect() / 2)));
}

std::optional<std::pair<PageCanvas*, QPointF>> SketchpadScreen::_pageUnderPointer() const {
  if (!_pointerAt) return std::nullopt;
  // Looks through the canvases registered now. The point is returned as a fraction of the page
  // width: 400, 200 on a page 800 wide becomes 0.5, 0.25. Until a mouse has moved over the view
  // there is no position, and so no page.
  for (auto it = _pageApis.cbegin(); it != _pageApis.cend(); ++it) {
    PageCanvas* canvas = pageCanvas(it.key());
    if (!canvas || !canvas->isVisible()) continue;
    const QPointF local = canvas->mapFromGlobal(*_pointerAt);
    if (QRectF(canvas->rect()).contains(local)) return std::pair{canvas, local / canvas->params().pageWidth};
  }
  return std::nullopt;
}

// ---- preferences and the last page ----

void SketchpadScreen::_savePrefs() {
  // The tools and the view hold the current values, so they are copied into _prefs just before it
  // is written.
  _prefs.fingerMode = _tools->fingerMode;
  _prefs.zoom = view_->zoom();
  _prefs.zoomFit = view_->autoFit();
  _prefs.save(docId_);
  toolModes_->savePalette();
  // Until loading ends the stored tool preferences have not been adopted, and writing now would
  // replace them with defaults.
  if (_loaded) toolModes_->writePrefs();
}

void SketchpadScreen::_savePrefsDebounced() { _prefsSaveTimer.start(kPrefsSaveMs); }

void SketchpadScreen::_noteLastPage() {
  // Before the page is restored the view still stands at its start, and noting that would lose the
  // page kept from the last time.
  if (!_loaded || !_pageRestored || !view_) return;
  Repo::setSketchLastPage(docId_, view_->mostVisiblePage());
}

void SketchpadScreen::_onViewMoved() {
  writeAlong_->onViewMoved();
  if (!_overviewOpen) chromeHiding_.viewMoved();
  docks_->viewMoved(_pageRestored && !_overviewOpen);
  // Each move starts the timer again, so the page is noted once the view has come to rest and not
  // during the scroll.
  _resumeTimer.start(kResumeMs);
  // A plain scroll changes neither zoom nor fit and saves nothing. While loading, the view's zoom
  // is not yet the stored one, so it must not be written over it.
  if (_pageRestored && (view_->zoom() != _prefs.zoom || view_->autoFit() != _prefs.zoomFit))
    _savePrefsDebounced();
}

// The zoom the sketchpad was left at unless it was left fitting; applied before its page is found.
void SketchpadScreen::_restoreZoom() {
  if (_prefs.zoomFit) return;  // the view fits the pages by itself
  // The view needs its size before a zoom can be applied. The lock, which _load has already set,
  // is lifted for this one call and then put back as the preferences have it.
  layoutChildren();
  view_->setZoomLocked(false);
  view_->applyZoom(QPointF(), _prefs.zoom);
  view_->setZoomLocked(_prefs.zoomLocked);
}

// ---- loading ----

QCoro::Task<> SketchpadScreen::_load() {
  QPointer<View> self = guard();
  _prefs = SketchPrefs::load(docId_);
  _tools->fingerMode = _prefs.fingerMode;
  _tools->replayInk = _prefs.replayInk;
  view_->setZoomLocked(_prefs.zoomLocked);
  view_->setSpread(_prefs.viewMode == u"spread");
  view_->setHorizontal(_prefs.scrollDir == u"horizontal");
  toolModes_->loadPalette();
  _tools->activePageDark = [this]() -> std::optional<bool> {
    if (_pages.isEmpty()) return false;
    return SketchToolController::isDarkPage(_pages[std::clamp(_activePage, 0, int(_pages.size()) - 1)].bg);
  };
  _tools->isPalm = [this](int pointer) { return _palmPointers.contains(pointer); };
  _syncDrawingEnabled();
  co_await ui::afterNextFrame();
  if (!self) co_return;
  // Comes first of the reads, because the media check and the text migration both go through
  // _pages.
  co_await _readStructure();
  if (!self) co_return;
  co_await media_->check();
  if (!self) co_return;
  // The function object is a local, so it lives in the coroutine frame until housekeeping has
  // finished with it.
  const std::function<QCoro::Task<>()> migrate = [this]() { return _migrateLegacyText(); };
  co_await Repo::housekeeping(migrate);
  if (!self) co_return;
  const QString toolPrefs = co_await Repo::sketchToolPrefs(docId_);
  if (!self) co_return;
  toolModes_->adoptStoredPrefs(toolPrefs);
  co_await _reloadAttachments();
  if (!self) co_return;
  // The recordings have just been read. A recording that is already running for this sketchpad
  // gives the tools its id here, before the first stroke can be drawn.
  recordings_->stampTools();
  co_await attachments_->load();
  if (!self) co_return;
  // From here on pages may be built, tool preferences written and remote updates followed; the
  // calls below depend on it, as _rebuildPages does nothing before.
  _loaded = true;
  toolsSub_ = _tools->listen([this] { _syncChrome(); });
  _rebuildPages();
  _syncChrome();
  entrance_.entranceReady();
  // Zoom comes before the page, since a page's offset depends on how large the pages are.
  _restoreZoom();
  // A page asked for by the opener wins over the one kept from last time. Page 0 needs no scroll,
  // as the view starts there.
  const std::optional<int> start = sketchPage_ ? sketchPage_ : Repo::sketchLastPage(docId_);
  if (start && *start >= 1) _scrollToPage(*start);
  // Set after the scroll, so that the moves made by loading itself are not stored as the user's.
  _pageRestored = true;
  uncaught::launch(media_->fetch());
  uncaught::launch(media_->ensureUploaded());
}

QCoro::Task<> SketchpadScreen::_readStructure() {
  QPointer<View> self = guard();
  int count = co_await Repo::sketchPageCount(docId_);
  if (!self) co_return;
  if (count == 0) {
    // An empty sketchpad gets its first page; a view-only one shows a blank page and stays empty.
    if (!Repo::isViewOnly(docId_)) co_await Repo::sketchAddPage(docId_);
    if (!self) co_return;
    count = 1;
  }
  const QString legacyPaper = co_await Repo::sketchPaper(docId_);
  QList<PageSettings> pages;
  pages.reserve(count);
  // The pages are gathered in a local list and put in place together with the count after the last
  // await. Other code that runs during the awaits sees the old pages whole, not a half-read list.
  for (int i = 0; i < count; ++i) {
    // Lets the event loop run now and then during a long read. If kYieldEveryPages were 10, that
    // would be at i = 9, 19 and 29.
    if (i % kYieldEveryPages == kYieldEveryPages - 1) {
      co_await Clock::delay(0);
      if (!self) co_return;
    }
    const std::optional<QString> text = co_await Repo::sketchPageSettings(docId_, i);
    pages.append(PageSettings::fromJson(text, legacyPaper));
  }
  if (!self) co_return;
  _pageCount = count;
  _pages = pages;
  // The list may have become shorter: page 7 of a sketchpad that now has 5 pages becomes page 4.
  _activePage = std::clamp(_activePage, 0, count - 1);
}

QCoro::Task<> SketchpadScreen::_migrateLegacyText() {
  if (Repo::isViewOnly(docId_)) co_return;
  QPointer<View> self = guard();
  for (int i = 0; self && i < _pageCount && i < _pages.size(); ++i) {
    QCoro::Task<std::optional<PageSettings>> move =
        page_settings_writes::moveTextIntoBox(docId_, i, _pages[i]);
    const std::optional<PageSettings> moved = co_await std::move(move);
    if (!self) co_return;
    if (moved && i < _pages.size()) _pages[i] = *moved;
  }
}

QCoro::Task<> SketchpadScreen::_reloadAttachments() {
  QPointer<View> self = guard();
  co_await recordings_->reload();
  if (!self) co_return;
  co_await attachments_->reload();
}

QCoro::Task<> SketchpadScreen::_reloadAll() {
  QPointer<View> self = guard();
  co_await _readStructure();
  if (!self) co_return;
  co_await media_->check();
  if (!self) co_return;
  // Passed on as the canvases' generation and the overview's revision, which tells them that the
  // content changed even where the page settings look the same.
  ++_reloadGen;
  _rebuildPages();
  _syncChrome();
  attachments_->rebuild();
  uncaught::launch(media_->fetch());
  uncaught::launch(media_->ensureUploaded());
}

void SketchpadScreen::_onDocUpdates() {
  if (!_loaded) return;
  remoteFollower_.changed();
}

// A reload has to wait while something on a page is held or touched, a stroke is being drawn,
// media are being added or this sketchpad is recording.
bool SketchpadScreen::_reloadHeldBack() const {
  if (_tools->claimed || _tools->touchCount != 0) return true;
  // A reload re-reads the page under the pen and would drop the stroke being drawn.
  if (_tools->cancelStroke) return true;
  return _mediaBusy || RecordingCenter::activeFor(docId_);
}

void SketchpadScreen::_remoteReload() {
  // The steps carry page settings from before the remote change, so undoing one now would write
  // old content over the new.
  history_.clear();
  uncaught::launch(_reloadAll());
  uncaught::launch(_reloadAttachments());
}

// ---- undo and redo ----

void SketchpadScreen::_pushEdit(SketchEdit edit) { history_.push(std::move(edit)); }

QCoro::Task<> SketchpadScreen::_undo() {
  // The flush runs before _applyStep picks a step, so that typing still pending is dealt with
  // ahead of older edits.
  _flushTextEdit();
  return _applyStep(true);
}

QCoro::Task<> SketchpadScreen::_redo() { return _applyStep(false); }

QCoro::Task<> SketchpadScreen::_applyStep(bool undo) {
  if (!_loaded) co_return;
  // Kept in the coroutine frame while it runs, because the task it returns may still use what the
  // function captured.
  const std::optional<SketchEdit::Action> action = history_.begin(undo);
  if (!action) co_return;
  QPointer<View> self = guard();
  writeAlong_->onHistoryStep();
  // An error is logged and not thrown on. The step may have stored part of its work, so finish()
  // and the reload follow in either case and the pages show what the store holds.
  std::exception_ptr failure;
  try {
    QCoro::Task<> run = (*action)();
    co_await std::move(run);
  } catch (...) {
    failure = std::current_exception();
  }
  // The step stays where it was moved; nothing is retried.
  if (failure)
    qWarning().noquote() << QString::fromLatin1(undo ? "undo failed: " : "redo failed: ") +
                                errorText(failure);
  if (!self) co_return;
  history_.finish();
  co_await _reloadAll();
}

// ---- drawing and chrome hooks ----

void SketchpadScreen::_syncDrawingEnabled() {
  const bool changed = toolModes_->syncDrawing(_overviewOpen);
  // The pages offer their images' overlay by it.
  if (changed && view_ && _loaded) view_->refresh();
}

void SketchpadScreen::setToolsOn(bool on) {
  // Tools and text mode exclude each other. The open edit is ended while text mode is still on,
  // and the pages are rebuilt so that their canvases let go of the text controller.
  if (on && toolModes_->textMode()) {
    _stopTextEdit();
    toolModes_->setTextMode(false);
    _tapPoint.reset();
    _rebuildPages();
  }
  toolModes_->setToolsOn(on);
  _syncDrawingEnabled();
  _syncChrome();
}

void SketchpadScreen::setTextMode(bool on) {
  if (!on) {
    _stopTextEdit();
    _tapPoint.reset();
  }
  toolModes_->setTextMode(on);
  _syncDrawingEnabled();
  // Gives the canvases the new mode, which _paramsFor reads from toolModes_.
  _rebuildPages();
  _syncChrome();
}

void SketchpadScreen::setOverviewOpen(bool on) {
  if (on)
    _openOverview();
  else
    _closeOverview();
}

// ---- the page overview ----

void SketchpadScreen::_openOverview() {
  if (_overviewOpen || !_loaded) return;
  _stopTextEdit();
  menus_->closeAll();
  chromeHiding_.show();
  _overviewOpen = true;
  // The page and the offsets are noted while the view is still shown, for the way back in
  // _closeOverview.
  _overviewPage = view_->currentPage();
  _overviewReturn = OverviewReturn{view_->hScroll(), _pageCount, view_->vScroll()};
  overviewLayer_->setActive(true);
  // _overviewOpen has to be true by now, or _syncOverview would return without making the grid.
  _syncOverview();
  view_->hide();
  _syncDrawingEnabled();
  _syncChrome();
  layoutChildren();
}

void SketchpadScreen::_closeOverview() {
  if (!_overviewOpen) return;
  const std::optional<OverviewReturn> back = std::exchange(_overviewReturn, std::nullopt);
  _overviewOpen = false;
  overviewLayer_->setActive(false);
  // A cell of the overview may be the caller.
  overview_->hide();
  overview_->deleteLater();
  overview_ = nullptr;
  view_->show();
  _syncDrawingEnabled();
  _syncChrome();
  layoutChildren();
  if (!back) return;
  // With the same number of pages the old offsets are restored exactly. Otherwise they may point
  // at other content, so the remembered page is used, clamped: page 8 with 7 pages left becomes
  // page 6.
  if (_pageCount == back->pageCount) {
    view_->jumpToOffsets(back->h, back->v);
    return;
  }
  _scrollToPage(std::clamp(_overviewPage, 0, std::max(_pageCount - 1, 0)));
}

void SketchpadScreen::_openFromOverview(int page) {
  if (!_overviewOpen) return;
  // The PDF page is asked for now and not released, so that it is on its way before the jump.
  if (page >= 0 && page < _pages.size() && _pages[page].pdfId) {
    const PageSettings& s = _pages[page];
    // The width asked for is the screen's, at least 120, times the zoom: 1000 at a zoom of 1.5
    // asks for 1500.
    PdfCache::request(*s.pdfId, s.pdfPage, std::max(double(width()), 120.0) * view_->zoom(), s.pdfAspect);
  }
  // Dropped first, so that _closeOverview does not go back to the old place before the jump to the
  // chosen page.
  _overviewReturn.reset();
  _closeOverview();
  _scrollToPage(page);
  _syncChrome();
}

void SketchpadScreen::_syncOverview() {
  if (!_overviewOpen) return;
  const bool readOnly = Repo::isViewOnly(docId_);
  OverviewGrid::Fields f;
  f.docId = docId_;
  f.pageCount = _pageCount;
  f.pages = _pages;
  f.revision = _reloadGen;
  f.currentPage = _overviewPage;
  f.readOnly = readOnly;
  QPointer<SketchpadScreen> self(this);
  f.onOpen = [self](int page) {
    if (self) self->_openFromOverview(page);
  };
  f.onDelete = [self](int page) {
    if (self) uncaught::launch(self->_deletePage(page));
  };
  f.onAddAfter = [self](int page) {
    if (self) uncaught::launch(self->_addPageAfter(page));
  };
  f.onDuplicate = [self](int page) {
    if (self) uncaught::launch(self->_duplicatePage(page));
  };
  f.onMove = [self](int from, int to) {
    if (self) uncaught::launch(self->_movePage(from, to));
  };
  if (!readOnly)
    f.onToggleBookmark = [self](int page) {
      if (self) uncaught::launch(self->_toggleBookmark(page));
    };
  f.onDeletePages = [self](QList<int> pages) {
    if (self) uncaught::launch(self->_deletePages(pages));
  };
  f.onDuplicatePages = [self](QList<int> pages) {
    if (self) uncaught::launch(self->_duplicatePages(pages));
  };
  f.onBookmarkPages = [self](QList<int> pages, bool on) {
    if (self) uncaught::launch(self->_bookmarkPages(pages, on));
  };
  // An open grid takes the new fields and stays, so a reload does not build it again under the
  // user's hand.
  if (overview_) {
    overview_->setFields(std::move(f));
    return;
  }
  overview_ = new OverviewGrid(std::move(f), this);
  overview_->show();
}

SketchpadPdfHooks SketchpadScreen::_pdfHooks() {
  SketchpadPdfHooks hooks;
  // Returns a copy, unlike the media hook below, so an import or export can keep it while the
  // screen's own list changes.
  hooks.pages = [this] { return _pages; };
  hooks.closePanels = [this] { menus_->setSettingsOpen(false); };
  hooks.flushText = [this] { _flushTextEdit(); };
  hooks.setBusy = [this](bool busy) { setMediaBusy(busy); };
  hooks.toast = [this](const QString& text) { _toast(text); };
  hooks.pushEdit = [this](SketchEdit edit) { _pushEdit(std::move(edit)); };
  hooks.reloadAll = [this] { return _reloadAll(); };
  hooks.scrollToPage = [this](int page) { _scrollToPage(page); };
  return hooks;
}

SketchpadMissingMediaHooks SketchpadScreen::_mediaHooks() {
  SketchpadMissingMediaHooks hooks;
  hooks.pages = [this]() -> const QList<PageSettings>& { return _pages; };
  hooks.loaded = [this] { return _loaded; };
  hooks.busy = [this] { return _mediaBusy; };
  hooks.setBusy = [this](bool busy) { setMediaBusy(busy); };
  hooks.toast = [this](const QString& text) { _toast(text); };
  // The higher generation tells the canvases that their media changed; the page settings alone are
  // still the same.
  hooks.refreshPages = [this] {
    ++_reloadGen;
    view_->refresh();
  };
  hooks.relayout = [this] { layoutChildren(); };
  return hooks;
}

void SketchpadScreen::_revealOnPage(int page, double y) {
  if (_prefs.scrollDir == u"horizontal") {
    _scrollToPage(page);
    return;
  }
  const sketch_layout::Layout layout = view_->pageLayout();
  // In a spread two pages share a row, so pages 6 and 7 are both in row 3.
  const int row = _prefs.viewMode == u"spread" ? page / 2 : page;
  revealTo_ = std::clamp(layout.rowOffset(row) + y * layout.pageWidthAt() - view_->height() / 3.0, 0.0,
                         layout.vMaxExtent());
  // Set before the value goes back to 0, since the listener uses it at once: at 0 it lands on the
  // current offset and the view does not jump. A second call during a running animation starts
  // from where the view is.
  revealFrom_ = view_->vScroll();
  if (!revealSub_.active()) {
    revealSub_ = reveal_.listen([this] {
      if (view_)
        view_->jumpToOffsets(view_->hScroll(), revealFrom_ + (revealTo_ - revealFrom_) * reveal_.value());
    });
  }
  reveal_.setValue(0);
  reveal_.animateTo(1, 380, ui::curves::easeOutCubic);
}

SketchpadPlaybackHooks SketchpadScreen::_playbackHooks() {
  SketchpadPlaybackHooks hooks;
  // The list in memory changes first and is then saved, as save() writes what the list holds.
  hooks.changed = [this](const SketchRecording& r) {
    recordings_->store(r);
    uncaught::launch(recordings_->save());
  };
  hooks.edited = [this](const SketchRecording& r) { uncaught::launch(recordings_->replace(r)); };
  hooks.pin = [this](const QString& id) { uncaught::launch(attachments_->attachRecording(id)); };
  hooks.pinnedHere = [this](const QString& id) {
    if (_pages.isEmpty()) return false;
    const PageSettings& page = _pages[std::clamp(_activePage, 0, int(_pages.size()) - 1)];
    return std::any_of(page.audio.cbegin(), page.audio.cend(),
                       [&](const PageAudio& chip) { return chip.id == id; });
  };
  hooks.locate = [this] { uncaught::launch(recordings_->trackInk()); };
  hooks.toast = [this](const QString& text) { _toast(text); };
  hooks.relayout = [this] { layoutChildren(); };
  return hooks;
}

SketchpadRecordingsHooks SketchpadScreen::_recordingsHooks() {
  SketchpadRecordingsHooks hooks;
  hooks.pageCount = [this] { return _pageCount; };
  hooks.dropChips = [this](QString id) { return attachments_->dropChips(std::move(id)); };
  hooks.confirm = [this](QString title, QString message) {
    return _confirmDelete(std::move(title), std::move(message));
  };
  hooks.setBusy = [this](bool busy) { setMediaBusy(busy); };
  hooks.toast = [this](const QString& text) { _toast(text); };
  hooks.changed = [this] { attachments_->rebuild(); };
  hooks.reveal = [this](int page, double y) { _revealOnPage(page, y); };
  return hooks;
}

SketchpadAttachmentsHooks SketchpadScreen::_attachmentsHooks() {
  SketchpadAttachmentsHooks hooks;
  // A reference that can be written through: the attachments change the page settings in place.
  hooks.pages = [this]() -> QList<PageSettings>& { return _pages; };
  hooks.activePage = [this] { return _activePage; };
  hooks.setActivePage = [this](int page) { _activePage = page; };
  // A step holds the page's settings as text from before and after, so undo and redo each write
  // one of them.
  hooks.pushSettingsStep = [this](int page, const QString& before, const QString& after) {
    _pushEdit(sketch_history::settingsEdit(docId_, page, before, after));
  };
  hooks.insertImage = [this](QByteArray bytes) { return _insertImage(std::move(bytes)); };
  hooks.replayInk = [this] { return _prefs.replayInk; };
  hooks.setReplayInk = [this](bool on) {
    _prefs.replayInk = on;
    _savePrefs();
    _tools->replayInk = on;
  };
  hooks.opened = [this](bool open) {
    if (open && menus_->settingsOpen()) menus_->setSettingsOpen(false);
    if (open && menus_->pageSetupOpen()) menus_->setPageSetupOpen(false);
    docks_->bottomBar()->setAttachmentsOpen(open);
  };
  hooks.refreshPages = [this] { view_->refresh(); };
  hooks.reveal = [this](int page, double y) { _revealOnPage(page, y); };
  hooks.toast = [this](const QString& text) { _toast(text); };
  hooks.relayout = [this] { layoutChildren(); };
  return hooks;
}

SketchpadMenusHooks SketchpadScreen::_menusHooks() {
  SketchpadMenusHooks hooks;
  hooks.prefs = [this]() -> const SketchPrefs& { return _prefs; };
  hooks.changePrefs = [this](const SketchGearPanel::Change& change) { _changePrefs(change); };
  hooks.changeGestures = [this](const SketchGesturesPanel::Change& change) {
    change(_prefs);
    _savePrefs();
  };
  hooks.paperSummary = [this]() -> std::optional<QString> {
    if (_pages.isEmpty()) return std::nullopt;
    return sketch_paper::summary(_pages[std::clamp(view_->mostVisiblePage(), 0, int(_pages.size()) - 1)]);
  };
  hooks.deleteSketchpad = [this] { uncaught::launch(_deleteSketchpad()); };
  hooks.importPdf = [this] { uncaught::launch(pdf_->importPdf()); };
  hooks.exportPdf = [this] { uncaught::launch(pdf_->exportPdf()); };
  // Also makes the page most in view the active one, because the edits from the panel go to the
  // active page.
  hooks.pageToSetUp = [this]() -> std::optional<PageSettings> {
    if (_pages.isEmpty()) return std::nullopt;
    _activePage = std::clamp(view_->mostVisiblePage(), 0, int(_pages.size()) - 1);
    return _pages[_activePage];
  };
  hooks.pageIsDefault = [this] { return _gridIsDefault(); };
  hooks.pageSetupActions = [this] {
    SketchPageSetupPanel::Actions actions;
    actions.onEdit = [this](SketchPageSetupPanel::Change change) {
      uncaught::launch(_editActivePage(change));
    };
    actions.onSpacingPreview = [this](double gap) { _previewSpacing(gap); };
    actions.onSpacingCommit = [this](double gap) { uncaught::launch(_commitSpacing(gap)); };
    actions.onApplyToAll = [this] { uncaught::launch(_applyGridToAll()); };
    actions.onSetDefault = [this](bool on) { _setGridDefault(on); };
    actions.onReset = [this] { uncaught::launch(_restoreGridDefault()); };
    return actions;
  };
  hooks.zoom = [this] { return view_->zoom(); };
  hooks.minZoom = [this] { return view_->minZoom(); };
  hooks.zoomActions = [this] {
    SketchZoomPanel::Actions actions;
    actions.onZoom = [this](double zoom) { _applyZoom(zoom); };
    actions.onFit = [this] { _fitZoom(); };
    actions.onToggleLock = [this] { _toggleZoomLock(); };
    return actions;
  };
  hooks.changed = [this] {
    _syncChrome();
    view_->refresh();  // the outline over the page set up
  };
  hooks.relayout = [this] { layoutChildren(); };
  return hooks;
}

SketchWriteAlongHooks SketchpadScreen::_writeAlongHooks() {
  // The lambdas hold a plain this, and view a plain pointer, so the destructor frees writeAlong_
  // before it deletes the view.
  SketchWriteAlongHooks hooks;
  hooks.host = this;
  hooks.view = view_;
  hooks.prefs = [this]() -> const SketchPrefs& { return _prefs; };
  hooks.viewOnly = [this] { return Repo::isViewOnly(docId_); };
  hooks.overviewOpen = [this] { return _overviewOpen; };
  hooks.pages = [this]() -> const QList<PageSettings>& { return _pages; };
  hooks.pageApis = [this]() -> const QHash<int, PageCanvasApi*>& { return _pageApis; };
  hooks.topInset = [] { return double(doc_header::kBarHeight); };
  hooks.bottomInset = [] { return double(doc_header::kBarHeight); };
  hooks.drawingEnabled = [this] { return _tools->drawingEnabled; };
  return hooks;
}

void SketchpadScreen::setMediaBusy(bool busy) {
  // Besides showing in the bottom bar, the flag holds back remote reloads through _reloadHeldBack.
  _mediaBusy = busy;
  docks_->bottomBar()->setBusy(busy);
}

void SketchpadScreen::_toast(const QString& text) {
  if (isVisible()) doc_header::showDocToast(this, text);
}

// A canvas that leaves removes the entry only if it is still its own. When a new canvas for the
// page has registered before the old one goes, the new entry stays.
void SketchpadScreen::_registerPage(int page, PageCanvasApi* api, bool registered) {
  if (registered)
    _pageApis.insert(page, api);
  else if (_pageApis.value(page) == api)
    _pageApis.remove(page);
}

// ---- the pages ----

PageCanvas* SketchpadScreen::pageCanvas(int page) const { return view_ ? view_->canvas(page) : nullptr; }

PageCanvasParams SketchpadScreen::_paramsFor(int page, double width) const {
  PageCanvasParams p;
  p.docId = docId_;
  p.pageIndex = page;
  p.pageWidth = width;
  p.scale = width / 450;
  p.settings = _pages.value(page);
  p.tools = _tools.get();
  p.generation = _reloadGen;
  p.textMode = toolModes_->textMode();
  if (_editPage == page) p.editingBoxId = _editBoxId;
  if (toolModes_->textMode()) p.textController = &const_cast<SketchpadScreen*>(this)->_textCtl;
  p.find = find_->findFor(page);
  QPointer<SketchpadScreen> self(const_cast<SketchpadScreen*>(this));
  p.outlined = menus_->pageSetupOpen() && page == _activePage;
  p.onActivate = [self](int index) {
    if (!self) return;
    const bool moved = index != self->_activePage;
    self->_activePage = index;
    if (moved && self->menus_->pageSetupOpen())
      self->view_->refresh();  // the outline moves to the page set up
    // The keys of the ink (Delete, Ctrl+C, Ctrl+V, Ctrl+Z) come to the sketchpad once a page is touched.
    if (!self->toolModes_->textMode()) self->setFocus(Qt::MouseFocusReason);
    self->_syncPageSetupPanel();
    // The mouse and the pen write as soon as they touch a page: the tools come on with them.
    if (!self->toolModes_->toolsOn() && !self->toolModes_->textMode() && !self->_overviewOpen &&
        !Repo::isViewOnly(self->docId_)) {
      self->docks_->setDockByPen(true);
      self->setToolsOn(true);
    }
  };
  p.onStartBoxEdit = [self](int index, const QString& id) {
    if (self) uncaught::launch(self->_startBoxEdit(index, id));
  };
  p.onEmptyTextTap = [self](int index, QPointF point) {
    if (self) self->_onTextModeClick(index, point);
  };
  p.onDeleteBox = [self](int index, const QString& id) {
    if (self) uncaught::launch(self->_deleteTextBox(index, id));
  };
  p.onStopTextEdit = [self] {
    if (self) self->_stopTextEdit();
  };
  p.onOpenChip = [self](const QString& chipId) {
    if (self) self->attachments_->openChip(chipId);
  };
  p.chipInfo = [self](const QString& chipId) -> std::optional<sketch_cover::CoverChip> {
    return self ? self->attachments_->chipInfo(chipId) : std::nullopt;
  };
  p.onPreviewImage = [self](const PageImage& image) {
    if (self) self->attachments_->previewPageImage(image);
  };
  p.onUnpinImage = [self, page](const PageImage& image) {
    if (self) uncaught::launch(self->attachments_->unpinPageImage(page, image));
  };
  p.onRegister = [self](int index, PageCanvasApi* api, bool on) {
    if (self) self->_registerPage(index, api, on);
  };
  p.onEdit = [self](SketchEdit edit) {
    if (self) self->_pushEdit(std::move(edit));
  };
  p.onPenStroke = [self](int index, QRectF box) {
    if (self) self->writeAlong_->_onPenStroke(index, box);
  };
  p.barObstacles = [self]() -> QList<QRectF> {
    QList<QRectF> docks;
    if (!self) return docks;
    for (const FloatingDock* dock : {self->docks_->floatingDock(), self->docks_->textFloatingDock()})
      if (dock && dock->isVisible()) docks << QRectF(dock->mapToGlobal(QPointF()), QSizeF(dock->size()));
    return docks;
  };
  p.onSettingsStored = [self](int index, const PageSettings& settings) {
    if (self && index >= 0 && index < self->_pages.size()) self->_pages[index] = settings;
  };
  p.onSettingsEdit = [self, page](const QString& before, const QString& after) {
    if (!self || before == after) return;
    self->_pushEdit(sketch_history::settingsEdit(self->docId_, page, before, after));
  };
  return p;
}

void SketchpadScreen::_rebuildPages() {
  if (!_loaded) return;
  // The view needs just the proportions to place the pages; the rest of the settings reach a
  // canvas through _paramsFor.
  QList<double> aspects;
  aspects.reserve(_pages.size());
  for (const PageSettings& page : std::as_const(_pages)) aspects << page.aspect();
  view_->setPages(aspects);
  _syncOverview();
}

void SketchpadScreen::layoutChildren() {
  const double top = doc_header::kBarHeight;
  const double bottom = doc_header::kBarHeight;
  // The view fills the whole screen and the bars float over it; the insets tell it how much they
  // cover at top and bottom.
  view_->setGeometry(rect());
  view_->setInsets(top, bottom);
  // Beside the pages the chrome's edges fade into the page area's ground.
  view_->edgeTints().setBase(ui::Theme::of(this).dark ? std::nullopt
                                                      : std::optional<QColor>(QColor::fromRgba(0xFFC9D2D4)));
  writeAlong_->layout();
  headerFade_->setGeometry(0, 0, width(), int(top));
  headerFade_->raise();
  // At 0 the chrome stands in place, and at 1 the curve gives 1 and the bar has moved by the full
  // 44. The value between follows the ease-out.
  docks_->layout(int(bottom), int(std::lround(44 * ui::curves::easeOutCubic(chromeDrop_.value()))));
  media_->layout(int(top));
  // Above the player bar while one shows, so that neither covers the other.
  attachments_->layout(int(top), height() - int(bottom) - 8 - playback_->shownHeight());
  // The overview is raised over the pages, and then the header and the bottom bar over it. The
  // menus, docks and player are laid out after that.
  if (overview_) {
    overview_->setGeometry(0, int(top), width(), std::max(0, height() - int(top + bottom)));
    overview_->raise();
    headerFade_->raise();
    docks_->raiseBar();
  }
  menus_->layout(int(top), int(bottom));
  docks_->layoutDocks();
  playback_->layout();
}

void SketchpadScreen::_scrollToPage(int page) {
  if (_pages.isEmpty()) return;
  // The page's offset depends on the view's size, so the layout is brought up to date before the
  // jump. The number is clamped, so a page past the end leads to the last one.
  layoutChildren();
  const int index = std::clamp(page, 0, int(_pages.size()) - 1);
  _activePage = index;
  view_->jumpToPage(index);
}
