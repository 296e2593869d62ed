/*
 * Shows a stored location as a card over a map strip and lets the user pick another in a popup.
 * Typing in the picker restarts a short timer, whose end launches a search; the row widgets are
 * rebuilt at once on typing and again when the hits arrive. A tapped row, Return or the card's
 * remove button closes the popup with a text, which showLocationPicker passes on to its caller.
 * The coroutines of the widgets hold a QPointer to their widget and test it after waiting, since
 * it may have been deleted meanwhile.
 */
#include "screens/panes/location_view.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLineEdit>
#include <algorithm>

#include "base/uncaught.h"
#include "kit/scroll_behavior.h"
#include "kit/text_metrics.h"
#include "platform/http_io.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/pane_popup.h"
#include "ui/controls.h"
#include "ui/navigator.h"
#include "ui/scroll_view.h"
#include "ui/text_field.h"
#include "ui/theme.h"

namespace {

constexpr int kSubtitleLineHeight = 18;
constexpr int kListEndPad = 8;

// One row of the picker: its icon, its title and subtitle; a tap chooses its value.
class PlaceRow : public ui::Pressable {
 public:
  // The name is read from the member, because the parameter has already been moved from.
  PlaceRow(char16_t icon, PlaceHit hit) : icon_(icon), hit_(std::move(hit)) {
    setAccessibleName(hit_.value());
  }
  const PlaceHit& hit() const { return hit_; }
  // With a subtitle the height is 8 + 22 + 18 + 8 = 56, the boxes that paintEvent draws in; change
  // both together.
  QSize sizeHint() const override { return {480, hit_.subtitle.isEmpty() ? 44 : 56}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ui::Theme& theme = ui::Theme::of(this);
    if (stateLayer() > 0)
      painter.fillRect(rect(), ui::withOpacity(theme.colors.onSurface, 0.08 * stateLayer()));
    icons::paint(painter, icon_, QRectF(16, height() / 2.0 - 10, 20, 20),
                 ui::variantInk(ui::Theme::of(this).colors));
    const double x = 52, w = width() - x - 16;
    const QFont title = ui::fontOf(this, 14.5, 600);
    painter.setFont(title);
    painter.setPen(theme.colors.onSurface);
    // Without a subtitle the title's box is the whole row, which centres it vertically.
    const double top = hit_.subtitle.isEmpty() ? 0 : 8;
    painter.drawText(QRectF(x, top, w, hit_.subtitle.isEmpty() ? height() : 22),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(title).elidedText(hit_.title, Qt::ElideRight, w));
    if (!hit_.subtitle.isEmpty()) {
      const QFont sub = ui::fontOf(this, 12.5, 400);
      painter.setFont(sub);
      painter.setPen(ui::variantInk(ui::Theme::of(this).colors));
      painter.drawText(QRectF(x, 30, w, 18), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(sub).elidedText(hit_.subtitle, Qt::ElideRight, w));
    }
  }

 private:
  char16_t icon_;
  PlaceHit hit_;
};

}  // namespace

// ---- the map strip ----

LocationMap::LocationMap(QString location, QWidget* parent) : View(parent), location_(std::move(location)) {
  // Taps on the map pass through to the card beneath, which opens the map search.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  watch(fade_);
}

// The card adds this height to its own, so it begins with its text until an image is there.
QSize LocationMap::sizeHint() const { return {400, image_.isNull() ? 0 : location_picker::kMapHeight}; }

void LocationMap::resizeEvent(QResizeEvent* event) {
  View::resizeEvent(event);
  // A strip not yet sized asks for 400; 50 becomes 100 and 900 becomes 640. Resizing between 700
  // and 900 therefore loads nothing new.
  const int w = std::clamp(width() > 0 ? width() : 400, 100, 640);
  if (w != loadedWidth_) {
    // Set before the load starts, so another resize to the same width doesn't ask again while the
    // reply is under way. A failed load is tried again only when the clamped width changes.
    loadedWidth_ = w;
    uncaught::launch(load(w));
  }
}

