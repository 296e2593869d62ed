#pragma once
// The header of the completed section: a chevron that folds the section,
// the first column's label with the number of completed tasks, the other
// labels (a media column's attach icon stands for its label), and the
// completion-date label whose click flips the section's order.
#include <functional>

#include "screens/tasklist/model/column_def.h"
#include "ui/view.h"

class CompletedHeader : public ui::View {
 public:
  struct Config {
    QList<ColDef> columns;
    std::function<double(const QString&)> width;
    int count = 0;
    bool shown = true;         // the completed rows are shown
    bool showDate = true;      // the completion-date column is shown
    bool oldestFirst = false;  // the section's order
    double dateWidth = 160;
    double lineSpacing = 8;
    std::function<void()> onToggleShown;
    std::function<void()> onFlipOrder;
    // An accounting column's completed total with its symbol, read when painting.
    std::function<QString(const QString& key)> amountTotal;
  };
  explicit CompletedHeader(Config config, QWidget* parent = nullptr);
  void setConfig(Config config);
  const Config& config() const { return config_; }
  // The first column's text: its label and the count, in capitals.
  QString firstLabel() const;
  QSize sizeHint() const override;
  // The tooltip at a point: a media column's label, which its icon stands for, after the first column.
  QString toolTipAt(QPointF at) const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  double dateLeft() const;
  Config config_;
};
