#pragma once
// Merging the note body the screen has not written yet with a stored body
// that changed elsewhere: the screen's own edit, one replaced stretch of the
// text it last stored, is spliced into the new stored text, so a
// collaborator's edit elsewhere in the text survives.
#include <QString>

#include "ui/text_editing.h"

namespace note_body_merge {

struct Merge {
  QString text;
  // The selection of the local text moved onto the merged one.
  ui::TextSelection selection;
};

// `base` is the text last stored by (or loaded into) the screen, `local` the
// text it shows, `remote` the text stored now.
Merge spliceOnto(const QString& base, const QString& local, const QString& remote,
                 ui::TextSelection selection);

}  // namespace note_body_merge
