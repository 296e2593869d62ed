#pragma once
// The PDF panel of the sketchpad's bottom bar: "Import PDF" and "Export as
// PDF" on a narrow card. Stateless; each row hands its action to the screen.
#include <functional>

#include "ui/view.h"

class SketchNavRow;

class SketchAttachPanel : public ui::View {
 public:
  struct Actions {
    std::function<void()> onImport;
    std::function<void()> onExport;
  };
  explicit SketchAttachPanel(Actions actions, QWidget* parent = nullptr);

  SketchNavRow* importRow() const { return import_; }
  SketchNavRow* exportRow() const { return export_; }
  // The card is narrow: at most 288 wide.
  static int widthIn(int available);
  int heightFor(int width) const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return heightFor(width); }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  SketchNavRow* import_ = nullptr;
  SketchNavRow* export_ = nullptr;
};
