#pragma once
// The screen in which one note is read and written: the body editor over the
// note's styled text, find in the note, the bottom bar with the text tools,
// and the note as a document: what is read when it opens, the debounced
// writes, the writes on close, changes that arrive from elsewhere, the
// search hit it was opened on, and turning the note into a task list.
#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "base/observable.h"
#include "editor/format_toolbar.h"
#include "editor/text_editor.h"
#include "screens/note/note_body_writes.h"
#include "screens/note/note_bottom_bar.h"
#include "screens/note/note_edge_scroll.h"
#include "screens/note/note_find.h"
#include "screens/note/note_item_layout.h"
#include "screens/note/note_lines.h"
#include "screens/note/note_panel_fade.h"
#include "screens/note/note_player.h"
#include "screens/panes/attachment_entries.h"
#include "screens/panes/attachment_order.h"
#include "screens/panes/open_doc.h"
#include "text/controllers/styled_text_controller.h"
#include "ui/view.h"

class AttachmentsWindow;
class LiveRecordingCard;
class RecordingCenterControls;
class AudioPlayerController;
struct AttachmentItem;
class DocHeaderBar;
class EscapeLayer;
class NoteDropBar;
class NoteImageFrame;
class NotePinChip;
class NoteResizeHandle;
class PlaybackBar;
class SelectionBar;

class NoteScreen : public ui::View {
 public:
  static constexpr qint64 kSaveDelayMs = NoteBodyWrites::kDelayMs;
  static constexpr qint64 kRevealClearMs = 2500;
  static constexpr double kBarHeight = NoteBottomBar::kHeight;

  static constexpr qint64 kConvertedToastMs = 4000;
  static constexpr qint64 kMaxImageBytes = 52428800;  // 50 MiB; exactly that is accepted
  static constexpr std::array<qint64, 4> kSettleMs{150, 500, 1200, 2500};
  static constexpr qint64 kPulseMs = 1800;
  static constexpr int kMaxGeomRetries = NoteItemLayout::kMaxGeomRetries;
  static constexpr qint64 kPanelFadeMs = NotePanelFade::kFadeMs;

  explicit NoteScreen(QString docId, QWidget* parent = nullptr);
  // As the panes open it: the reveal of a search hit, the task list it was converted from.
  explicit NoteScreen(const DocScreenArgs& args, QWidget* parent = nullptr);
  ~NoteScreen() override;

  const QString& docId() const { return docId_; }
  bool isLoaded() const { return loaded_; }
  bool savePending() const { return writes_.pending(); }
  bool viewOnly() const;
  StyledTextController& controller() { return ctrl_; }
  const std::shared_ptr<EditorHandle>& editorHandle() const { return body_; }
  TextEditor* bodyEditor() const { return editor_; }
  // The bottom bar; none for a view-only note.
  QWidget* bottomBar() const { return bar_; }
  DocHeaderBar* header() const { return header_; }
  // The bar chip that opens the note settings menu; none for a view-only note.
  FormatToolButton* settingsChip() const { return bar_ ? bar_->settingsChip() : nullptr; }
  const std::optional<DocSummary>& convertedFrom() const { return convertedFrom_; }
  FormatToolbar* formatToolbar() const { return bar_ ? bar_->toolbar() : nullptr; }
  bool toolsOpen() const { return showTools_; }

  // The header bar's find callbacks, with the trimmed query.
  void onSearchChanged(const QString& query);
  void findNext(const QString& query) { findStep(query, 1); }
  void findPrev(const QString& query) { findStep(query, -1); }
  int currentMatch() const { return find_.current(); }
  const std::vector<styled_text::FindRange>& matches() const { return find_.matches(); }

  // The header bar's history buttons: the last attachment change while the
  // text was not edited after it, else the body editor's history.
  void undo();
  void redo();

