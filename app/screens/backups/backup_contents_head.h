#pragma once
// The card at the top of a backup's contents: the backup's summary at the
// top level, the folder shown inside one; with its restore button.
#include <QtCore/QString>
#include <functional>

#include "kit/page_card.h"
#include "ui/view.h"

class PageIconBox;
class PagePill;
class SpanText;
namespace ui {
class Button;
}

class BackupContentsHead : public ui::View {
 public:
  struct Texts {
    QString icon;
    QString title;
    QString line;
    // The explanation under the line, or a folder's breadcrumb; may be empty.
    QString note;
    QString button;
    // A pill after the title; none when empty.
    QString pill = {};
  };
  BackupContentsHead(PagePalette palette, Texts texts, QWidget* parent = nullptr);

  std::function<void()> onRestore;

  QString titleText() const;
  QString lineText() const;
  QString noteText() const;
  QString pillText() const { return pillText_; }
  ui::Button* button() const { return button_; }
  void setBusy(bool busy);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  PagePalette palette_;
  PageIconBox* icon_;
  SpanText* title_;
  QString pillText_;
  PagePill* pill_ = nullptr;
  SpanText* line_;
  SpanText* note_;
  ui::Button* button_;
};
