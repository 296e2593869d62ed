#pragma once
// PDF files in and out of an open sketchpad: pages of a picked PDF added after
// the last page as one undo step (a PDF that carries an editable sketchpad may
// restore it instead), and the sketchpad written to a standard or editable PDF
// saved where the user chooses. Both report through toasts.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <functional>

#include "screens/sketch/model/sketch_history.h"
#include "sketch_model/sketch_model.h"

// What the PDF work asks of the screen that shows the sketchpad.
struct SketchpadPdfHooks {
  // The pages as the screen shows them.
  std::function<QList<PageSettings>()> pages;
  // Before a file is picked or a kind asked: the panels that would cover the dialog close.
  std::function<void()> closePanels;
  // The text box being typed in is written as it stands.
  std::function<void()> flushText;
  // Import and export hold back remote reloads and show progress while they run.
  std::function<void(bool)> setBusy;
  std::function<void(const QString&)> toast;
  std::function<void(SketchEdit)> pushEdit;
  std::function<QCoro::Task<>()> reloadAll;
  std::function<void(int)> scrollToPage;
};

class SketchpadPdf {
 public:
  // host: the screen, over which the dialogs open; the part lives no longer than it.
  SketchpadPdf(QWidget* host, QString docId, SketchpadPdfHooks hooks);
  SketchpadPdf(const SketchpadPdf&) = delete;
  SketchpadPdf& operator=(const SketchpadPdf&) = delete;

  // Nothing for a view-only sketchpad.
  QCoro::Task<> importPdf();
  QCoro::Task<> exportPdf();

 private:
  QPointer<QWidget> host_;
  QString docId_;
  SketchpadPdfHooks hooks_;
};