  // ---- images, pins and attachments ----
  NoteLines& lines() { return lines_; }
  const QList<NoteImage>& images() const { return lines_.images; }
  const std::optional<QString>& selectedImage() const { return items_.held.selected; }
  void selectImage(std::optional<QString> id) { items_.selectImage(std::move(id)); }
  // A picked picture becomes an inline image at the caret line (or the first
  // visible one): its size is read from its header before anything is decoded.
  QCoro::Task<> insertImage(PickedFile file);
  // A file from the panel's "File" button: a picture becomes an inline
  // image, audio a recording at the caret line, anything else an attachment.
  QCoro::Task<> addFile(PickedFile file);
  // The panel's "File" and "Camera" buttons: a file picked, or a photo taken.
  QCoro::Task<> _addFile(bool camera = false);
  // An audio file becomes a recording pinned at the caret line.
  QCoro::Task<> _insertAudioFile(PickedFile file);
  bool importingAudio() const { return importingAudio_; }
  // The panel's "Tile" button: a link to a document picked in the tile picker.
  QCoro::Task<> _addTileLink();
  // The attachment pager over the images and the pinned recordings, at this image.
  void _previewImage(const QString& id, bool fromWindow);
  // Scrolls to the line and points out the chip or image of the id for a while.
  void _locate(const QString& id, int line);
  // The item being pointed out and its mark's number; none when nothing is.
  const std::optional<std::pair<QString, int>>& pulseMark() const { return pulseMark_; }
  bool panelHidden() const { return panelFade_.hidden(); }
  // Post-frame re-checks made since the last load or detected change.
  int geomRetries() const { return items_.geomRetries(); }
  QCoro::Task<> pinImageAtt(TaskAtt att);
  void unpinImage(const QString& id);
  QCoro::Task<> deleteImage(QString id, bool confirmed = false);
  void renameImage(const QString& id, const QString& name);
  // Pins an unpinned attachment entry or recording at the target line, or unpins it.
  void togglePin(const QString& pinId);
  QCoro::Task<> removeAtt(QString entryId);
  QCoro::Task<> addTileLink(DocLink link);
  NoteImageFrame* imageFrame(const QString& id) const { return items_.imageFrame(id); }
  NotePinChip* pinChip(const QString& id) const { return items_.pinChip(id); }
  NoteResizeHandle* resizeHandle() const { return items_.resizeHandle(); }
  SelectionBar* imageBar() const { return items_.imageBar(); }
  NoteDropBar* dropBar() const { return items_.dropBar(); }
  // The attachments panel of the bottom bar.
  void toggleAttachmentsPanel();
  AttachmentsWindow* attachmentsPanel() const { return panel_; }
  FormatToolButton* attachChip() const { return bar_ ? bar_->attachChip() : nullptr; }
  // What the panel's "File" button picks; replaceable in tests.
  static std::function<std::optional<PickedFile>(QWidget*)> pickFile;
  // Line geometry in the body's content coordinates.
  double lineTopY(int line) const { return items_.lineTopY(line); }
  double blockHeight(int first, int count) const { return items_.blockHeight(first, count); }
  int lineAtContentY(double y) const { return items_.lineAtContentY(y); }
  int pinTargetLine() const;

  // The list buttons and the text styles of the format toolbar.
  void prefixLine(const QString& prefix);
  void headingLine(std::optional<QString> size);
  void setToolsOpen(bool open);

  // ---- recording into the note ----
  // The running recording belongs to this note.
  bool recording() const;
  // Stops this note's recording, or starts one for the note.
  QCoro::Task<> toggleRecord();
  // Pins the running recording to a line before it is finished, or unpins it.
  QCoro::Task<> toggleLivePin(QString recId);
  // The controls the live card stops through; their stop is the note's own.
  const std::shared_ptr<RecordingCenterControls>& recControls();
  LiveRecordingCard* liveCard() const;

  // Writes text, styles and what else is dirty, at once.
  QCoro::Task<> flushAll();

  // ---- playing the note's recordings ----
  // Opens the recording in the player bar once its player has loaded; a newer
  // open or close meanwhile wins, and this player is thrown away.
  QCoro::Task<> _openPlayback(SketchRecording recording, bool fromChip = false);
  void _closePlayback();
  // A player still running that the attachment pager hands back.
  void _adoptPlayback(SketchRecording recording, std::unique_ptr<AudioPlayerController> player);
  void _renameRecording(const QString& id, const QString& title);
  // Stores what the player bar changed of a recording (its audio, edit and kept original); its line stays.
  // reopen: the audio changed, so the player opens it again.
  void _storeRecording(const SketchRecording& recording, bool reopen);
  // After a confirmation: the recording and its chip's line go; the audio stays in the media store.
  QCoro::Task<> _deleteRecording(QString id);
  const std::optional<SketchRecording>& playing() const { return playback_.playing(); }
  bool playingFromChip() const { return playback_.fromChip(); }
  AudioPlayerController* player() const { return playback_.player(); }
  PlaybackBar* playerBar() const { return playback_.bar(); }

