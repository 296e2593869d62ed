#pragma once
// The note's bottom bar and its text tools: the bar made for a note that can
// be edited, the tools opened and closed, and the list prefixes and text
// sizes applied to the caret's line.
#include <QString>
#include <optional>

struct NoteContext;

class NoteTextTools {
 public:
  explicit NoteTextTools(NoteContext& c) : c_(c) {}
  NoteTextTools(const NoteTextTools&) = delete;
  NoteTextTools& operator=(const NoteTextTools&) = delete;

  // Makes the bottom bar on the screen.
  void build();
  bool open() const { return showTools_; }
  void setOpen(bool open);
  // The list buttons and the text styles of the format toolbar.
  void prefixLine(const QString& prefix);
  void headingLine(std::optional<QString> size);

 private:
  NoteContext& c_;
  bool showTools_ = false;
};
