#pragma once
// The screen in which one note is read and written. It lays out the body
// editor, the header bar and the bottom bar and composes the note's parts:
// the note as a document (reads, debounced writes, merges of changes from
// elsewhere), find in the note, the text tools, the inline images, the pinned
// chips and attachment entries and their panel, the note's recordings and
// their player, and turning the note into a task list.
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "base/observable.h"
#include "editor/text_editor.h"
#include "screens/note/note_attachments.h"
#include "screens/note/note_attachments_panel.h"
#include "screens/note/note_body_writes.h"
#include "screens/note/note_bottom_bar.h"
#include "screens/note/note_context.h"
#include "screens/note/note_conversion.h"
#include "screens/note/note_document.h"
#include "screens/note/note_image_edits.h"
#include "screens/note/note_item_layout.h"
#include "screens/note/note_lines.h"
#include "screens/note/note_player.h"
#include "screens/note/note_recordings.h"
#include "screens/note/note_search.h"
#include "screens/note/note_text_tools.h"
#include "screens/panes/open_doc.h"
#include "text/controllers/styled_text_controller.h"
#include "ui/view.h"

class DocHeaderBar;
class ElasticPull;

class NoteScreen : public ui::View {
 public:
  static constexpr qint64 kSaveDelayMs = NoteBodyWrites::kDelayMs;
  static constexpr double kBarHeight = NoteBottomBar::kHeight;
  static constexpr qint64 kMaxImageBytes = NoteImageEdits::kMaxImageBytes;
  static constexpr int kMaxGeomRetries = NoteItemLayout::kMaxGeomRetries;

  explicit NoteScreen(QString docId, QWidget* parent = nullptr);
  // As the panes open it: the reveal of a search hit, the task list it was converted from.
  explicit NoteScreen(const DocScreenArgs& args, QWidget* parent = nullptr);
  ~NoteScreen() override;

  const QString& docId() const { return c_.docId; }
  bool isLoaded() const { return c_.loaded; }
  bool savePending() const { return document_.writes().pending(); }
  StyledTextController& controller() { return c_.ctrl; }
  const std::shared_ptr<EditorHandle>& editorHandle() const { return c_.body; }
  TextEditor* bodyEditor() const { return c_.editor; }
  // The rubber-band edge around the body editor.
  ElasticPull* bodyPull() const { return pull_; }
  DocHeaderBar* header() const { return c_.header; }
  // The bottom bar; none for a view-only note.
  NoteBottomBar* bottomBar() const { return c_.bar; }
  NoteLines& lines() { return c_.lines; }

  // The header bar's history buttons: the last attachment change while the
  // text was not edited after it, else the body editor's history.
  void undo();
  void redo();

  // The parts the screen is made of.
  NoteDocument& document() { return document_; }
  NoteSearch& search() { return search_; }
  NoteTextTools& tools() { return tools_; }
  NoteItemLayout& items() { return items_; }
  NoteImageEdits& imageEdits() { return images_; }
  NoteAttachments& attachments() { return atts_; }
  NoteAttachmentsPanel& panel() { return panel_; }
  NoteRecordings& recordings() { return recordings_; }
  NotePlayer& playback() { return player_; }
  NoteConversion& conversion() { return conversion_; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The attachments panel and the player bar over the bottom of the body.
  void layoutOverlay();

  NoteContext c_;
  NoteDocument document_;
  NoteSearch search_;
  NoteConversion conversion_;
  NoteImageEdits images_;
  NoteAttachments atts_;
  NoteItemLayout items_;
  NoteAttachmentsPanel panel_;
  NoteRecordings recordings_;
  NotePlayer player_;
  NoteTextTools tools_;
  ElasticPull* pull_ = nullptr;
  Subscription docUpdatesSub_;
  Subscription bodySub_;
  Subscription imageCacheSub_;
  bool inBodyChange_ = false;
};
