#include "screens/sketch/sketchpad_screen.h"

#include <QtCore/QPointer>
#include <algorithm>

#include "audio/audio_player_io.h"
#include "audio/playback_center.h"
#include "audio/recording_center.h"
#include "base/clock.h"
#include "base/uncaught.h"
#include "platform/kv_io.h"
#include "repo/repo.h"
#include "screens/panes/doc_menus.h"
#include "screens/panes/open_doc.h"
#include "screens/sketch/sketch_text.h"
#include "screens/sketch/sketch_thumb.h"
#include "ui/scroll_view.h"

namespace {

// The pages' column: as tall as its pages, laid out by the screen.
class PageColumn : public QWidget {
 public:
  explicit PageColumn(QWidget* parent) : QWidget(parent) {}
  QSize sizeHint() const override { return {width(), extent}; }
  int extent = 0;
};

QString errorText(const std::exception_ptr& error) { return uncaught::errorText(error); }

}  // namespace

SketchpadScreen::SketchpadScreen(const DocScreenArgs& args, QWidget* parent)
    : SketchpadScreen(args.doc.id, args.sketchPage, parent) {}

SketchpadScreen::SketchpadScreen(QString docId, std::optional<int> sketchPage, QWidget* parent)
    : ui::View(parent), docId_(std::move(docId)), sketchPage_(sketchPage) {
  _tools = std::make_unique<SketchToolController>();
  _tools->inkToShape = KV::get(QStringLiteral("qen:sketch:inkToShape")) == QStringLiteral("1");
  _tools->neatInk = KV::get(QStringLiteral("qen:sketch:neatInk")) == QStringLiteral("1");

  scroll_ = new ui::ScrollView(ui::ScrollAxis::Vertical, this);
  // Fingers pan the view; the mouse and the pen write on the pages.
  scroll_->setDragDevices({ui::PointerDevice::Touch});
  column_ = new PageColumn(scroll_);
  scroll_->setContent(column_);

  _openedUpdatedMs = Repo::docUpdatedMs(docId_);
  _tools->viewOnly = Repo::isViewOnly(docId_);
  uncaught::launch(_load());
  if (std::optional<BackgroundPlayback> handed = PlaybackCenter::reclaim(docId_)) {
    _player = std::move(handed->player);
    if (const auto* rec = std::any_cast<SketchRecording>(&handed->recording)) _playing = *rec;
  }
  RecordingCenter::docVisible(docId_, true);
  docUpdatesSub_ = Repo::docUpdates.listen([this](const int&) { _onDocUpdates(); });
}

SketchpadScreen::~SketchpadScreen() {
  docUpdatesSub_.cancel();
  RecordingCenter::docVisible(docId_, false);
  if (_player && _playing) {
    if (!PlaybackCenter::adopt(docId_, std::any(*_playing), _player)) _player->dispose();
  } else if (_player) {
    _player->dispose();
  }
  // The cover is made again only when the sketchpad changed while it was open.
  if (Repo::docUpdatedMs(docId_) != _openedUpdatedMs) SketchThumbStore::regenerate(docId_);
  // Pages unregister as they go; the map must not outlive them pointing anywhere.
  for (PageCanvas* canvas : canvases_) delete canvas;
  canvases_.clear();
  entrance_.dispose();
}

void SketchpadScreen::showEvent(QShowEvent* event) {
  ui::View::showEvent(event);
  if (!shownOnce_) {
    shownOnce_ = true;
    entrance_.didChangeDependencies(this);
  }
}

// ---- loading ----

