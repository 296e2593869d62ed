#pragma once
// The sketchpad's bottom bar, in three zones: the pages overview and the zoom on the left, the
// "Sketch tools" and "Text" chips in the centre and, on the right, a progress ring while a PDF or
// other media operation runs and the attachments, PDF and settings chips; and
// the page island above the bar's left end that shows the page being read and
// bookmarks it.
#include <QtCore/QString>
#include <QtGui/QColor>
#include <functional>
#include <memory>
#include <optional>

#include "ui/view.h"

class BarChipButton;
class EscapeLayer;
class QGraphicsOpacityEffect;
class QLineEdit;
class ThreeZoneBar;
class Timer;
namespace ui {
class AnimationController;
class Pressable;
class ProgressIndicator;
}  // namespace ui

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
  // A recording of the sketchpad running: the attachments chip shows a red dot (a paused circle while
  // paused) and the time recorded, and stands active.
  struct Recording {
    bool paused = false;
    qint64 elapsedMs = 0;
  };
  void setRecording(std::optional<Recording> recording);
  // Follows the application's recording while it belongs to the document docId.
  void followRecordingOf(const QString& docId);
  const std::optional<Recording>& recording() const { return recording_; }
  // The recording's time as the chip shows it; empty while none runs.
  QString recordingText() const;
  QColor recordingTextColor() const;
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
  class SketchRecordingMark* recordingMark_ = nullptr;
  QString zoomText_ = QStringLiteral("100%");
  bool attachmentsOpen_ = false;
  std::optional<Recording> recording_;
};

// "p.3/12", over a reserved width so that the island keeps its size as the number changes.
// Unless view-only, a bookmark button before the label marks the page shown; a bookmarked page's texts
// are red. A tap on the label opens a "Go to" field in its place (Esc closes it). The island shows while the
// pages scroll and fades 900 ms after the last scroll, unless the mouse is over it or the field is open;
// hidden, it lets every pointer through.
class SketchPageIsland : public ui::View {
 public:
  static constexpr QRgb kBookmarkRed = 0xFFE53935;
  static constexpr qint64 kFadeInMs = 120;
  static constexpr qint64 kFadeOutMs = 400;
  static constexpr qint64 kHideAfterMs = 900;
  // onBookmark: none in a view-only sketchpad. onGoTo: the page (from 0) a go-to entry lands on.
  explicit SketchPageIsland(std::function<void(int page)> onBookmark = {},
                            std::function<void(int page)> onGoTo = {}, QWidget* parent = nullptr);
  ~SketchPageIsland() override;
  void setPage(int page, int count, bool bookmarked = false);
  const QString& text() const { return text_; }
  bool bookmarked() const { return bookmarked_; }
  BarChipButton* bookmarkButton() const { return bookmark_; }
  QSize sizeHint() const override;

  // The pages scrolled: shown, and the fade armed again.
  void reveal();
  // Hidden at once, the field closed (the overview opens).
  void conceal();
  bool shown() const { return shown_; }
  double opacity() const;
  bool hovered() const { return hovered_; }

  void openGoTo();
  // Closes an open field; the fade is armed again.
  void closeGoTo();
  // Reads the field as a whole number: a page of the sketchpad, clamped, is landed on. Closes the field.
  void submitGoTo();
  bool goToOpen() const { return goTo_ != nullptr; }
  QLineEdit* goToField() const { return goTo_; }
  ui::Pressable* labelTap() const { return labelTap_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void layoutChildren() override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  double labelLeft() const;
  QRectF fieldBox() const;
  double fieldWidth() const;
  void armHide();
  void setShown(bool shown);
  void applyFade();
  QString text_;
  QString placeholder_;
  int page_ = 0;
  int count_ = 0;
  bool bookmarked_ = false;
  bool shown_ = false;
  bool hovered_ = false;
  BarChipButton* bookmark_ = nullptr;
  ui::Pressable* labelTap_ = nullptr;
  QLineEdit* goTo_ = nullptr;
  EscapeLayer* goToLayer_ = nullptr;  // Esc closes the open field, not the screen
  std::function<void(int page)> onGoTo_;
  std::unique_ptr<Timer> hideTimer_;
  std::unique_ptr<ui::AnimationController> fade_;
  QGraphicsOpacityEffect* opacity_ = nullptr;
};
