#pragma once
// The screen of one sketchpad: it reads the page structure from the
// document, shows the pages in a scrolling, zoomable page view under the
// document header and over the bottom bar, with the tool dock while the
// sketch tools are on; keeps the undo and redo lists of the steps its pages
// hand it, reloads when the document changes elsewhere, decides whether the
// pen may draw, and keeps the sketchpad's preferences and last page.
#include <QCoro/QCoroTask>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "audio/sketch_recordings.h"
#include "base/clock.h"
#include "base/observable.h"
#include "screens/sketch/floating_dock_model.h"
#include "screens/sketch/page_canvas.h"
#include "screens/sketch/sketch_find.h"
#include "screens/sketch/sketch_history.h"
#include "sketch_model/sketch_model.h"
#include "sketch_model/sketch_model_tools.h"
#include "sketch_model/sketch_prefs.h"
#include "theme/slide_over_route.h"
#include "ui/view.h"

class AudioPlayerController;
class DocHeaderBar;
class DocHeaderButton;
class EscapeLayer;
class FloatingDock;
class OverviewGrid;
class SketchBottomBar;
class SketchDock;
class SketchGearPanel;
class SketchHoverPreview;
class SketchPageIsland;
class SketchPageSetupPanel;
class SketchPageView;
class SketchZoomPanel;
class TextDock;
struct DocScreenArgs;

class SketchpadScreen : public ui::View {
 public:
  static constexpr int kMaxUndo = 100;
  static constexpr qint64 kRemoteReloadSecs = 3;
  static constexpr int kYieldEveryPages = 32;
  static constexpr qint64 kPrefsSaveMs = 500;
  static constexpr qint64 kResumeMs = 400;
  static constexpr qint64 kHoverMs = 700;
  static constexpr qint64 kTextSaveMs = 500;

  // sketchPage: the 0-based page to open at; none for the page last viewed.
  explicit SketchpadScreen(QString docId, std::optional<int> sketchPage = std::nullopt,
                           QWidget* parent = nullptr);
  explicit SketchpadScreen(const DocScreenArgs& args, QWidget* parent = nullptr);
  ~SketchpadScreen() override;

  const QString& docId() const { return docId_; }
  bool isLoaded() const { return _loaded; }
  int pageCount() const { return _pageCount; }
  const QList<PageSettings>& pages() const { return _pages; }
  int activePage() const { return _activePage; }
  int reloadGeneration() const { return _reloadGen; }
  SketchToolController& tools() { return *_tools; }
  SketchPageView* pageView() const { return view_; }
  SketchDock* dock() const { return dock_; }
  FloatingDock* floatingDock() const { return floating_; }
  SketchZoomPanel* zoomPanel() const { return zoomPanel_; }
  SketchPageSetupPanel* pageSetupPanel() const { return gridPanel_; }
  bool zoomOpen() const { return _zoomOpen; }
  bool pageSetupOpen() const { return _gridOpen; }
  bool settingsOpen() const { return _gearOpen; }
  SketchBottomBar* bottomBar() const { return bar_; }
  SketchPageIsland* pageIsland() const { return island_; }
  SketchGearPanel* settingsPanel() const { return gear_; }
  SketchHoverPreview* hoverPreview() const { return hover_; }
  // The page overview while it is open.
  OverviewGrid* overview() const { return overview_; }
  bool overviewOpen() const { return _overviewOpen; }
  DocHeaderButton* undoButton() const { return undoButton_; }
  DocHeaderButton* redoButton() const { return redoButton_; }
  const SketchPrefs& prefs() const { return _prefs; }
  bool toolsOn() const { return _toolsOn; }
  bool textMode() const { return _textMode; }
  TextDock* textDock() const { return textDock_; }
  // The box being edited: its page and id; none while no box is edited.
  std::optional<int> editPage() const { return _editPage; }
  const std::optional<QString>& editBoxId() const { return _editBoxId; }
  LinedTextController& textController() { return _textCtl; }
  // The canvas of a page; none for a page that is not built (beyond the pages, or far from view).
  PageCanvas* pageCanvas(int page) const;
  const QHash<int, PageCanvasApi*>& pageApis() const { return _pageApis; }
  qsizetype undoCount() const { return _undoStack.size(); }
  qsizetype redoCount() const { return _redoStack.size(); }
  // Moves on every push, undo and redo; the history buttons rebuild on it.
  Observable<int>& editRevision() { return _editRevision; }
  const QList<SketchRecording>& recordings() const { return _recordings; }
  bool pageRestored() const { return _pageRestored; }
  DocHeaderBar* header() const { return header_; }
  const SketchFind& find() const { return *find_; }

