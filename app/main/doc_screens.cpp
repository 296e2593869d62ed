/*
 * Connects the document modules to the panes and home tiles through callbacks, so that those can
 * open screens, draw note previews and make sketchpads from PDFs. Installing only stores the
 * callbacks; screens and previews are built when one is called. It must therefore run before the
 * first document is opened.
 */
#include "main/doc_screens.h"

#include "base/doc_kinds.h"
#include "screens/cards/flashcards_screen.h"
#include "screens/home/doc_tile.h"
#include "screens/home/tile_dialogs.h"
#include "screens/note/note_screen.h"
#include "screens/note/note_tile_preview_view.h"
#include "screens/panes/doc_chrome.h"
#include "screens/panes/open_doc.h"
#include "screens/panes/pdf_sketchpads.h"
#include "screens/sketch/sketchpad_screen.h"
#include "screens/tasklist/tasklist_screen_view.h"
#include "sketch_covers/pdf_sketchpad.h"

namespace doc_screens {

QWidget* notePreview(const NoteTileSlot& slot, QWidget* parent) {
  NoteTilePreviewConfig config;
  config.docId = slot.docId;
  config.text = slot.text;
  config.atts = slot.atts;
  // Size, line height and colour come from the tile, so the preview matches the slot it fills; the
  // last style field keeps its default.
  config.style = TileTextStyle{slot.size, slot.lineHeight, slot.color, {}};
  config.head = &DocTile::previewHead;
  return new NoteTilePreview(std::move(config), parent);
}

void install() {
  // The factories capture nothing and build a new screen from the arguments on each call, so two
  // panes never share one through them.
  open_doc::registerScreen(doc_kinds::kNote, [](const DocScreenArgs& args) { return new NoteScreen(args); });
  open_doc::registerScreen(doc_kinds::kFlashcards,
                           [](const DocScreenArgs& args) { return new FlashcardsScreen(args); });
  open_doc::registerScreen(doc_kinds::kSketchpad,
                           [](const DocScreenArgs& args) { return new SketchpadScreen(args); });
  open_doc::registerScreen(doc_kinds::kTaskList,
                           [](const DocScreenArgs& args) { return new TaskListScreen(args); });
  DocTile::setNotePreviewFactory(notePreview);
  // A document trashed from its own screen says so in the pane, with Undo.
  doc_header::showTrashedToast = [](QWidget* context, const QString& id, const QString& title) {
    doc_tile::showTrashedSnackBar(context, {id}, {title});
  };
  PdfSketchpadMaker maker;
  // Every sketchpad made through this hook has holdUpload set, whatever the caller passes; keep
  // and discard are handed over beside it as the follow-up steps. A missing folder id is passed on
  // as missing.
  maker.create = [](QByteArray bytes, QString name, std::optional<QString> folderId) {
    pdf_sketchpad::CreateOptions options;
    options.folderId = std::move(folderId);
    options.holdUpload = true;
    return pdf_sketchpad::createSketchpadFromPdf(std::move(bytes), std::move(name), options);
  };
  maker.keep = pdf_sketchpad::keepPdfSketchpad;
  maker.discard = pdf_sketchpad::discardPdfSketchpad;
  maker.fingerprint = pdf_sketchpad::sketchFingerprint;
  pdf_sketchpads::install(std::move(maker));
}

}  // namespace doc_screens
