#pragma once
// Sentence casing as formatters of an editor's edits, and the same for what
// is typed into Qt's own line and plain-text edits.
#include "text/sentence_case.h"
#include "ui/text_editing.h"

class QLineEdit;
class QPlainTextEdit;

class SentenceCaseFormatter : public ui::TextInputFormatter {
 public:
  ui::TextEditingValue formatEditUpdate(const ui::TextEditingValue& oldValue,
                                        const ui::TextEditingValue& newValue) override;
  Edit formatEdit(const ui::TextEditingValue& oldValue, const Edit& edit) override;
  std::optional<Splice> formatSplice(const ui::TextEditingValue& oldValue, const Splice& splice) override;
};

// Sentence casing that does not put back a capital the user deleted.
class OverridableSentenceCaseFormatter : public ui::TextInputFormatter {
 public:
  ui::TextEditingValue formatEditUpdate(const ui::TextEditingValue& oldValue,
                                        const ui::TextEditingValue& newValue) override;
  Edit formatEdit(const ui::TextEditingValue& oldValue, const Edit& edit) override;
  std::optional<Splice> formatSplice(const ui::TextEditingValue& oldValue, const Splice& splice) override;

 private:
  SentenceCaser caser_;
};

namespace sentence_case {

// Each letter typed into the editor, by key or input method, passes SentenceCaseFormatter: one that opens
// a sentence arrives as its capital, in the one undo step of its typing.
void caseTyping(QLineEdit* editor);
void caseTyping(QPlainTextEdit* editor);

}  // namespace sentence_case
