#pragma once
// The dialog in which the pages of a PDF are chosen before they are imported
// into a sketchpad: a grid of page thumbnails selected by a tap, a button
// that selects all or none, and a field that takes ranges such as "1-3, 8".
// Page numbers count from 1.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <functional>
#include <optional>

#include "pdf/pdf_js_io.h"
#include "ui/animation.h"
#include "ui/popups.h"
#include "ui/view.h"

class QLineEdit;
namespace ui {
class Button;
class ProgressIndicator;
class ScrollView;
}  // namespace ui

namespace pdf_page_picker {

// The chosen pages in ascending order; none when the dialog is cancelled.
QCoro::Task<std::optional<QList<int>>> pickPdfPages(QWidget* context, PdfJsDocPtr doc, QString mediaId);
// The pages that the ranges name within 1..count; none when the text does not read as ranges.
std::optional<QSet<int>> parsePageRanges(const QString& text, int count);
// "1-3, 8" for {1, 2, 3, 8}.
QString formatPageRanges(const QSet<int>& pages);

}  // namespace pdf_page_picker

// One page of the grid: its thumbnail on a sheet of the page's proportions,
// a selection marker and the page number; a tap toggles it.
class PdfPageCell : public ui::View {
 public:
  PdfPageCell(QString mediaId, PdfJsDocPtr doc, int page, QWidget* parent = nullptr);
  ~PdfPageCell() override;

  int page() const { return page_; }
  void setSelected(bool selected);
  bool selected() const { return selected_; }
  bool hasThumbnail() const { return !thumbnail_.isNull(); }
  double aspect() const { return aspect_; }
  std::function<void()> onTap;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void layoutChildren() override;

 private:
  QCoro::Task<> load();
  void showThumbnail(const QByteArray& bytes);
  QRectF sheet() const;

  QString mediaId_;
  PdfJsDocPtr doc_;
  int page_;
  bool selected_ = true;
  double aspect_ = 1.414;
  QImage thumbnail_;
  std::optional<PdfRenderHandle> handle_;
  ui::AnimationController selection_;
  ui::ProgressIndicator* spinner_;
};

class PdfPagePicker : public ui::PopupCard {
 public:
  PdfPagePicker(QString mediaId, PdfJsDocPtr doc, QWidget* parent = nullptr);

  // Every page is selected.
  bool all() const;
  void toggle(int page);
  void set(QSet<int> pages);
  void typed(const QString& text);

  const QSet<int>& selection() const { return on_; }
  bool invalid() const { return invalid_; }
  QLineEdit* rangesField() const { return field_; }
  ui::Button* allButton() const { return allButton_; }
  ui::Button* importButton() const { return import_; }
  // The cells built for the pages in view, in page order.
  QList<PdfPageCell*> cells() const;
  QString statusText() const;

  QSize sizeHint() const override;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  void layoutGrid();
  QRectF fieldRect() const;

  QString mediaId_;
  PdfJsDocPtr doc_;
  int count_;
  QSet<int> on_;
  bool invalid_ = false;
  QLineEdit* field_;
  ui::Button* allButton_;
  ui::Button* cancel_;
  ui::Button* import_;
  ui::ScrollView* grid_;
  QWidget* gridContent_;
  QMap<int, PdfPageCell*> built_;  // by page, only those near the view
};
