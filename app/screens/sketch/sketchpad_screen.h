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
#include "screens/sketch/canvas/page_canvas.h"
#include "screens/sketch/chrome/sketchpad_docks.h"
#include "screens/sketch/chrome/sketchpad_menus.h"
#include "screens/sketch/model/remote_change_follower.h"
#include "screens/sketch/model/sketch_chrome_hiding.h"
#include "screens/sketch/model/sketch_history.h"
#include "screens/sketch/model/sketch_tools.h"
#include "screens/sketch/model/sketch_undo.h"
#include "screens/sketch/pdf/sketchpad_pdf.h"
#include "screens/sketch/recordings/sketchpad_attachments.h"
#include "screens/sketch/recordings/sketchpad_playback.h"
#include "screens/sketch/recordings/sketchpad_recordings.h"
#include "screens/sketch/sketch_find.h"
#include "screens/sketch/sketchpad_missing_media.h"
#include "sketch_model/sketch_model.h"
#include "sketch_model/sketch_model_tools.h"
#include "sketch_model/sketch_prefs.h"
#include "tasks/task_media.h"
#include "theme/slide_over_route.h"
#include "ui/animation.h"
#include "ui/view.h"

class DocHeaderBar;
class DocHeaderButton;
class EscapeLayer;
class FloatingChromeFade;
class OverviewGrid;
class SketchWriteAlong;
struct SketchWriteAlongHooks;
class SketchHoverPreview;
class SketchPageView;
struct DocScreenArgs;

class SketchpadScreen : public ui::View {
 public:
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
  // The bottom bar with its page island, the tool dock and the text dock.
  SketchpadDocks& docks() { return *docks_; }
  SketchHoverPreview* hoverPreview() const { return hover_; }
  // The settings, touch gestures, PDF, zoom and page setup panels.
  SketchpadMenus& menus() { return *menus_; }
  // The page overview while it is open.
  OverviewGrid* overview() const { return overview_; }
  bool overviewOpen() const { return _overviewOpen; }
  DocHeaderButton* undoButton() const { return undoButton_; }
  DocHeaderButton* redoButton() const { return redoButton_; }
  const SketchPrefs& prefs() const { return _prefs; }
  bool toolsOn() const { return toolModes_->toolsOn(); }
  bool textMode() const { return toolModes_->textMode(); }
  // The box being edited: its page and id; none while no box is edited.
  std::optional<int> editPage() const { return _editPage; }
  const std::optional<QString>& editBoxId() const { return _editBoxId; }
  LinedTextController& textController() { return _textCtl; }
  // The canvas of a page; none for a page that is not built (beyond the pages, or far from view).
  PageCanvas* pageCanvas(int page) const;
  const QHash<int, PageCanvasApi*>& pageApis() const { return _pageApis; }
  qsizetype undoCount() const { return history_.undoCount(); }
  qsizetype redoCount() const { return history_.redoCount(); }
  // Moves on every push, undo and redo; the history buttons rebuild on it.
  Observable<int>& editRevision() { return history_.revision(); }
  bool pageRestored() const { return _pageRestored; }
  DocHeaderBar* header() const { return header_; }
  // The header and the bottom bar, faded out while the pages are read: hidden when the view scrolls
  // away from the top, shown again at the top, by a tap or a click beside the pages, a mouse in their
  // bands, and when the overview opens.
  bool chromeHidden() const { return chromeHiding_.isHidden(); }
  const SketchFind& find() const { return *find_; }

  // Hooks of the chrome: each change recomputes whether the pen may draw.
  void setToolsOn(bool on);
  void setTextMode(bool on);
  void setOverviewOpen(bool on);
  // A media operation (import, export, re-attach, insert) holds back remote reloads and shows the
  // bottom bar's progress ring.
  void setMediaBusy(bool busy);
  bool mediaBusy() const { return _mediaBusy; }

  // PDF import and export, the part that runs them.
  SketchpadPdf& pdf() { return *pdf_; }

