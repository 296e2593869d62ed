#include "main/doc_screens.h"

#include "screens/note/note_screen.h"
#include "screens/panes/open_doc.h"

namespace doc_screens {

void install() {
  open_doc::registerScreen(QStringLiteral("note"),
                           [](const DocScreenArgs& args) { return new NoteScreen(args); });
}

}  // namespace doc_screens
