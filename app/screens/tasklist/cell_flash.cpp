#include "screens/tasklist/cell_flash.h"

#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include "screens/panes/attachments/attachment_entries.h"
#include "screens/tasklist/column_ops.h"
#include "screens/tasklist/model/task_list_model.h"
#include "screens/tasklist/task_row_view.h"
#include "screens/tasklist/task_table.h"
#include "ui/theme.h"

namespace {

const QString kBoxName = QStringLiteral("cellFlash");

// The glowing box over one cell; it takes no pointer.
class FlashBox : public QWidget {
 public:
  FlashBox(const CellFlash& flash, const QString& key, QWidget* row) : QWidget(row), flash_(flash) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(kBoxName);
    setProperty("column", key);
  }
  QString column() const { return property("column").toString(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const double level = flash_.level();
    if (level <= 0) return;
    const QColor primary = ui::Theme::of(this).colors.primary;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::withAlpha(primary, 0.8 * level), 1.5));
    p.setBrush(ui::withAlpha(primary, 0.14 * level));
    // The inset of 2 keeps the outline inside the widget: a pen 1.5 wide reaches 0.75 beyond the
    // rectangle.
    p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
  }

 private:
  const CellFlash& flash_;
};

QList<FlashBox*> boxesOn(TaskRowView* row) {
  QList<FlashBox*> out;
  // The cast relies on the object name: no other direct child of a row may be called "cellFlash".
  for (QWidget* child : row->findChildren<QWidget*>(kBoxName, Qt::FindDirectChildrenOnly))
    out.push_back(static_cast<FlashBox*>(child));
  return out;
}

}  // namespace

CellFlash::CellFlash(TaskListModel& model, ColumnOps& columnOps, TaskTable& table)
    : model_(model), columnOps_(columnOps), table_(table) {
  ticks_ = flash_.listen([this] { place(); });
  status_ = flash_.listenStatus([this](ui::AnimationStatus status) {
    if (status == ui::AnimationStatus::Completed) end();
  });
  revisions_ = model_.revision().listen([this](const int&) { follow(); });
}

CellFlash::~CellFlash() {
  for (bool done : {false, true})
    for (TaskRowView* row : table_.rows(done)) qDeleteAll(boxesOn(row));
}

double CellFlash::level() const { return playing() ? locate_pulse::level(flash_.value()) : 0; }

void CellFlash::follow() {
  const std::optional<QString>& row = columnOps_.flashRow();
  if (!row || columnOps_.flashCols().isEmpty()) {
    if (row_) end();
    return;
  }
  if (row == row_ && columnOps_.flashCols() == cols_) return;
  row_ = row;
  cols_ = columnOps_.flashCols();
  flash_.forward(0);
  place();
}

void CellFlash::place() {
  for (bool done : {false, true})
    for (TaskRowView* row : table_.rows(done))
      placeOn(row, row_ && (*row_ == u"*" || *row_ == row->row().id));
}

void CellFlash::placeOn(TaskRowView* row, bool flashed) {
  QList<FlashBox*> boxes = boxesOn(row);
  const std::shared_ptr<const task_table::Context>& context = table_.context();
  if (!flashed || !context) {
    qDeleteAll(boxes);
    return;
  }
  // Boxes are placed by adding up widths from the check column on: after a first column 100 wide,
  // the second starts at kCheckColumn + 100.
  double x = task_table::kCheckColumn;
  for (const ColDef& col : context->columns) {
    const double w = context->width(col.key);
    if (cols_.contains(col.key)) {
      const auto kept = std::ranges::find(boxes, col.key, &FlashBox::column);
      FlashBox* box = kept != boxes.end() ? *kept : new FlashBox(*this, col.key, row);
      // A box that is used again leaves the list, so what remains after the loop belongs to
      // columns no longer flashed and is deleted.
      if (kept != boxes.end()) boxes.erase(kept);
      box->setGeometry(QRectF(x, 0, w, row->height()).toRect());
      box->show();
      box->raise();
      box->update();
    }
    x += w;
  }
  qDeleteAll(boxes);
}

void CellFlash::end() {
  const bool current = row_ == columnOps_.flashRow() && cols_ == columnOps_.flashCols();
  flash_.stop();
  row_.reset();
  cols_.clear();
  place();
  if (!current || !model_.open()) return;
  columnOps_.clearFlash();
}
