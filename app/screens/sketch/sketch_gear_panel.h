#pragma once
// The sketchpad's settings panel: how its pages are shown, what draws (the pen
// and the mouse, or one finger), the writing hand of all sketchpads, and the
// command that deletes the sketchpad. Stateless: every choice hands the screen
// a change of the preferences, and the screen builds the panel anew. It also
// leads to the page setup and to PDF import and export.
#include <functional>
#include <optional>

#include "sketch_model/sketch_prefs.h"
#include "ui/view.h"

class SketchNavRow;
class SketchSeg;

class SketchGearPanel : public ui::View {
 public:
  using Change = std::function<void(SketchPrefs&)>;
  struct Actions {
    std::function<void(Change)> onChanged;
    std::function<void()> onDelete;
    std::function<void()> onPageSetup;
    // Each row only when its action is given.
    std::function<void()> onImportPdf;
    std::function<void()> onExportPdf;
  };
  // pageSummary: the paper of the page being read ("Ruled · Paper"); none without pages, and no row.
  SketchGearPanel(const SketchPrefs& prefs, Actions actions,
                  std::optional<QString> pageSummary = std::nullopt, QWidget* parent = nullptr);

  // "Page view", "Drawing input" and "Writing hand", in this order.
  const QList<SketchSeg*>& segments() const { return segs_; }
  SketchNavRow* deleteRow() const { return delete_; }
  SketchNavRow* pageSetupRow() const { return pageSetup_; }
  SketchNavRow* importPdfRow() const { return importPdf_; }
  SketchNavRow* exportPdfRow() const { return exportPdf_; }
  bool twoColumns() const { return width() >= 575; }
  // The width the panel takes in the room it is given.
  static int widthIn(int available);
  int heightFor(int width) const;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Section {
    QString caption;
    QString hint;
  };
  void addSection(QString caption, QList<QPair<QString, char16_t>> items, int selected, QStringList hints,
                  std::function<void(SketchPrefs&, int)> assign);
  // Where each section's caption, segment and hint stand at a width.
  QList<QRectF> sectionBoxes(int width) const;

  std::function<void(Change)> onChanged_;
  QList<Section> sections_;
  QList<SketchSeg*> segs_;
  SketchNavRow* delete_ = nullptr;
  SketchNavRow* pageSetup_ = nullptr;
  SketchNavRow* importPdf_ = nullptr;
  SketchNavRow* exportPdf_ = nullptr;
  QList<SketchNavRow*> rows_;  // below the sections, top to bottom
};