QCoro::Task<> SketchpadScreen::_load() {
  QPointer<View> self = guard();
  _tools->activePageDark = [this]() -> std::optional<bool> {
    if (_pages.isEmpty()) return false;
    return SketchToolController::isDarkPage(_pages[std::clamp(_activePage, 0, int(_pages.size()) - 1)].bg);
  };
  _tools->isPalm = [this](int pointer) { return _palmPointers.contains(pointer); };
  _syncDrawingEnabled();
  co_await page_canvas::endOfFrame();
  if (!self) co_return;
  co_await _readStructure();
  if (!self) co_return;
  const std::function<QCoro::Task<>()> migrate = [this]() { return _migrateLegacyText(); };
  co_await Repo::housekeeping(migrate);
  if (!self) co_return;
  const QString toolPrefs = co_await Repo::sketchToolPrefs(docId_);
  if (!self) co_return;
  if (!toolPrefs.isEmpty()) _tools->applyPrefsJson(toolPrefs);
  _savedToolPrefs = _tools->toPrefsJson();
  co_await _reloadRecordings();
  if (!self) co_return;
  _loaded = true;
  _rebuildPages();
  entrance_.entranceReady();
  const std::optional<int> start = sketchPage_ ? sketchPage_ : Repo::sketchLastPage(docId_);
  if (!start || *start < 1) {
    _pageRestored = true;
  } else {
    _scrollToPage(*start);
    _pageRestored = true;
  }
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
  for (int i = 0; i < count; ++i) {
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
  _activePage = std::clamp(_activePage, 0, count - 1);
}

QCoro::Task<> SketchpadScreen::_migrateLegacyText() {
  if (Repo::isViewOnly(docId_)) co_return;
  QPointer<View> self = guard();
  for (int i = 0; self && i < _pageCount && i < _pages.size(); ++i) {
    const QString text = co_await Repo::sketchPageText(docId_, i);
    if (!self) co_return;
    if (text.trimmed().isEmpty()) continue;
    PageSettings& page = _pages[i];
    const double width = page.baseUnits();
    const double margin = page.marginWidth();
    const double x = page.vline ? page.vlineX * width + 10 : margin;
    const double y = margin;
    const double w = std::max(0.2 * width, width - x - margin);
    const double gap = page.lineGap;
    const double measured = sketch_text::measureLinedText(text, gap, w) + gap;
    const double h = std::clamp(measured, 2 * gap, std::max(2 * gap, page.aspect() * width - y));
    PageTextBox box;
    box.id = QStringLiteral("txt-") + repo::newId();
    box.x = x / width;
    box.y = y / width;
    box.w = w / width;
    box.h = h / width;
    box.md = text;
    page.texts.append(box);
    co_await Repo::sketchSetPageSettings(docId_, i, page.toJson());
    co_await Repo::sketchSetPageText(docId_, i, QString());
  }
}

QCoro::Task<> SketchpadScreen::_reloadRecordings() {
  QPointer<View> self = guard();
  const QString text = co_await Repo::sketchRecordings(docId_);
  if (!self) co_return;
  _recordings = SketchRecordings::parseList(text).items;
}

QCoro::Task<> SketchpadScreen::_reloadAll() {
  QPointer<View> self = guard();
  co_await _readStructure();
  if (!self) co_return;
  ++_reloadGen;
  _rebuildPages();
}

void SketchpadScreen::_onDocUpdates() {
  if (!_loaded || !Repo::updatedDocIds.contains(docId_)) return;
  if (_tools->claimed || _tools->touchCount != 0) return;
  // A reload re-reads the page under the pen and would drop the stroke being drawn.
  if (_tools->cancelStroke) return;
  if (_mediaBusy || RecordingCenter::activeFor(docId_)) return;
  const qint64 now = Clock::nowMs();
  if ((now - _lastRemoteReload) / 1000 < kRemoteReloadSecs) return;
  _lastRemoteReload = now;
  _undoStack.clear();
  _redoStack.clear();
  _editRevision.set(_editRevision.value() + 1);
  uncaught::launch(_reloadAll());
  uncaught::launch(_reloadRecordings());
}

// ---- undo and redo ----

void SketchpadScreen::_pushEdit(SketchEdit edit) {
  if (_applyingEdit) return;
  _undoStack.append(std::move(edit));
  while (_undoStack.size() > kMaxUndo) _undoStack.removeFirst();
  _redoStack.clear();
  _editRevision.set(_editRevision.value() + 1);
}

QCoro::Task<> SketchpadScreen::_undo() { return _applyStep(true); }

QCoro::Task<> SketchpadScreen::_redo() { return _applyStep(false); }

QCoro::Task<> SketchpadScreen::_applyStep(bool undo) {
  QList<SketchEdit>& from = undo ? _undoStack : _redoStack;
  QList<SketchEdit>& to = undo ? _redoStack : _undoStack;
  if (!_loaded || from.isEmpty() || _applyingEdit) co_return;
  QPointer<View> self = guard();
  SketchEdit step = from.takeLast();
  to.append(step);
  _editRevision.set(_editRevision.value() + 1);
  _applyingEdit = true;
  std::exception_ptr failure;
  try {
    const SketchEdit::Action& action = undo ? step.undo : step.redo;
    co_await action();
  } catch (...) {
    failure = std::current_exception();
  }
  // The step stays where it was moved; nothing is retried.
  if (failure)
    qWarning().noquote() << QString::fromLatin1(undo ? "undo failed: " : "redo failed: ") +
                                errorText(failure);
  if (!self) co_return;
  _applyingEdit = false;
  co_await _reloadAll();
}

// ---- drawing and chrome hooks ----

void SketchpadScreen::_syncDrawingEnabled() {
  _tools->viewOnly = Repo::isViewOnly(docId_);
  const bool enabled = !_tools->viewOnly && _toolsOn && !_overviewOpen && !_textMode;
  _tools->drawingEnabled = enabled;
  // A finger that draws must not pan the view as well.
  if (enabled && _tools->fingerMode)
    scroll_->setDragDevices({ui::PointerDevice::Trackpad});
  else
    scroll_->setDragDevices({ui::PointerDevice::Touch});
  if (!enabled && _tools->selectionOwner) _tools->selectionOwner->clearSelection();
}

void SketchpadScreen::setToolsOn(bool on) {
  _toolsOn = on;
  _syncDrawingEnabled();
}

void SketchpadScreen::setTextMode(bool on) {
  _textMode = on;
  _syncDrawingEnabled();
  _rebuildPages();
}

void SketchpadScreen::setOverviewOpen(bool on) {
  _overviewOpen = on;
  _syncDrawingEnabled();
}

void SketchpadScreen::_toast(const QString& text) {
  if (isVisible()) doc_header::showDocToast(this, text);
}

void SketchpadScreen::_registerPage(int page, PageCanvasApi* api, bool registered) {
  if (registered)
    _pageApis.insert(page, api);
  else if (_pageApis.value(page) == api)
    _pageApis.remove(page);
}

// ---- the pages ----

double SketchpadScreen::_pageWidth() const { return std::max(1.0, width() - 2 * kPageGap); }

PageCanvasParams SketchpadScreen::_paramsFor(int page) const {
  PageCanvasParams p;
  p.docId = docId_;
  p.pageIndex = page;
  p.pageWidth = _pageWidth();
  p.scale = p.pageWidth / 450;
  p.settings = _pages.value(page);
  p.tools = _tools.get();
  p.generation = _reloadGen;
  p.textMode = _textMode;
  QPointer<SketchpadScreen> self(const_cast<SketchpadScreen*>(this));
  p.onActivate = [self](int index) {
    if (self) self->_activePage = index;
  };
  p.onRegister = [self](int index, PageCanvasApi* api, bool on) {
    if (self) self->_registerPage(index, api, on);
  };
  p.onEdit = [self](SketchEdit edit) {
    if (self) self->_pushEdit(std::move(edit));
  };
  p.onSettingsEdit = [self, page](const QString& before, const QString& after) {
    if (!self || before == after) return;
    const QString id = self->docId_;
    SketchEdit edit;
    edit.undo = [id, page, before]() { return Repo::sketchSetPageSettings(id, page, before); };
    edit.redo = [id, page, after]() { return Repo::sketchSetPageSettings(id, page, after); };
    self->_pushEdit(std::move(edit));
  };
  return p;
}

void SketchpadScreen::_rebuildPages() {
  if (!_loaded) return;
  const int count = int(_pages.size());
  while (canvases_.size() > count) delete canvases_.takeLast();
  for (int i = 0; i < count; ++i) {
    if (i < canvases_.size()) {
      canvases_[i]->setParams(_paramsFor(i));
    } else {
      auto* canvas = new PageCanvas(_paramsFor(i), column_);
      canvas->show();
      canvases_.append(canvas);
    }
  }
  layoutChildren();
}

void SketchpadScreen::layoutChildren() {
  scroll_->setGeometry(rect());
  const double w = _pageWidth();
  double y = kPageGap;
  for (PageCanvas* canvas : canvases_) {
    if (canvas->params().pageWidth != w) {
      PageCanvasParams p = canvas->params();
      p.pageWidth = w;
      p.scale = w / 450;
      canvas->setParams(std::move(p));
    }
    const QSizeF size = canvas->pageSize();
    canvas->setGeometry(int(kPageGap), int(y), int(size.width()), int(std::ceil(size.height())));
    y += std::ceil(size.height()) + kPageGap;
  }
  auto* column = static_cast<PageColumn*>(column_);
  column->extent = int(y);
  column->resize(width(), int(y));
  scroll_->requestLayout();
}

void SketchpadScreen::_scrollToPage(int page) {
  if (canvases_.isEmpty()) return;
  layoutChildren();
  const int index = std::clamp(page, 0, int(canvases_.size()) - 1);
  _activePage = index;
  const double top = canvases_[index]->geometry().top() - kPageGap;
  scroll_->jumpTo(std::clamp(top, 0.0, scroll_->metrics().maxExtent));
}
