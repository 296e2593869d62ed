#pragma once
// The location picker dialog and the card that shows a stored location over
// its map strip.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>
#include <functional>
#include <optional>

#include "base/clock.h"
#include "screens/panes/location_picker.h"
#include "ui/animation.h"
#include "ui/popups.h"
#include "ui/pressable.h"
#include "ui/view.h"

class QLineEdit;

namespace ui {
class ProgressIndicator;
class ScrollView;
}  // namespace ui

// The map strip of a location from the maker's static map; it takes no room until its image arrives.
class LocationMap : public ui::View {
 public:
  explicit LocationMap(QString location, QWidget* parent = nullptr);
  bool hasImage() const { return !image_.isNull(); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<> load(int width);
  QString location_;
  QImage image_;
  int loadedWidth_ = 0;
  ui::AnimationController fade_{200};
};

class LocationCard : public ui::Pressable {
 public:
  LocationCard(QString location, std::function<void()> onRemove, bool pin = true, QWidget* parent = nullptr);
  QWidget* removeButton() const { return remove_; }
  LocationMap* map() const { return map_; }
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  // The lines the subtitle takes at the card's width: none, one or two.
  int subtitleLines() const { return subtitleLines(width()); }

 protected:
  void activate() override;
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  double textLeft() const { return pin_ ? 10 + 32 : 12; }
  double textWidth(int width) const { return width - textLeft() - 44; }
  int subtitleLines(int width) const;

  QString location_;
  bool pin_;
  LocationMap* map_;
  QWidget* remove_;
};

// The picker's content: the field, the typed, recent and found rows.
class LocationPicker : public ui::PopupCard {
 public:
  LocationPicker(QString current, QStringList suggestions);
  ~LocationPicker() override;
  QLineEdit* field() const { return field_; }
  bool busy() const { return busy_; }
  const QList<PlaceHit>& hits() const { return hits_; }
  // The rows as shown, in order: the typed one, the recent ones, the found ones.
  QList<PlaceHit> rows() const;
  QList<QWidget*> rowViews() const { return rowViews_; }
  // The rows scroll in it, under the search row.
  ui::ScrollView* list() const { return list_; }
  // The running bar under the search row, shown while a search is under way.
  ui::ProgressIndicator* busyBar() const { return busyBar_; }
  LocationCard* card() const { return card_; }
  QSize sizeHint() const override;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void styleField();
  void onTyped();
  QCoro::Task<> search(QString text);
  void rebuildRows();
  void setBusy(bool busy);

  QString current_;
  QStringList suggestions_;
  QString session_;
  QLineEdit* field_;
  LocationCard* card_ = nullptr;
  QWidget* close_;
  Timer typing_;
  int sequence_ = 0;
  bool busy_ = false;
  bool focused_ = false;
  QList<PlaceHit> hits_;
  ui::ScrollView* list_;
  QWidget* column_;  // the rows, in the list
  ui::ProgressIndicator* busyBar_;
  QList<QWidget*> rowViews_;
};

namespace location_picker {

// None when closed without a choice, "" when the location was removed, else the chosen location.
QCoro::Task<std::optional<QString>> showLocationPicker(QWidget* context, QString current,
                                                       QStringList suggestions);

}  // namespace location_picker
