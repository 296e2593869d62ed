#pragma once
// Page text boxes in text mode: the drags that move and resize a box (in
// page-width units, written once when the drag ends) and the outlines that
// frame every box. Nothing is ever changed in a view-only document.
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <optional>

#include "sketch_model/sketch_model.h"

class QPainter;

class PageTextBoxEditor {
 public:
  enum class Mode { none, move, resize };

  using Saved = PageSettingsEdit;

  PageTextBoxEditor(PageSettings& settings, bool editable) : settings_(settings), editable_(editable) {}

  bool editable() const { return editable_; }
  // Turning editing off puts a running drag back and drops it unwritten.
  void setEditable(bool editable);
  PageTextBox* box(const QString& id);
  Mode mode() const { return mode_; }

  // Starts moving the box, or resizing it by a corner; false when view-only,
  // when no box has the id or when a drag runs.
  bool begin(const QString& id, Mode mode, int corner = 0);
  // The pointer's travel since the last step, in page units. A move keeps
  // 0.08 of the box over the page across and its top on the page; a resize
  // keeps the box at least 0.08 wide and 0.05 high and its top on the page.
  void dragBy(QPointF delta);
  // What to write once the drag ends; none when no drag ran.
  std::optional<Saved> end();

 private:
  PageSettings& settings_;
  bool editable_;
  Mode mode_ = Mode::none;
  QString id_;
  int corner_ = 0;
  QPointF travel_;
  double x0_ = 0, y0_ = 0, w0_ = 0, h0_ = 0;
  QString before_;
};

namespace sketch_text_boxes {

// Every box in dashes (6 on, 4 off, 1.2 wide, blue at 55 %) but the edited
// one, which gets a solid 2-pixel outline. Pixel boxes.
void paintTextBoxChrome(QPainter& canvas, const QList<QRectF>& boxes, const std::optional<QRectF>& edited);

}  // namespace sketch_text_boxes
