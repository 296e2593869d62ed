#pragma once
// The note's bottom bar: the text tools chip on the left, beside it the strip
// of text tools while they are open, and on the right the attachments chip
// (a red dot and the running time while the note records) and the note
// settings chip. With the tools open and no room beside them, the settings
// chip gives way first, then the attachments chip, which stays while the note
// records. Opening and closing the tools moves the strip's size over 180 ms,
// from its left end.
#include <functional>
#include <memory>
#include <optional>

#include "editor/format_toolbar.h"
#include "ui/animation.h"
#include "ui/view.h"

class EditorHandle;
class HScrollHint;
class StyledTextController;

struct NoteBarActions {
  StyledTextController* controller = nullptr;
  std::shared_ptr<EditorHandle> focus;
  // The note records now.
  std::function<bool()> recording;
  std::function<void()> onToggleTools;
  std::function<void()> onSettings;
  std::function<void()> onAttachments;
  // The list buttons: the prefix for the caret's line.
  std::function<void(const QString& prefix)> onPrefix;
  std::function<void(std::optional<QString> size)> onHeading;
  // The tools changed the text's styles.
  std::function<void()> onChanged;
  // A tool's panel opened or closed.
  std::function<void()> onPanel;
};

class NoteBottomBar : public ui::View {
 public:
  static constexpr double kHeight = 44;
  // The change of size between the open tools and the empty box of closed ones.
  static constexpr qint64 kResizeMs = 180;
  static constexpr double kClosedHeight = 40;

  explicit NoteBottomBar(NoteBarActions actions, QWidget* parent = nullptr);

  bool toolsOpen() const { return toolsOpen_; }
  void setToolsOpen(bool open);
  // The attachments chip's tooltip follows the recording.
  void syncRecording();
  // Lays the chips and the strip out now, also when the bar's size did not change.
  void arrange();

  FormatToolButton* toolsChip() const { return toolsChip_; }
  FormatToolButton* settingsChip() const { return settingsChip_; }
  FormatToolButton* attachChip() const { return attachChip_; }
  FormatToolbar* toolbar() const { return toolbar_; }
  // The tools' strip, and the box that clips it while its size changes.
  HScrollHint* strip() const { return strip_; }
  QWidget* fillBox() const { return fill_; }

 protected:
  void layoutChildren() override { arrange(); }
  void paintEvent(QPaintEvent* event) override;

 private:
  FormatToolButton* listButton(const QString& tooltip, const QString& glyph, const QString& prefix);
  void buildStrip();
  int attachChipWidth() const;
  void placeStrip(const QRect& open);

  NoteBarActions actions_;
  bool toolsOpen_ = false;
  FormatToolButton* toolsChip_ = nullptr;
  FormatToolButton* settingsChip_ = nullptr;
  FormatToolButton* attachChip_ = nullptr;
  QWidget* fill_ = nullptr;
  HScrollHint* strip_ = nullptr;
  FormatToolbar* toolbar_ = nullptr;
  ui::AnimationController opening_{kResizeMs};  // 0 closed, 1 open
};