  // The note settings menu of the bottom bar: conversion and deletion.
  QCoro::Task<> openNoteSettingsMenu();
  // Writes what is pending, converts the note in place and shows the task
  // list instead of this screen; nothing for a view-only note.
  QCoro::Task<> convertToTaskList();

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QCoro::Task<> load();
  QCoro::Task<> onDocUpdates();
  void save();
  void refreshFindMarks();
  void pushFindMarks();
  void findStep(const QString& query, int direction);
  void toast(const QString& text);
  void refocusBody();
  void buildBar();
  void startReveal();
  // Shows the document's new kind instead of a note that became something else; false while it is a note.
  bool followConversion();
  void replaceWith(DocSummary doc, std::optional<DocSummary> convertedFrom);

  void layoutBar();
  // The attachments panel and the player bar over the bottom of the body.
  void layoutOverlay();
  // What the player asks of the screen.
  NotePlayerHooks playbackHooks();
  void openRecordingPin(const QString& id);

  // Items over the body.
  QCoro::Task<> loadItems(bool reload);
  void writeItems();
  void writeAtts();
  // What the item layout asks of the screen.
  NoteItemLayoutHooks itemLayoutHooks();
  // A tap on a pinned chip: its recording plays, its attachment opens.
  void openPin(const QString& id);
  void rebuildPanel();
  QList<AttachmentItem> panelItems();
  void placeImage(const QString& id, std::optional<qint64> len, const QString& mime, const QString& name,
                  double ar);
  QCoro::Task<> ensureImageLoaded(QString id);
  void dropImage(const QString& id);
  void dropChip(const QString& pinId);
  void resizeStart(const QString& id);
  void resizeUpdate(const QString& id, double delta);
  void resizeEnd(const QString& id);
  void resizeCancel();
  void layoutImportSpinner();
  QCoro::Task<> renameAttFile(QString id, QString name);
  void caretCheck(int previousLine);
  // Scrolls the body while a dragged item is held near its top or bottom edge.
  void edgeScrollAt(QPointF global, std::function<void(double step)> onTick);
  void onRecordingState();
  void onRecNotice();
  // The note's recordings as stored, with the one that just ended merged into unwritten local changes.
  QCoro::Task<> reloadRecordings(std::optional<QString> endedRecId);
  void writeRecordingsNow();
  std::optional<QString> liveRecId() const;

  QString docId_;
  std::optional<RevealTarget> reveal_;
  std::optional<DocSummary> convertedFrom_;
  StyledTextController ctrl_;
  std::shared_ptr<EditorHandle> body_ = std::make_shared<EditorHandle>();
  TextEditor* editor_ = nullptr;
  DocHeaderBar* header_ = nullptr;
  NoteBottomBar* bar_ = nullptr;
  Timer revealClear_;
  NoteBodyWrites writes_{docId_, ctrl_, [this] { writeItems(); }, [this] { return viewOnly(); }};
  bool loaded_ = false;
  bool bodyFocused_ = false;
  bool showTools_ = false;
  bool merging_ = false;
  bool replaced_ = false;
  NoteFind find_;
  double padTop_ = 0;
  double padBottom_ = 0;
  Subscription docUpdatesSub_;

  NoteLines lines_{ctrl_};
  Subscription bodySub_;
  std::optional<QString> recordingsUnread_;
  std::unique_ptr<AttachmentOrder> attOrder_;
  Observable<int> attRev_{0};
  NoteEdgeScroll edge_{[this] { return editor_->scrollOffset(); },
                       [this](double delta) { body_->dragScroll(delta); }};
  NoteItemLayout items_{lines_, ctrl_, body_, padTop_, loaded_, pulseMark_, itemLayoutHooks()};
  QSet<QString> imageLoadTried_;
  bool inBodyChange_ = false;
  bool caretCheckQueued_ = false;
  std::optional<std::pair<QString, int>> pulseMark_;
  int pulseSeq_ = 0;
  Timer pulseTimer_;
  NotePanelFade panelFade_;
  bool importingAudio_ = false;
  QWidget* importSpinner_ = nullptr;
  AttachmentsWindow* panel_ = nullptr;
  bool panelOpen_ = false;
  Subscription imageCacheSub_;
  std::array<Timer, 4> settleChecks_;
  EscapeLayer* imageLayer_ = nullptr;
  EscapeLayer* panelLayer_ = nullptr;
  std::shared_ptr<RecordingCenterControls> recControls_;
  QPointer<LiveRecordingCard> liveCard_;
  // The id of this note's running recording, kept to take it in when it ends.
  std::optional<QString> runningRecId_;
  Subscription recStateSub_;
  Subscription recNoticeSub_;
  Subscription recElapsedSub_;

  NotePlayer playback_{playbackHooks()};
};