  // Hooks of the chrome: each change recomputes whether the pen may draw.
  void setToolsOn(bool on);
  void setTextMode(bool on);
  void setOverviewOpen(bool on);
  void setSettingsOpen(bool on);
  void setZoomOpen(bool on);
  // Opens the page setup of the page nearest the scroll position; closing it may lead back to the settings.
  void setPageSetupOpen(bool on, bool backToSettings = false);
  // A media operation (import, export, re-attach, insert) holds back remote reloads and shows the
  // bottom bar's progress ring.
  void setMediaBusy(bool busy);
  bool mediaBusy() const { return _mediaBusy; }

  // Pages of a picked PDF added after the last page as one undo step, or a sketchpad exported with its
  // data restored as a new one (sketchpad_pdf_import.cpp). Reports through toasts.
  QCoro::Task<> _importPdf();
  // The sketchpad as a standard or editable PDF, saved where the user chooses (sketchpad_pdf_export.cpp).
  QCoro::Task<> _exportPdf();

  void _savePrefs();
  void _savePrefsDebounced();
  void _noteLastPage();

  // Page operations (sketchpad_page_ops.cpp). Each structural one is one undo step and ends with a
  // reload; lists of pages are ascending 0-based indices. Bookmarks are not undone.
  // A page after page i (-1: before the first), with page i's paper.
  QCoro::Task<> _addPageAfter(int page);
  QCoro::Task<> _addPageAtEnd();
  QCoro::Task<> _deletePage(int page);
  QCoro::Task<> _deletePages(QList<int> pages);
  QCoro::Task<> _duplicatePage(int page);
  QCoro::Task<> _duplicatePages(QList<int> pages);
  QCoro::Task<> _movePage(int from, int to);
  QCoro::Task<> _toggleBookmark(int page);
  QCoro::Task<> _bookmarkPages(QList<int> pages, bool on);
  // Asks before pages are deleted; none: the window's dialog with "Cancel" and "Delete".
  std::function<QCoro::Task<bool>(QString title, QString message)> confirmDelete;

  // The paper of the active page (sketchpad_page_setup.cpp). Each edit is written at once and is one undo
  // step; the spacing is previewed on the active page and written to every page on release.
  QCoro::Task<> _editActivePage(std::function<void(PageSettings&)> change);
  void _previewSpacing(double gap);
  QCoro::Task<> _commitSpacing(double gap);
  QCoro::Task<> _applyGridToAll();
  void _setGridDefault(bool on);
  QCoro::Task<> _restoreGridDefault();
  // Zoom about the centre of the pages' area; none while the zoom is locked.
  void _applyZoom(double zoom);
  void _fitZoom();
  void _toggleZoomLock();

  void _pushEdit(SketchEdit edit);
  static SketchEdit _settingsEdit(const QString& docId, int page, const QString& before,
                                  const QString& after);
  QCoro::Task<> _undo();
  QCoro::Task<> _redo();
  QCoro::Task<> _reloadAll();
  void _syncDrawingEnabled();
  void _toast(const QString& text);
  void _registerPage(int page, PageCanvasApi* api, bool registered);
  void _openOverview();
  void _closeOverview();
  // Closes the overview onto a page.
  void _openFromOverview(int page);

  // Text boxes (sketchpad_text.cpp). One box is edited at a time, in the shared editor; a click on
  // empty paper marks where "insert" puts the next box.
  void _onEmptyTextTap(int page, QPointF point);
  QCoro::Task<> _insertTextBox();
  QCoro::Task<> _startBoxEdit(int page, QString id);
  void _stopTextEdit(bool save = true);
  // Turns the typing since the last flush into one undo step.
  void _flushTextEdit();
  PageTextBox* _boxAt(std::optional<int> page, const std::optional<QString>& id);
  QCoro::Task<> _setBoxMd(int page, QString id, QString md);
  void _onTextChanged();
  void _writeBoxText();
  QCoro::Task<> _deleteTextBox(int page, QString id);
  // "insert", "bold", "italic", "underline", "size-" + key, "font-" + key, "col-" + hex, "hl-" + hex,
  // "heading-l", "heading-m", "bullets", "numbers", "clear".
  void _textAction(const QString& action);
  void _setLinePrefix(const QString& prefix);
  void _clearFormatting();