  void _savePrefs();
  void _savePrefsDebounced();
  void _noteLastPage();
  void _restoreZoom();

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

  // The media the pages refer to that this device lacks, their fetching and their banner.
  SketchpadMissingMedia& media() { return *media_; }
  // Places an image on the active page (sketchpad_media.cpp).
  QCoro::Task<> _insertImage(QByteArray bytes);

  // Text boxes (sketchpad_text.cpp). One box is edited at a time, in the shared editor; a click on
  // empty paper marks where "insert" puts the next box, and starts one there unless it ended an edit.
  void _onEmptyTextTap(int page, QPointF point);
  // A click on empty paper in text mode: it ends the edit of a box, or else starts a box there.
  void _onTextModeClick(int page, QPointF point);
  QCoro::Task<> _insertTextBox();
  QCoro::Task<> _startBoxEdit(int page, QString id);
  void _stopTextEdit(bool save = true);
  // Turns the typing since the last flush into one undo step.
  void _flushTextEdit();
  PageTextBox* _boxAt(std::optional<int> page, const std::optional<QString>& id);
  QCoro::Task<> _setBoxMd(int page, QString id, QString md);
  void _onTextChanged();
  void _writeBoxText();
  // Writes the text box's typing that waits in its pause, as the local save asks.
  void _writeHeldBoxText();
  QCoro::Task<> _deleteTextBox(int page, QString id);
  // Whether the edited box's editor holds the keys; once the edit ends they come to the sketchpad.
  bool _editorHasKeys() const;
  // "insert", "bold", "italic", "underline", "size-" + key, "font-" + key, "col-" + hex, "hl-" + hex,
  // "heading-l", "heading-m", "bullets", "numbers", "clear".
  void _textAction(const QString& action);
  void _setLinePrefix(const QString& prefix);
  void _clearFormatting();

