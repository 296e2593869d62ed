#pragma once
// The document screens of this build, each registered with the panes under
// its kind; a kind left out opens the page that says its screen is missing.
// Tiles get the note module's body for notes with attachment markers, and a
// document trashed from its own screen gets the home's trashed toast.
class QWidget;
struct NoteTileSlot;

namespace doc_screens {

void install();
QWidget* notePreview(const NoteTileSlot& slot, QWidget* parent);

}  // namespace doc_screens
