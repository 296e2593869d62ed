#pragma once
// The sketchpad's bottom bar, in three zones: the pages overview and the zoom on the left, the
// "Sketch tools" and "Text" chips in the centre and, on the right, a progress ring while a PDF or
// other media operation runs and the attachments, PDF and settings chips; and
// the page island above the bar's left end that shows the page being read and
// bookmarks it.
#include <QtCore/QString>
#include <QtGui/QColor>
#include <functional>

#include "ui/view.h"

class BarChipButton;
class ThreeZoneBar;
namespace ui {
class ProgressIndicator;
}

class SketchBottomBar : public ui::View {
 public:
  struct Actions {
    std::function<void()> onTools;
    std::function<void()> onText;
    std::function<void()> onSettings;
    std::function<void()> onPdf;
    std::function<void()> onZoom;
    std::function<void()> onPages;
    std::function<void()> onAttachments;
  };
  // viewOnly: the bar has no centre zone and no PDF and settings chips.
  SketchBottomBar(Actions actions, bool viewOnly, QWidget* parent = nullptr);

  void setZoom(double zoom, bool locked);
  void setToolsOpen(bool open);
  void setTextOpen(bool open);
  void setSettingsOpen(bool open);
  void setPdfOpen(bool open);
  void setZoomOpen(bool open);
  void setAttachmentsOpen(bool open);
  // The page being read (from 0) of count, and whether the overview is open.
  void setPages(int page, int count, bool overviewOpen);
  // The progress ring while a media operation runs.
  void setBusy(bool busy);
  bool busy() const;
  ui::ProgressIndicator* busyRing() const;
  BarChipButton* pagesChip() const { return pages_; }
  BarChipButton* zoomChip() const { return zoom_; }
  BarChipButton* toolsChip() const { return tools_; }
  BarChipButton* textChip() const { return text_; }
  BarChipButton* settingsChip() const { return settings_; }
  BarChipButton* pdfChip() const { return pdf_; }
  BarChipButton* attachmentsChip() const { return attach_; }
  const QString& zoomText() const { return zoomText_; }
  QSize sizeHint() const override { return {400, 44}; }

 protected:
  void layoutChildren() override;

 private:
  ThreeZoneBar* bar_ = nullptr;
  BarChipButton* pages_ = nullptr;
  BarChipButton* zoom_ = nullptr;
  BarChipButton* tools_ = nullptr;
  BarChipButton* text_ = nullptr;
  BarChipButton* settings_ = nullptr;
  BarChipButton* pdf_ = nullptr;
  BarChipButton* attach_ = nullptr;
  class SketchBusyMark* busy_ = nullptr;
  QString zoomText_ = QStringLiteral("100%");
};

// "p.3/12", over a reserved width so that the island keeps its size as the number changes.
// Unless view-only, a bookmark button before the label marks the page shown; a bookmarked page's texts
// are red.
class SketchPageIsland : public ui::View {
 public:
  static constexpr QRgb kBookmarkRed = 0xFFE53935;
  explicit SketchPageIsland(std::function<void(int page)> onBookmark = {}, QWidget* parent = nullptr);
  void setPage(int page, int count, bool bookmarked = false);
  const QString& text() const { return text_; }
  bool bookmarked() const { return bookmarked_; }
  BarChipButton* bookmarkButton() const { return bookmark_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void layoutChildren() override;

 private:
  double labelLeft() const;
  QString text_;
  QString placeholder_;
  int page_ = 0;
  bool bookmarked_ = false;
  BarChipButton* bookmark_ = nullptr;
};
