#pragma once
// The attachment pager's header: Close, the type badge, the title (a tap
// renames when the caller allows it), Download and Remove, kept clear of the
// pane's window controls floated over it, with a disc drawn under each.
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <functional>
#include <optional>
#include <vector>

#include "base/observable.h"
#include "screens/panes/attachments/pager_controls.h"

class ViewerButton;

struct PagerHeaderHooks {
  std::function<void()> close;
  std::function<void()> rename;
  // Without it there is no remove button.
  std::function<void()> remove;
};

class PagerHeader : public TapSink {
 public:
  PagerHeader(PagerHeaderHooks hooks, QWidget* parent);
  ~PagerHeader() override;

  // The entry shown: its title and subtitle, its kind's badge, and whether the file buttons show.
  void set(const QString& title, const QString& subtitle, bool renameable, const QString& mime,
           bool fileButtons);
  // Download saves the entry's bytes; without an action it is dimmed until they are here.
  void setDownload(std::function<void()> action);
  // The floated controls may have moved: they are measured after the next frame.
  void measureSoon();

  PagerTitle* titleView() const { return title_; }
  ViewerButton* closeButton() const { return close_; }
  ViewerButton* downloadButton() const { return download_; }
  ViewerButton* removeButton() const { return remove_; }
  // The pane's window controls floated over the header, in its coordinates.
  const std::vector<QRectF>& floated() const { return floated_; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void measureFloated();

  ViewerButton* close_ = nullptr;
  PagerTitle* title_ = nullptr;
  ViewerButton* download_ = nullptr;
  ViewerButton* remove_ = nullptr;
  std::optional<QString> mime_;
  std::vector<QRectF> floated_;
  bool measureQueued_ = false;
  Subscription floatedSub_;
};
