/*
 * Fits a left, a centre and a right group of items, or two sides around a fill, into a given
 * width. The function place works on plain numbers: it drops yielding items for the fill, scales,
 * drops further items one by one, and only then computes positions. ThreeZoneBar feeds it the
 * widgets' size hints on each layout and then moves, shows or hides the widgets. Positions are in
 * the unscaled row, so the widget code multiplies them by the scale.
 */
#include "kit/three_zone_bar.h"

#include <algorithm>

namespace three_zone {
namespace {

// A working row: the indexes of its surviving items, in order.
struct Row {
  // Borrowed from the caller of place, so the vector has to outlive the row.
  const std::vector<Item>* items;
  // Maps a position among the survivors to the item's original index, which lets placeRow write
  // each x into the caller's slot even after drops.
  std::vector<int> alive;
  const Item& at(int k) const { return (*items)[alive[k]]; }
  int size() const { return int(alive.size()); }
  bool empty() const { return alive.empty(); }
};

Row rowOf(const std::vector<Item>& items) {
  Row row{&items, {}};
  for (int i = 0; i < int(items.size()); ++i) row.alive.push_back(i);
  return row;
}

// Items without width take no gap, and a row without visible content takes no padding either:
// widths 40, 0 and 30 with a gap of 6 and no padding make 76.
double rowWidth(const Row& row, const Options& o) {
  int n = 0;
  double sum = 0;
  for (int k = 0; k < row.size(); ++k) {
    if (row.at(k).width <= 0) continue;
    ++n;
    sum += row.at(k).width;
  }
  if (n == 0) return 0;
  return sum + (n - 1) * o.itemGap + 2 * o.pad;
}

double needed(const Row& l, const Row& c, const Row& r, bool fill, const Options& o) {
  // With a fill both group gaps are reserved even if a side is empty, and the centre is not
  // counted. Without one, gaps lie only between zones that have width: 100, 0 and 50 with a gap of
  // 8 need 158.
  if (fill) return rowWidth(l, o) + rowWidth(r, o) + 2 * o.groupGap;
  const double widths[] = {rowWidth(l, o), rowWidth(c, o), rowWidth(r, o)};
  int zones = 0;
  for (double w : widths) zones += w > 0 ? 1 : 0;
  return widths[0] + widths[1] + widths[2] + std::max(0, zones - 1) * o.groupGap;
}

bool allLoose(const Row& row) {
  // An empty row must not count as loose, or dropOne would remove an item from an empty list.
  if (row.empty()) return false;
  for (int k = 0; k < row.size(); ++k)
    if (row.at(k).keep) return false;
  return true;
}

// The position of the last (or first) item that is not kept; -1 when none.
int lastLoose(const Row& row) {
  for (int k = row.size() - 1; k >= 0; --k)
    if (!row.at(k).keep) return k;
  return -1;
}

int firstLoose(const Row& row) {
  for (int k = 0; k < row.size(); ++k)
    if (!row.at(k).keep) return k;
  return -1;
}

void dropLast(Row& row) { row.alive.pop_back(); }
void dropFirst(Row& row) { row.alive.erase(row.alive.begin()); }

// Drops one item by the first rule that applies; false when none does.
bool dropOne(Row& l, Row& c, Row& r, bool& centreFromStart, const Options& o) {
  // A side without any kept item shrinks first, from its outer end: the right side at its last
  // item, the left at its first. If both sides qualify the wider one loses an item, and the right
  // one on a tie.
  const bool looseL = allLoose(l), looseR = allLoose(r);
  if (looseL || looseR) {
    const bool right = looseL && looseR ? rowWidth(r, o) >= rowWidth(l, o) : looseR;
    right ? dropLast(r) : dropFirst(l);
    return true;
  }
  // Next go the loose items standing among kept ones, again from the wider side when both have
  // some.
  const int lr = lastLoose(r), fl = firstLoose(l);
  if (lr >= 0 || fl >= 0) {
    if (lr >= 0 && (fl < 0 || rowWidth(r, o) >= rowWidth(l, o)))
      r.alive.erase(r.alive.begin() + lr);
    else
      l.alive.erase(l.alive.begin() + fl);
    return true;
  }
  // The centre loses items from alternating ends, beginning with the last, so the middle survives
  // longest: A B C D loses D, then A, then C.
  if (!c.empty()) {
    centreFromStart ? dropFirst(c) : dropLast(c);
    centreFromStart = !centreFromStart;
    return true;
  }
  // Only kept side items can be left here. Returning false once all rows are empty is what ends
  // the loop in place when the row still does not fit.
  if (l.empty() && r.empty()) return false;
  const bool right = !r.empty() && (l.empty() || rowWidth(r, o) >= rowWidth(l, o));
  right ? dropLast(r) : dropFirst(l);
  return true;
}

// Places a row from start; returns its end.
double placeRow(const Row& row, double start, const Options& o, std::vector<std::optional<double>>& xs) {
  bool content = false;
  for (int k = 0; k < row.size(); ++k) content = content || row.at(k).width > 0;
  const double pad = content ? o.pad : 0;
  double x = start + pad;
  bool first = true;
  for (int k = 0; k < row.size(); ++k) {
    const Item& item = row.at(k);
    if (item.width > 0) {
      if (!first) x += o.itemGap;
      first = false;
    }
    // Items without width get a position too, because a slot left empty means dropped.
    xs[row.alive[k]] = x;
    x += item.width;
  }
  return x + pad;
}

}  // namespace

Placement place(const std::vector<Item>& left, const std::vector<Item>& centre,
                const std::vector<Item>& right, std::optional<double> fillWidth, double available,
                const Options& o) {
  Row l = rowOf(left), c = rowOf(centre), r = rowOf(right);
  const bool fill = fillWidth.has_value();
  Placement out;
  out.left.assign(left.size(), std::nullopt);
  out.centre.assign(centre.size(), std::nullopt);
  out.right.assign(right.size(), std::nullopt);
  const double d = available;

  // Room for the fill: the yielding items go first, the right side's last one first.
  while (fill && *fillWidth > 0 && needed(l, c, r, fill, o) + *fillWidth > d) {
    int k = -1;
    for (int i = r.size() - 1; i >= 0 && k < 0; --i)
      if (r.at(i).yields) k = i;
    if (k >= 0) {
      r.alive.erase(r.alive.begin() + k);
      continue;
    }
    for (int i = 0; i < l.size() && k < 0; ++i)
      if (l.at(i).yields) k = i;
    if (k < 0) break;
    l.alive.erase(l.alive.begin() + k);
  }

  double w = d;
  const double need = needed(l, c, r, fill, o);
  if (o.minScale < 1 && need > d && need > 0) {
    // Scaling down widens the unscaled row to be filled. For 300 available, 400 needed and a
    // minScale of 0.8, the scale is max(0.8, 0.75) = 0.8 and w is 375, so the loop below still has
    // to drop items worth 25.
    out.scale = std::max(o.minScale, d / need);
    w = d / out.scale;
  }
  bool centreFromStart = false;
  while (needed(l, c, r, fill, o) > w)
    if (!dropOne(l, c, r, centreFromStart, o)) break;
  out.rowWidth = w;

  const double leftEnd = placeRow(l, 0, o, out.left);
  const double rightWidth = rowWidth(r, o);
  const double rightStart = w - rightWidth;
  placeRow(r, rightStart, o, out.right);
  if (leftEnd > 0) out.spans.emplace_back(0, leftEnd);
  if (rightWidth > 0) out.spans.emplace_back(rightStart, w);

  if (fill) {
    out.fillX = leftEnd + o.groupGap;
    out.fillWidth = std::max(0.0, rightStart - o.groupGap - out.fillX);
  } else if (!c.empty()) {
    const double cw = rowWidth(c, o);
    const double lo = leftEnd > 0 ? leftEnd + o.groupGap : 0;
    const double hi = rightWidth > 0 ? rightStart - o.groupGap : w;
    // Centred on the whole row, then pushed off the sides, with the left limit winning. With w
    // 400, a centre of 100, a left end at 200 and a gap of 8, the ideal 150 becomes 208.
    const double x = std::max(lo, std::min((w - cw) / 2, hi - cw));
    placeRow(c, x, o, out.centre);
    if (cw > 0) out.spans.emplace_back(x, x + cw);
  }
  return out;
}

}  // namespace three_zone