  // The recordings of the sketchpad; strokes drawn while it records carry the recording's id and time.
  SketchpadRecordings& recordings() { return *recordings_; }
  // The player of a recording and its bar.
  SketchpadPlayback& playback() { return *playback_; }
  // The attachments window, the chips on the pages and their pins.
  SketchpadAttachments& attachments() { return *attachments_; }
  // Scrolls a point of a page (y a fraction of the page width) a third of the way down the view.
  void _revealOnPage(int page, double y);
  // Follows the handwriting of a zoomed-in page (sketch_write_along.cpp).
  SketchWriteAlong& writeAlong() { return *writeAlong_; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QCoro::Task<> _load();
  QCoro::Task<> _readStructure();
  SketchpadMissingMediaHooks _mediaHooks();
  QCoro::Task<> _migrateLegacyText();
  QCoro::Task<bool> _confirmDelete(QString title, QString message);
  QCoro::Task<> _removePagesWithUndo(QList<int> pages);
  // Moves the newest step of one list to the other and runs its action.
  QCoro::Task<> _applyStep(bool undo);
  void _onDocUpdates();
  // A remote change waits while something on the canvas is held, a stroke is drawn, media work runs
  // or this sketchpad records.
  bool _reloadHeldBack() const;
  // Shows what changed elsewhere: everything is read again and the undo lists are dropped.
  void _remoteReload();
  void _buildChrome();
  SketchpadDocksHooks _docksHooks();
  void _rebuildPages();
  void _syncChrome();
  void _onViewMoved();
  // At the top of pages scrolled downwards.
  bool _atTop() const;
  void _onChromeHidden();
  PageCanvasParams _paramsFor(int page, double width) const;
  void _scrollToPage(int page);
  void _buildTapGestures();
  void _syncPageSetupPanel();
  bool _gridIsDefault() const;
  // Writes each listed page's settings and records them, with the recoloured ink, as one step.
  QCoro::Task<> _writePagesWithUndo(QList<int> pages, QList<PageSettings> after, QString toast,
                                    QList<SketchEdit> inkSteps = {});
  QCoro::Task<> _deleteSketchpad();
  void _changePrefs(const std::function<void(SketchPrefs&)>& change);
  void _vpHover(const ui::PointerEvent& e);
  // Delete, Backspace, Ctrl+C, Ctrl+X, Ctrl+V and Ctrl+A on the ink, Delete and Backspace on a selected
  // image, and in text mode Ctrl+V of a copied text box; whether the key was taken.
  bool _inkKey(const QKeyEvent* event);
  // The page under the mouse and the point there (page fractions); none when it is over no page.
  std::optional<std::pair<PageCanvas*, QPointF>> _pageUnderPointer() const;
  // Pastes what was copied at the mouse over a page, else mid-page of the page most in view.
  void _pasteAtPointer();
  void _syncOverview();
  void _buildFind();
  SketchpadPdfHooks _pdfHooks();
  // Hands the page's settings to its canvas, whose overlay edits its own copy; the box of that id as
  // shown, to be written into what the page holds now (none when it is no longer shown).
  std::optional<PageTextBox> _boxToWrite(int page, const QString& id);
  void _focusText();
  SketchWriteAlongHooks _writeAlongHooks();
  SketchpadPlaybackHooks _playbackHooks();
  SketchpadRecordingsHooks _recordingsHooks();
  SketchpadAttachmentsHooks _attachmentsHooks();
  SketchpadMenusHooks _menusHooks();
  // The recordings and the attachments as stored.
  QCoro::Task<> _reloadAttachments();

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
  std::unique_ptr<SketchpadPdf> pdf_;
  std::optional<QPointF> _pointerAt;  // where the mouse last hovered over the pages, global

  std::unique_ptr<SketchToolController> _tools;
  SketchPrefs _prefs;
  std::unique_ptr<SketchTools> toolModes_;
  Timer _prefsSaveTimer;
  Timer _resumeTimer;
  RemoteChangeFollower remoteFollower_{[this] { return _reloadHeldBack(); }, [this] { _remoteReload(); }};
  Timer _hoverTimer;

  SketchUndo history_;

  QHash<int, PageCanvasApi*> _pageApis;
  QSet<int> _palmPointers;
  bool _mediaBusy = false;
  std::unique_ptr<SketchpadMissingMedia> media_;
  Subscription revisionSub_;
  Subscription pdfRefusedSub_;
  std::unique_ptr<SketchpadPlayback> playback_;
  std::unique_ptr<SketchpadRecordings> recordings_;
  std::unique_ptr<SketchpadAttachments> attachments_;
  std::unique_ptr<SketchpadMenus> menus_;
  std::unique_ptr<SketchpadDocks> docks_;
  ui::AnimationController reveal_{380};
  double revealFrom_ = 0, revealTo_ = 0;
  Subscription revealSub_;
  std::unique_ptr<SketchWriteAlong> writeAlong_;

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
  SketchChromeHiding chromeHiding_{
      [this] { return _atTop(); },
      [this] { return _overviewOpen || menus_->anyOpen() || attachments_->isOpen(); }};
  Subscription chromeSub_;
  // 0 with the bars shown, 1 with them hidden: the page island and the horizontal scrollbar go down 44.
  ui::AnimationController chromeDrop_{220};
  Subscription chromeDropSub_;
  EntranceHold entrance_;
  bool shownOnce_ = false;
  DocHeaderBar* header_ = nullptr;
  FloatingChromeFade* headerFade_ = nullptr;
  DocHeaderButton* undoButton_ = nullptr;
  DocHeaderButton* redoButton_ = nullptr;
  SketchPageView* view_ = nullptr;
  SketchHoverPreview* hover_ = nullptr;
  OverviewGrid* overview_ = nullptr;
  EscapeLayer* overviewLayer_ = nullptr;
  Subscription docUpdatesSub_;
  Subscription heldEditsSub_;
  Subscription viewSub_;
  Subscription toolsSub_;
};