 protected:
  void layoutChildren() override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QCoro::Task<> _load();
  QCoro::Task<> _readStructure();
  QCoro::Task<> _migrateLegacyText();
  QCoro::Task<> _reloadRecordings();
  QCoro::Task<bool> _confirmDelete(QString title, QString message);
  QCoro::Task<> _removePagesWithUndo(QList<int> pages);
  // Moves the newest step of one list to the other and runs its action.
  QCoro::Task<> _applyStep(bool undo);
  void _onDocUpdates();
  void _remoteReload();
  void _buildChrome();
  void _rebuildPages();
  void _syncChrome();
  void _onViewMoved();
  PageCanvasParams _paramsFor(int page, double width) const;
  void _scrollToPage(int page);
  void _buildSettingsPanel();
  void _buildPageSetupPanel();
  void _syncPageSetupPanel();
  bool _gridIsDefault() const;
  QCoro::Task<> _writePagesWithUndo(QList<int> pages, QList<PageSettings> after, QString toast);
  FloatingDockInputs _dockInputs() const;
  QCoro::Task<> _deleteSketchpad();
  void _changePrefs(const std::function<void(SketchPrefs&)>& change);
  void _syncIsland();
  void _vpHover(const ui::PointerEvent& e);
  void _syncOverview();
  void _buildFind();
  // Stores the page's settings and hands them to its canvas, whose overlay edits its own copy.
  void _storePage(int page);
  void _focusText();
  void _syncTextDock();

  QString docId_;
  std::optional<int> sketchPage_;

  bool _loaded = false;
  int _pageCount = 0;
  QList<PageSettings> _pages;
  int _activePage = 0;
  int _reloadGen = 0;
  std::optional<double> _openedUpdatedMs;
  bool _pageRestored = false;
  std::unique_ptr<SketchFind> find_;
  qint64 _lastRemoteReload = 0;  // ms since the epoch

  std::unique_ptr<SketchToolController> _tools;
  SketchPrefs _prefs;
  QString _savedToolPrefs;
  Timer _prefsSaveTimer;
  Timer _resumeTimer;
  Timer _trailingReload;
  Timer _hoverTimer;

  QList<SketchEdit> _undoStack;
  QList<SketchEdit> _redoStack;
  bool _applyingEdit = false;
  Observable<int> _editRevision{0};

  QHash<int, PageCanvasApi*> _pageApis;
  QSet<int> _palmPointers;
  bool _mediaBusy = false;
  QList<SketchRecording> _recordings;
  std::unique_ptr<AudioPlayerController> _player;
  std::optional<SketchRecording> _playing;

  bool _toolsOn = false;
  bool _textMode = false;
  std::optional<int> _editPage;
  std::optional<QString> _editBoxId;
  int _tapPage = 0;
  std::optional<QPointF> _tapPoint;
  LinedTextController _textCtl;
  Timer _textSaveTimer;
  std::optional<QString> _savedBoxMd;
  Subscription textSub_;
  bool _overviewOpen = false;
  int _overviewPage = 0;
  // Where the reader was when the overview opened.
  struct OverviewReturn {
    double h = 0;
    int pageCount = 0;
    double v = 0;
  };
  std::optional<OverviewReturn> _overviewReturn;
  bool _gearOpen = false;
  bool _zoomOpen = false;
  bool _gridOpen = false;
  // The dock came with a touch of the page rather than the bar's chip: it starts as a puck at the right.
  bool _dockByPen = false;

  EntranceHold entrance_;
  bool shownOnce_ = false;
  DocHeaderBar* header_ = nullptr;
  DocHeaderButton* undoButton_ = nullptr;
  DocHeaderButton* redoButton_ = nullptr;
  SketchPageView* view_ = nullptr;
  SketchBottomBar* bar_ = nullptr;
  SketchPageIsland* island_ = nullptr;
  SketchDock* dock_ = nullptr;
  FloatingDock* floating_ = nullptr;
  TextDock* textDock_ = nullptr;
  FloatingDock* textFloating_ = nullptr;
  EscapeLayer* dockLayer_ = nullptr;
  SketchZoomPanel* zoomPanel_ = nullptr;
  EscapeLayer* zoomLayer_ = nullptr;
  SketchPageSetupPanel* gridPanel_ = nullptr;
  EscapeLayer* gridLayer_ = nullptr;
  SketchGearPanel* gear_ = nullptr;
  EscapeLayer* gearLayer_ = nullptr;
  SketchHoverPreview* hover_ = nullptr;
  OverviewGrid* overview_ = nullptr;
  EscapeLayer* overviewLayer_ = nullptr;
  Subscription docUpdatesSub_;
  Subscription viewSub_;
  Subscription toolsSub_;
};
