#pragma once
// The sketchpad's settings panel: how its pages are shown, what draws (the pen
// and the mouse, or one finger), the writing hand of all sketchpads, and the
// command that deletes the sketchpad. Stateless: every choice hands the screen
// a change of the preferences, and the screen builds the panel anew. It also
// leads to the touch gestures and to the page setup.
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
    std::function<void()> onGestures;
  };
  // pageSummary: the paper of the page being read ("Ruled · Paper"), the page setup row's value; none
  // without pages.
  SketchGearPanel(const SketchPrefs& prefs, Actions actions,
                  std::optional<QString> pageSummary = std::nullopt, QWidget* parent = nullptr);

  // "Scroll direction", "Page view", "Drawing input" and "Writing hand", in this order.
  const QList<SketchSeg*>& segments() const { return segs_; }
  SketchNavRow* deleteRow() const { return delete_; }
  SketchNavRow* pageSetupRow() const { return pageSetup_; }
  SketchNavRow* gesturesRow() const { return gestures_; }
  // How many of the four counted gestures are on: "Off", "All on" or "2 of 4 on".
  static QString gesturesSummary(const SketchPrefs& prefs);
  bool twoColumns() const;
  // Where a section's hint stands, as high as its lines need.
  QRectF hintBox(int section) const;
  const QString& hint(int section) const { return sections_.at(section).hint; }
  // The width the panel takes in the room it is given.
  static int widthIn(int available);
  int heightFor(int width) const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return heightFor(width); }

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
  QFont hintFont() const;

  std::function<void(Change)> onChanged_;
  QList<Section> sections_;
  QList<SketchSeg*> segs_;
  SketchNavRow* delete_ = nullptr;
  SketchNavRow* pageSetup_ = nullptr;
  SketchNavRow* gestures_ = nullptr;
  QList<SketchNavRow*> rows_;  // below the sections, top to bottom
};