QCoro::Task<> LocationMap::load(int width) {
  const QPointer<LocationMap> self(this);
  try {
    const HttpResponse reply = co_await http_io::send("GET", location_picker::staticMapUrl(location_, width));
    // The pointer must be tested before any member is touched. Each early return keeps the image
    // that was there before.
    if (!self || reply.status != 200) co_return;
    const QImage image = QImage::fromData(reply.body);
    if (image.isNull()) co_return;
    // Only the first image fades in; one loaded later for another width replaces it in place.
    const bool first = image_.isNull();
    image_ = image;
    updateGeometry();
    // The card's height includes the strip's, so the parent's layout has to hear of the change
    // too.
    if (parentWidget()) parentWidget()->updateGeometry();
    if (first) fade_.forward(0);
  } catch (const std::exception&) {
    // No map: the strip stays empty and takes no room.
  }
}

void LocationMap::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter painter(this);
  painter.setOpacity(fade_.value());
  // The image covers the strip and is cropped evenly. A 400 × 200 image in a 480 × 140 strip grows
  // to 480 × 240 and is drawn from y = -50.
  const QSizeF size = QSizeF(image_.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatioByExpanding);
  painter.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size),
                    image_);
}

// ---- the card ----

LocationCard::LocationCard(QString location, std::function<void()> onRemove, bool pin, QWidget* parent)
    : Pressable(parent), location_(std::move(location)), pin_(pin), map_(new LocationMap(location_, this)) {
  remove_ = doc_header::docHeaderButton(icons::close, QStringLiteral("Remove location"), std::move(onRemove));
  remove_->setParent(this);
}

// The limit of two lines is the same as in paintEvent; if they differed, the measured height would
// not fit the painted text. A subtitle that isn't empty counts as at least one line.
int LocationCard::subtitleLines(int width) const {
  const QString subtitle = location_picker::splitLocation(location_).subtitle;
  if (subtitle.isEmpty()) return 0;
  return std::max(1, text_metrics::lineCount(subtitle, ui::fontOf(this, 12.5, 400), textWidth(width), 2));
}

QSize LocationCard::sizeHint() const { return {480, heightForWidth(480)}; }

int LocationCard::heightForWidth(int width) const {
  // From the top: map, padding, title, subtitle lines, link line, padding. With a map and two
  // subtitle lines that is 140 + 8 + 22 + 36 + 18 + 8 = 232. paintEvent advances y by the same
  // steps.
  return map_->sizeHint().height() + 8 + 22 + subtitleLines(width) * kSubtitleLineHeight + 18 + 8;
}

void LocationCard::activate() { location_picker::openInMaps(location_); }

void LocationCard::layoutChildren() {
  const int mapHeight = map_->sizeHint().height();
  map_->setGeometry(0, 0, width(), mapHeight);
  // The button takes the last 40 px of the width; textWidth keeps 44 free, so the text ends 4 px
  // before it.
  remove_->setGeometry(width() - 4 - 36, mapHeight + 8, 36, 36);
}

void LocationCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ui::Theme& theme = ui::Theme::of(this);
  painter.setPen(QPen(ui::withOpacity(theme.colors.onSurface, 0.10), 1));
  painter.setBrush(ui::withOpacity(theme.colors.onSurface, 0.05));
  // Half a pixel of inset keeps the 1 px outline wholly inside the widget.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  const PlaceHit parts = location_picker::splitLocation(location_);
  const double x = textLeft();
  double y = map_->sizeHint().height() + 8;
  if (pin_) icons::paint(painter, icons::place, QRectF(10, y, 22, 22), theme.colors.primary);
  const double w = textWidth(width());
  const QFont title = ui::fontOf(this, 14.5, 600);
  painter.setFont(title);
  painter.setPen(theme.colors.onSurface);
  painter.drawText(QRectF(x, y, w, 22), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(title).elidedText(parts.title, Qt::ElideRight, w));
  y += 22;
  if (!parts.subtitle.isEmpty()) {
    // Up to two lines, each in the middle of its 18 px.
    const QFont sub = ui::fontOf(this, 12.5, 400);
    painter.setPen(ui::variantInk(ui::Theme::of(this).colors));
    const double lead = (kSubtitleLineHeight - QFontMetricsF(sub).lineSpacing()) / 2;
    // Advances by the number of lines painted, so the link line follows one or two subtitle lines
    // without a gap.
    y += kSubtitleLineHeight *
         text_metrics::paintLines(painter, parts.subtitle, sub, QPointF(x, y + lead), w, 2);
  }
  painter.setFont(ui::fontOf(this, 12, 400));
  painter.setPen(theme.colors.primary);
  painter.drawText(QRectF(x, y, w, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Open in Google Maps"));
}

// ---- the picker ----

LocationPicker::LocationPicker(QString current, QStringList suggestions)
    : current_(current.trimmed()),
      suggestions_(std::move(suggestions)),
      session_(location_picker::_newSession()),
      field_(new QLineEdit(this)),
      list_(new ui::ScrollView(ui::ScrollAxis::Vertical, this)),
      column_(new QWidget),
      busyBar_(new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Linear, this)) {
  AppScrollBehavior().apply(list_);
  list_->setContent(column_);
  busyBar_->setValue(std::nullopt);
  busyBar_->setLinearStyle(2, Qt::transparent);
  busyBar_->hide();
  field_->setFrame(false);
  field_->setPlaceholderText(current_.isEmpty() ? QStringLiteral("Add location")
                                                : QStringLiteral("Change location"));
  styleField();
  QObject::connect(field_, &QLineEdit::textChanged, this, [this] { onTyped(); });
  QObject::connect(field_, &QLineEdit::returnPressed, this, [this] {
    // Return takes the text as typed, without waiting for a search. Blank text is ignored, because
    // an empty answer means that the location was removed.
    const QString text = field_->text().trimmed();
    if (!text.isEmpty()) close(text);
  });
  close_ = doc_header::docHeaderButton(icons::close, QStringLiteral("Close"), [this] { close(); });
  close_->setParent(this);
  // Removing closes with an empty string, which is still a valid QVariant and so differs from
  // closing without a value.
  if (!current_.isEmpty())
    card_ = new LocationCard(
        current_, [this] { close(QString()); }, true, this);
  // The text is read when the timer fires, not when it was started.
  typing_.setCallback([this] { uncaught::launch(search(field_->text().trimmed())); });
  rebuildRows();
}

