#pragma once
// The dialog over a sketchpad while it is exported: what step the export is
// at, counted in pages, a bar of its progress and "Cancel". It stays until
// the export closes it or "Cancel" is pressed; a tap beside it does nothing.
#include <QtCore/QPointer>
#include <QtCore/QString>

#include "ui/popups.h"

namespace ui {
class ProgressIndicator;
}

class SketchExportProgress : public ui::DialogScaffold {
 public:
  // Shown centred in the window of anchor.
  static QPointer<SketchExportProgress> open(QWidget* anchor);

  // The step's words ("Writing page 3 of 40") and the share done, 0..1.
  void setStep(const QString& text, double done);
  const QString& stepText() const { return text_; }
  std::optional<double> done() const;
  bool cancelled() const { return cancelled_; }

 private:
  SketchExportProgress();
  class Body;
  Body* body_ = nullptr;
  QString text_;
  bool cancelled_ = false;
};
