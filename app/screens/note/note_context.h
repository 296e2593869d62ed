#pragma once
// What the note screen's parts share: the note's text and the lines its items
// reserve, the body editor and its bars, the flags of the first load and of
// the body's focus, the item pointed out, and each part, so that one part can
// ask another (the panel is rebuilt after an image edit, a pin's line is
// written with the body). The screen owns all of it and wires the parts in.
#include <QString>
#include <memory>
#include <optional>
#include <utility>

#include "base/observable.h"
#include "screens/note/note_lines.h"
#include "text/controllers/styled_text_controller.h"
#include "theme/slide_over_route.h"

class DocHeaderBar;
class EditorHandle;
class EscapeLayer;
class NoteAttachments;
class NoteAttachmentsPanel;
class NoteBodyWrites;
class NoteBottomBar;
class NoteConversion;
class NoteDocument;
class NoteImageEdits;
class NoteItemLayout;
class NotePlayer;
class NoteRecordings;
class NoteSearch;
class NoteTextTools;
class TextEditor;
namespace ui {
class View;
}

struct NoteContext {
  NoteContext(ui::View* screen, QString docId);
  NoteContext(const NoteContext&) = delete;
  NoteContext& operator=(const NoteContext&) = delete;

  // The screen the parts' views, dialogs and toasts go on.
  ui::View* const screen;
  const QString docId;
  StyledTextController ctrl;
  std::shared_ptr<EditorHandle> body;
  NoteLines lines{ctrl};
  // Bumped when the note's images, recordings or attachment entries change.
  Observable<int> attRev{0};
  double padTop = 0;
  double padBottom = 0;
  bool loaded = false;
  // The screen's route slides in once the first load has shown the note.
  EntranceHold entrance;
  bool bodyFocused = false;
  // The item being pointed out and its mark's number.
  std::optional<std::pair<QString, int>> pulseMark;

  // The screen's views, once made.
  TextEditor* editor = nullptr;
  DocHeaderBar* header = nullptr;
  NoteBottomBar* bar = nullptr;
  EscapeLayer* imageLayer = nullptr;

  // The parts.
  NoteItemLayout* items = nullptr;
  NoteBodyWrites* writes = nullptr;
  NoteDocument* document = nullptr;
  NoteSearch* search = nullptr;
  NoteConversion* conversion = nullptr;
  NoteImageEdits* images = nullptr;
  NoteAttachments* atts = nullptr;
  NoteAttachmentsPanel* panel = nullptr;
  NoteRecordings* recordings = nullptr;
  NotePlayer* player = nullptr;
  NoteTextTools* tools = nullptr;

  bool viewOnly() const;
  // A short notice above the bottom bar.
  void toast(const QString& text) const;
  void attsChanged() { attRev.set(attRev.value() + 1); }
};