ThreeZoneBar::ThreeZoneBar(QList<QWidget*> left, QList<QWidget*> right, QWidget* parent)
    : ui::View(parent), left_(std::move(left)), right_(std::move(right)) {
  // Reparenting hides a widget in Qt; apply shows it again once it has a place.
  for (QWidget* w : left_ + right_) w->setParent(this);
}

void ThreeZoneBar::setCentre(QList<QWidget*> centre) {
  centre_ = std::move(centre);
  for (QWidget* w : centre_) w->setParent(this);
  requestLayout();
}

void ThreeZoneBar::setFill(QWidget* fill) {
  fill_ = fill;
  if (fill_) fill_->setParent(this);
  requestLayout();
}

void ThreeZoneBar::setOptions(three_zone::Options options) {
  options_ = options;
  requestLayout();
}

void ThreeZoneBar::setKeep(QWidget* item) {
  if (!kept_.contains(item)) kept_.append(item);
  requestLayout();
}

void ThreeZoneBar::setYield(QWidget* item) {
  if (!yielding_.contains(item)) yielding_.append(item);
  requestLayout();
}

std::vector<three_zone::Item> ThreeZoneBar::itemsOf(const QList<QWidget*>& widgets) const {
  std::vector<three_zone::Item> items;
  for (QWidget* w : widgets) {
    // Every layout starts again from all items, the ones dropped last time included.
    items.push_back({double(std::max(0, w->sizeHint().width())), kept_.contains(w), yielding_.contains(w)});
  }
  return items;
}

