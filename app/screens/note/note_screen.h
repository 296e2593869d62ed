#pragma once
// The screen in which one note is read and written: the body editor over the
// note's styled text, find in the note, the bottom bar with the text tools,
// and the note as a document: what is read when it opens, the debounced
// writes, the writes on close, changes that arrive from elsewhere, the
// search hit it was opened on, and turning the note into a task list.
#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "base/observable.h"
#include "editor/format_toolbar.h"
#include "editor/text_editor.h"
#include "screens/panes/open_doc.h"
#include "text/styled_text_controller.h"
#include "ui/view.h"

class DocHeaderBar;
class QScrollArea;

class NoteScreen : public ui::View {
 public:
  static constexpr qint64 kSaveDelayMs = 400;
  static constexpr qint64 kRevealClearMs = 2500;
  static constexpr double kBarHeight = 44;

  static constexpr qint64 kConvertedToastMs = 4000;

  explicit NoteScreen(QString docId, QWidget* parent = nullptr);
  // As the panes open it: the reveal of a search hit, the task list it was converted from.
  explicit NoteScreen(const DocScreenArgs& args, QWidget* parent = nullptr);
  ~NoteScreen() override;

  const QString& docId() const { return docId_; }
  bool isLoaded() const { return loaded_; }
  bool savePending() const { return savePending_; }
  bool viewOnly() const;
  StyledTextController& controller() { return ctrl_; }
  const std::shared_ptr<EditorHandle>& editorHandle() const { return body_; }
  TextEditor* bodyEditor() const { return editor_; }
  // The bottom bar; none for a view-only note.
  QWidget* bottomBar() const { return bar_; }
  DocHeaderBar* header() const { return header_; }
  // The bar chip that opens the note settings menu; none for a view-only note.
  FormatToolButton* settingsChip() const { return settingsChip_; }
  const std::optional<DocSummary>& convertedFrom() const { return convertedFrom_; }
  FormatToolbar* formatToolbar() const { return toolbar_; }
  bool toolsOpen() const { return showTools_; }

  // The header bar's find callbacks, with the trimmed query.
  void onSearchChanged(const QString& query);
  void findNext(const QString& query) { findStep(query, 1); }
  void findPrev(const QString& query) { findStep(query, -1); }
  int currentMatch() const { return matchIdx_; }
  const std::vector<styled_text::FindRange>& matches() const { return matches_; }

  // The header bar's history buttons.
  void undo();
  void redo();

  // The list buttons and the text styles of the format toolbar.
  void prefixLine(const QString& prefix);
  void headingLine(std::optional<QString> size);
  void setToolsOpen(bool open);

  // Writes text, styles and what else is dirty, at once.
  QCoro::Task<> flushAll();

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
  void writePending();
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

  QString docId_;
  std::optional<RevealTarget> reveal_;
  std::optional<DocSummary> convertedFrom_;
  StyledTextController ctrl_;
  std::shared_ptr<EditorHandle> body_ = std::make_shared<EditorHandle>();
  TextEditor* editor_ = nullptr;
  DocHeaderBar* header_ = nullptr;
  FormatToolButton* settingsChip_ = nullptr;
  QWidget* bar_ = nullptr;
  FormatToolButton* toolsChip_ = nullptr;
  QScrollArea* strip_ = nullptr;
  FormatToolbar* toolbar_ = nullptr;
  Timer saveTimer_;
  Timer revealClear_;
  bool loaded_ = false;
  bool savePending_ = false;
  bool bodyFocused_ = false;
  bool showTools_ = false;
  bool merging_ = false;
  bool replaced_ = false;
  // The body as last loaded or written: the screen's own edit is what differs from it.
  QString baseText_;
  QString query_;
  std::vector<styled_text::FindRange> matches_;
  int matchIdx_ = -1;
  double padTop_ = 0;
  double padBottom_ = 0;
  Subscription docUpdatesSub_;
};
