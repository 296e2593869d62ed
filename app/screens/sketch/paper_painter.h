#pragma once
// The paper of a sketch page: its colour and, on pages without a PDF, the
// graph, the ruled lines and the margin line. Used by the page canvas and by
// the cover renderer.
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QColor>

#include "sketch_model/sketch_model.h"

class QPainter;

class PaperPainter {
 public:
  // unit: painted pixels per layout unit of the page.
  PaperPainter(PageSettings settings, double unit);

  void paint(QPainter& canvas, QSizeF size) const;
  // Another painter paints something else exactly when this is true.
  bool shouldRepaint(const PaperPainter& old) const { return old.unit_ != unit_ || old.key_ != key_; }

  // The page's colour, or the default paper's.
  static QColor paperColorOf(const PageSettings& settings);
  // The writer's hand, process-wide: the margin line is mirrored for a left hand.
  static inline bool leftHanded = false;

 private:
  PageSettings settings_;
  double unit_;
  QString key_;
};
