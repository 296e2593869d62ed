#pragma once
// The paper of a sketch page: its colour and, on pages without a PDF, the
// graph, the ruled lines and the margin line. Used by the page canvas and by
// the cover renderer. The margin line is mirrored for a left-handed writer
// (the one writing-hand flag, SketchPrefs::currentLeftHanded).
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

 private:
  PageSettings settings_;
  double unit_;
  QString key_;
};
