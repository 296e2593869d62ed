// The time-zone picker: a search field over the zones of the time-zone
// database, the device zone first while nothing is typed.
#include <QtGui/QPainter>
#include <QtWidgets/QLineEdit>

#include "screens/deadline_dialog/deadline_dialog.h"
#include "screens/deadline_dialog/sub_dialog_state.h"
#include "tasks/time_zones.h"
#include "ui/controls.h"
#include "ui/scroll_view.h"
#include "ui/text_field.h"
#include "ui/theme.h"

namespace {

// Lets the user search for a time zone and hands the chosen value back to a coroutine.
// showTimeZonePicker() opens the card and waits; the card turns the search text into rows through
// time_zone_list::rows() and rebuilds them on each edit. Pressing a row closes the card with that
// row's value, which becomes the coroutine's result, while closing without a value gives an empty
// optional.
class ZoneRow : public ui::Pressable {
 public:
  ZoneRow(time_zone_list::Row row, QWidget* parent) : ui::Pressable(parent), row_(std::move(row)) {
    // The device row has an empty value, so its title serves as the accessible name instead.
    setAccessibleName(row_.value.isEmpty() ? row_.title : row_.value);
    setCursor(Qt::PointingHandCursor);
    // Looked up once here, so repainting does not need to work out the label again.
    gmt_ = time_zones::gmtLabel(row_.value);
  }
  const time_zone_list::Row& row() const { return row_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const auto& colors = ui::Theme::of(this).colors;
    if (stateLayer() > 0) p.fillRect(rect(), ui::atOpacity(colors.onSurface, 0.06 * stateLayer()));
    p.setFont(ui::fontOf(this, 14, row_.current ? QFont::DemiBold : QFont::Normal));
    p.setPen(row_.current ? colors.primary : colors.onSurface);
    // The text column ends exactly where the GMT label begins, as 16 + width - 120 equals width -
    // 104. At a width of 460 the text runs from 16 to 356 and the label from 356 to 446.
    const int textW = width() - 120;
    // Without a subtitle the title is centred over the full height; with one it moves up to make
    // room for the second line at 24.
    p.drawText(QRect(16, row_.subtitle.isEmpty() ? 0 : 4, textW, row_.subtitle.isEmpty() ? height() : 22),
               Qt::AlignLeft | Qt::AlignVCenter, row_.title);
    QFont small = ui::fontOf(this, 12);
    p.setFont(small);
    p.setPen(colors.onSurfaceVariant);
    if (!row_.subtitle.isEmpty())
      p.drawText(QRect(16, 24, textW, 18), Qt::AlignLeft | Qt::AlignVCenter, row_.subtitle);
    QFont label = ui::fontOf(this, 12);
    p.setFont(label);
    p.drawText(QRect(width() - 104, 0, 90, height()), Qt::AlignRight | Qt::AlignVCenter, gmt_);
  }

 private:
  time_zone_list::Row row_;
  QString gmt_;
};

class TimeZonePicker : public ui::PopupCard {
 public:
  TimeZonePicker(QStringList zones, QString currentZone)
      : zones_(std::move(zones)), currentZone_(std::move(currentZone)) {
    setObjectName(QStringLiteral("time-zone-picker"));
    title_ = new QWidget(this);
    close_ = new ui::Button(ui::Button::Variant::Icon, {}, QStringLiteral("✕"), this);
    close_->setToolTip(QStringLiteral("Close"));
    close_->setAccessibleName(QStringLiteral("Close"));
    close_->onPressed = [this] { close(); };
    search_ = new ui::TextField({}, this);
    search_->editor()->setPlaceholderText(QStringLiteral("Search city or region"));
    QObject::connect(search_->editor(), &QLineEdit::textChanged, this, [this] { fill(); });
    scroll_ = new ui::ScrollView(ui::ScrollAxis::Vertical, this);
    // Needs scroll_ and search_, so it comes after both are created.
    fill();
  }
  QLineEdit* searchField() const { return search_->editor(); }

 protected:
  void showEvent(QShowEvent* event) override {
    ui::PopupCard::showEvent(event);
    search_->editor()->setFocus();
  }
  void layoutChildren() override {
    close_->setGeometry(width() - 52, 10, 40, 40);
    search_->setGeometry(16, 56, width() - 32, 48);
    scroll_->setGeometry(0, 112, width(), height() - 112);
    // Only the width follows the card; the height stays the sum that fill() worked out from its
    // rows.
    if (list_) list_->resize(width(), list_->height());
    int y = 0;
    if (list_)
      for (QWidget* row : list_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        row->setGeometry(0, y, width(), row->height());
        y += row->height();
      }
  }
  void paintEvent(QPaintEvent* event) override {
    ui::PopupCard::paintEvent(event);
    QPainter p(this);
    QFont f = ui::fontOf(this, 17, QFont::DemiBold);
    p.setFont(f);
    p.setPen(ui::Theme::of(this).colors.onSurface);
    p.drawText(QRect(20, 10, width() - 80, 40), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Time zone"));
  }

 private:
  // Replaces the whole list for the present search text. It first runs from the constructor,
  // before the card has its final size, so the width has a floor of 300 until layoutChildren()
  // stretches the rows.
  void fill() {
    if (list_) list_->deleteLater();
    list_ = new QWidget;
    int y = 0;
    for (const time_zone_list::Row& row : time_zone_list::rows(zones_, search_->text(), currentZone_)) {
      auto* view = new ZoneRow(row, list_);
      // The taller row leaves room for the subtitle, which is painted down to 42.
      const int h = row.subtitle.isEmpty() ? 44 : 48;
      view->setGeometry(0, y, std::max(width(), 300), h);
      const QString value = row.value;
      view->onPressed = [this, value] { close(value); };
      y += h;
    }
    // After the loop y is the total height, for example 44 + 48 + 48 = 140; with no matches it is
    // 0 and the list is empty.
    list_->resize(std::max(width(), 300), y);
    scroll_->setContent(list_);
    requestLayout();
  }

  QStringList zones_;
  QString currentZone_;
  QWidget* title_;
  ui::Button* close_;
  ui::TextField* search_;
  ui::ScrollView* scroll_;
  QWidget* list_ = nullptr;
};

}  // namespace

namespace deadline_dialog {

QCoro::Task<std::optional<QString>> showTimeZonePicker(QWidget* context, QStringList zones,
                                                       QString currentZone) {
  auto* picker = new TimeZonePicker(std::move(zones), std::move(currentZone));
  const ui::RouteFuture closed = ui::openModalCard(context, picker);
  const QRect window = context->window()->rect();
  const int width = std::min(460, window.width() - 24);
  const int height = std::clamp(window.height() - 48, 240, 640);
  // The top margin is 24, and the last limit keeps 12 free below even where the minimum of 240
  // would not fit. A 400 x 800 window gives a card of 376 x 640 at x = 12; a window 250 high gives
  // a height of 214.
  picker->setGeometry((window.width() - width) / 2, 24, width, std::min(height, window.height() - 36));
  const QVariant value = co_await closed;
  // Validity is tested, not emptiness: an empty string is a valid variant and means the device
  // zone.
  if (!value.isValid()) co_return std::nullopt;
  co_return value.toString();
}

}  // namespace deadline_dialog
