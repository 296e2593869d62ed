#pragma once
// Sentence casing as formatters of an editor's edits.
#include "text/sentence_case.h"
#include "ui/text_editing.h"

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