// Expects one entry in xs for each widget, in the same order.
void ThreeZoneBar::apply(const QList<QWidget*>& widgets, const std::vector<std::optional<double>>& xs) {
  const double s = placement_.scale;
  const double a = height();
  for (int i = 0; i < widgets.size(); ++i) {
    QWidget* w = widgets[i];
    if (!xs[i]) {
      w->setVisible(false);
      continue;
    }
    const QSize hint = w->sizeHint();
    const double ih = std::min<double>(hint.height(), a);
    // Scaled about the middle of the bar's left edge.
    const QRectF r(*xs[i] * s, a / 2 - ih * s / 2, hint.width() * s, ih * s);
    w->setGeometry(r.toAlignedRect());
    w->setVisible(true);
  }
}

void ThreeZoneBar::layoutChildren() {
  std::optional<double> fill;
  if (fill_) {
    const double asked = std::max(0, fill_->sizeHint().width());
    // The widest request is remembered, so a fill that asks for 120 and then 90 keeps 120, and
    // items that yielded to it do not come back as it shrinks. A request of 0 resets this.
    fillWidth_ = asked > 0 ? std::max(fillWidth_, asked) : 0;
    fill = fillWidth_;
  }
  placement_ = three_zone::place(itemsOf(left_), itemsOf(centre_), itemsOf(right_), fill, width(), options_);
  apply(left_, placement_.left);
  // With a fill, a list of empty positions hides all centre widgets.
  apply(centre_, fill_ ? std::vector<std::optional<double>>(centre_.size()) : placement_.centre);
  apply(right_, placement_.right);
  if (fill_) {
    const double s = placement_.scale;
    const double fh = std::min<double>(fill_->sizeHint().height(), height());
    fill_->setGeometry(QRectF(placement_.fillX * s, (height() - fh * s) / 2, placement_.fillWidth * s, fh * s)
                           .toAlignedRect());
  }
}
