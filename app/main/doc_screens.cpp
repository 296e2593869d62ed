#include "main/doc_screens.h"

#include "screens/home/doc_tile.h"
#include "screens/note/note_screen.h"
#include "screens/note/note_tile_preview_view.h"
#include "screens/panes/open_doc.h"
#include "screens/sketchpad_screen.h"
#include "screens/tasklist/tasklist_screen_view.h"

namespace doc_screens {

QWidget* notePreview(const NoteTileSlot& slot, QWidget* parent) {
  NoteTilePreviewConfig config;
  config.docId = slot.docId;
  config.text = slot.text;
  config.atts = slot.atts;
  config.style = TileTextStyle{slot.size, slot.lineHeight, slot.color};
  config.head = &DocTile::previewHead;
  return new NoteTilePreview(std::move(config), parent);
}

void install() {
  open_doc::registerScreen(QStringLiteral("note"),
                           [](const DocScreenArgs& args) { return new NoteScreen(args); });
  open_doc::registerScreen(QStringLiteral("sketchpad"),
                           [](const DocScreenArgs& args) { return new SketchpadScreen(args); });
  open_doc::registerScreen(QStringLiteral("tasklist"),
                           [](const DocScreenArgs& args) { return new TaskListScreen(args); });
  DocTile::setNotePreviewFactory(notePreview);
}

}  // namespace doc_screens