// The timer's callback captures this, so it must not fire once the picker is being destroyed.
LocationPicker::~LocationPicker() { typing_.stop(); }

void LocationPicker::styleField() {
  ui::styleEditor(field_, this);
  field_->setFont(ui::fontOf(this, 16, 400));
}

// The picker is made before it is placed: the field takes the theme of the place it is shown in, and the
// keys once it stands in its window.
void LocationPicker::showEvent(QShowEvent* event) {
  styleField();
  PopupCard::showEvent(event);
  // Only the first showing takes the focus; a later one leaves it where it is.
  if (!focused_) {
    focused_ = true;
    field_->setFocus(Qt::PopupFocusReason);
  }
}

QList<PlaceHit> LocationPicker::rows() const {
  QList<PlaceHit> rows;
  const QString query = field_->text().trimmed();
  // The typed row keeps the whole text as its title, commas included, so choosing it gives exactly
  // what was typed.
  if (!query.isEmpty()) rows.append({query, {}});
  for (const QString& recent : location_picker::recentRows(suggestions_, current_, query))
    rows.append(location_picker::splitLocation(recent));
  // A hit that equals the typed text is left out, as the first row already offers it. For "Cafe",
  // a hit "Cafe" without a subtitle goes, while "Cafe, Main Street" stays.
  for (const PlaceHit& hit : hits_)
    if (hit.value() != query) rows.append(hit);
  return rows;
}

void LocationPicker::rebuildRows() {
  // The old rows are deleted at once, so this must not be called from a row's own onPressed.
  qDeleteAll(rowViews_);
  rowViews_.clear();
  const QString query = field_->text().trimmed();
  const int recent = int(location_picker::recentRows(suggestions_, current_, query).size());
  const QList<PlaceHit> all = rows();
  for (int i = 0; i < all.size(); ++i) {
    const bool typed = !query.isEmpty() && i == 0;
    // Relies on the order that rows() builds. With a typed text and two recent rows, index 0 gets
    // the edit icon, 1 and 2 the history icon, and 3 onwards the place icon.
    const bool isRecent = !typed && i < (query.isEmpty() ? 0 : 1) + recent;
    auto* row = new PlaceRow(typed ? icons::edit : isRecent ? icons::history : icons::place, all[i]);
    row->setParent(column_);
    const QString value = all[i].value();
    row->onPressed = [this, value] { close(value); };
    // A child added to a parent that is already visible stays hidden until it is shown.
    row->show();
    rowViews_.append(row);
  }
  updateGeometry();
  requestLayout();
  update();
}

