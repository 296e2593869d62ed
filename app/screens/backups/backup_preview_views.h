#pragma once
// The read-only pieces of a backed-up document's preview: the rows of its
// tasks, one flashcard front and back, and the picture of a sketch page,
// rendered once when it first comes into view.
#include <QtGui/QImage>
#include <functional>
#include <optional>

#include "backup/backups.h"
#include "kit/page_card.h"
#include "ui/view.h"

class SpanText;
namespace ui {
class ProgressIndicator;
}

// "Untitled task" for a title of blanks only; any other title as stored.
QString backupTaskTitle(const QString& title);

class BackupTaskCard : public ui::View {
 public:
  BackupTaskCard(PagePalette palette, QList<BackupTaskLine> tasks, QWidget* parent = nullptr);
  // The titles as shown, in order.
  QStringList titles() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int rowHeight(int index, int width) const;
  int textWidth(int index, int width) const;

  PagePalette palette_;
  QList<BackupTaskLine> tasks_;
  QList<SpanText*> rows_;
};

class BackupFlashcard : public ui::View {
 public:
  BackupFlashcard(PagePalette palette, int index, const BackupCardLine& card, QWidget* parent = nullptr);
  QString frontText() const;
  QString backText() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  PagePalette palette_;
  SpanText* frontLabel_;
  SpanText* front_;
  SpanText* backLabel_;
  SpanText* back_;
  int dividerY_ = 0;
};

class BackupSketchPageView : public ui::View {
 public:
  static const QString kMissingPdf;

  BackupSketchPageView(PagePalette palette, BackupSketchPage page, QWidget* parent = nullptr);

  // The picture arrived or failed: the height may have changed.
  std::function<void()> onSized;

  bool rendering() const { return started_ && !image_ && !failed_; }
  bool rendered() const { return image_.has_value(); }
  bool failed() const { return failed_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void render();

  PagePalette palette_;
  BackupSketchPage page_;
  std::optional<QImage> image_;
  bool started_ = false;
  bool failed_ = false;
  ui::ProgressIndicator* spinner_;
  SpanText* missing_;
};