// Each change cancels the waiting search: "pa" followed by "par" within 250 ms searches for "par"
// alone. Earlier hits stay listed until the new ones arrive.
void LocationPicker::onTyped() {
  typing_.stop();
  const QString text = field_->text().trimmed();
  if (text.size() >= 2) {
    typing_.start(location_picker::kTypingDelayMs);
  } else {
    // Makes a search under way stale, so its late reply can't bring hits back under a text this
    // short.
    ++sequence_;
    hits_.clear();
    setBusy(false);
  }
  rebuildRows();
}

void LocationPicker::setBusy(bool busy) {
  busy_ = busy;
  busyBar_->setVisible(busy);
}

QCoro::Task<> LocationPicker::search(QString text) {
  const QPointer<LocationPicker> self(this);
  const int mine = ++sequence_;
  setBusy(true);
  const QList<PlaceHit> hits = co_await location_picker::_searchPlaces(text, session_);
  // Only the newest search may deliver. If search 1 answers after search 2 has begun, 1 != 2 and
  // its hits are dropped; the busy bar keeps running for search 2.
  if (!self || mine != sequence_) co_return;
  hits_ = hits;
  setBusy(false);
  rebuildRows();
}

QSize LocationPicker::sizeHint() const {
  int h = 16 + 40 + (card_ ? card_->sizeHint().height() + 12 : 0) + 48 + 2 + kListEndPad;
  for (QWidget* row : rowViews_) h += row->sizeHint().height();
  // Without a card or rows the sum is 56 + 48 + 2 + 8 = 114, raised to 200. Above 640 the list
  // scrolls instead.
  return {520, std::clamp(h, 200, 640)};
}

void LocationPicker::layoutChildren() {
  close_->setGeometry(width() - 12 - 36, 14, 36, 36);
  int y = 16 + 40;
  if (card_) {
    const int h = card_->heightForWidth(width() - 32);
    card_->setGeometry(16, y, width() - 32, h);
    y += h + 12;
  }
  field_->setGeometry(16 + 30, y + 8, width() - 16 - 30 - 16, 32);
  busyBar_->setGeometry(0, y + 48, width(), 2);
  y += 48 + 2;
  int top = 0;
  for (QWidget* row : rowViews_) {
    const int h = row->sizeHint().height();
    row->setGeometry(0, top, width(), h);
    top += h;
  }
  // The column has no layout of its own; its size must cover all rows for the list to scroll to
  // the last one.
  column_->resize(width(), top + kListEndPad);
  // A tall card in a low popup can use up the height, hence the floor of 0.
  list_->setGeometry(0, y, width(), std::max(0, height() - y));
}

void LocationPicker::paintEvent(QPaintEvent* event) {
  PopupCard::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ui::Theme& theme = ui::Theme::of(this);
  painter.setFont(ui::fontOf(this, 17, 600));
  painter.setPen(theme.colors.onSurface);
  painter.drawText(QRectF(20, 14, width() - 80, 36), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Location"));
  // Takes back the 8 px that layoutChildren adds above the field, so the icon follows the search
  // row when a card pushes it down.
  const double fieldY = field_->y() - 8;
  icons::paint(painter, icons::search, QRectF(16, fieldY + 14, 20, 20),
               ui::variantInk(ui::Theme::of(this).colors));
}

namespace location_picker {

namespace {

// Top centre, clear of the window's edges: 12 at the sides and below, 24 above.
QRect pickerPlace(const QRect& area, QSize hint) {
  // An area 360 wide gives a width of 336 with 12 on each side; one 800 wide gives 520, starting
  // 140 from the left.
  const int width = std::min(520, area.width() - 24);
  const int height = std::clamp(std::min(hint.height(), area.height() - 48), 200, 640);
  return QRect(area.x() + (area.width() - width) / 2, area.y() + 24, width, height);
}

// Made outside the coroutine that shows it: GCC mishandles lambdas that copy a coroutine's parameters.
std::function<ui::PopupCard*()> picker(const QString& current, const QStringList& suggestions) {
  return [current, suggestions] { return new LocationPicker(current, suggestions); };
}

}  // namespace

QCoro::Task<std::optional<QString>> showLocationPicker(QWidget* context, QString current,
                                                       QStringList suggestions) {
  const QVariant answer = co_await pane_popup::show(context, picker(current, suggestions), pickerPlace);
  // Tests validity rather than emptiness: a removed location arrives as a valid empty string and
  // must reach the caller as "".
  if (!answer.isValid()) co_return std::nullopt;
  co_return answer.toString();
}

}  // namespace location_picker
