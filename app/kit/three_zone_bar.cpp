#include "kit/three_zone_bar.h"

#include <QPainter>
#include <algorithm>
#include <limits>

#include "kit/glass.h"
#include "ui/shape_border.h"

namespace three_zone {

namespace {

constexpr double kGlassPad = 5;
constexpr double kIslandHeight = 40;

class Rows {
 public:
  Rows(const Input& input, const Params& params) : params_(params) {
    for (const Item& item : input.left) items_.append(item);
    for (const Item& item : input.centre) items_.append(item);
    for (const Item& item : input.right) items_.append(item);
    int i = 0;
    for (qsizetype k = 0; k < input.left.size(); ++k) left.append(i++);
    for (qsizetype k = 0; k < input.centre.size(); ++k) centre.append(i++);
    for (qsizetype k = 0; k < input.right.size(); ++k) right.append(i++);
    hasFill_ = input.fillIntrinsic.has_value();
  }

  const Item& item(int i) const { return items_[i]; }
  qsizetype count() const { return items_.size(); }

  double width(const QList<int>& row) const {
    double sum = 0;
    int n = 0;
    for (int i : row) {
      if (items_[i].width <= 0) continue;
      sum += items_[i].width;
      ++n;
    }
    if (n == 0) return 0;
    return sum + (n - 1) * params_.itemGap + 2 * pad();
  }

  double needed() const {
    if (hasFill_) return width(left) + width(right) + 2 * params_.groupGap;
    const double widths[] = {width(left), width(centre), width(right)};
    double sum = 0;
    int z = 0;
    for (double w : widths) {
      sum += w;
      if (w > 0) ++z;
    }
    return sum + std::max(0, z - 1) * params_.groupGap;
  }

  // Drops the last (or first) item of the row that `pick` accepts; false when none does.
  template <typename Pick>
  static bool dropLast(QList<int>& row, Pick pick) {
    for (qsizetype k = row.size() - 1; k >= 0; --k) {
      if (!pick(row[k])) continue;
      row.removeAt(k);
      return true;
    }
    return false;
  }
  template <typename Pick>
  static bool dropFirst(QList<int>& row, Pick pick) {
    for (qsizetype k = 0; k < row.size(); ++k) {
      if (!pick(row[k])) continue;
      row.removeAt(k);
      return true;
    }
    return false;
  }

  bool allLoose(const QList<int>& row) const {
    return !row.isEmpty() && std::none_of(row.begin(), row.end(), [&](int i) { return items_[i].keep; });
  }
  bool hasLoose(const QList<int>& row) const {
    return std::any_of(row.begin(), row.end(), [&](int i) { return !items_[i].keep; });
  }

  // Lays the row out from `start`; the end of the row.
  double place(const QList<int>& row, double start, double height, QList<QPointF>& offsets) const {
    const bool content = std::any_of(row.begin(), row.end(), [&](int i) { return items_[i].width > 0; });
    const double padding = content ? pad() : 0;
    double x = start + padding;
    bool first = true;
    for (int i : row) {
      const Item& it = items_[i];
      if (it.width > 0 && !first) x += params_.itemGap;
      offsets[i] = QPointF(x, (height - it.height) / 2);
      x += it.width;
      if (it.width > 0) first = false;
    }
    return x + padding;
  }

  QList<int> left, centre, right;

 private:
  double pad() const { return params_.glass ? kGlassPad : 0; }

  const Params& params_;
  QList<Item> items_;
  bool hasFill_ = false;
};

// One step of dropping; false when nothing more can go.
bool dropOne(Rows& rows, bool& centreFromEnd) {
  const auto loose = [&](int i) { return !rows.item(i).keep; };
  const auto any = [](int) { return true; };
  const bool leftLoose = rows.allLoose(rows.left);
  const bool rightLoose = rows.allLoose(rows.right);
  if (leftLoose || rightLoose) {
    const bool right = leftLoose && rightLoose ? rows.width(rows.right) >= rows.width(rows.left) : rightLoose;
    return right ? Rows::dropLast(rows.right, any) : Rows::dropFirst(rows.left, any);
  }
  const bool leftHas = rows.hasLoose(rows.left);
  const bool rightHas = rows.hasLoose(rows.right);
  if (leftHas || rightHas) {
    if (rightHas && (!leftHas || rows.width(rows.right) >= rows.width(rows.left)))
      return Rows::dropLast(rows.right, loose);
    return Rows::dropFirst(rows.left, loose);
  }
  if (!rows.centre.isEmpty()) {
    if (centreFromEnd)
      rows.centre.removeLast();
    else
      rows.centre.removeFirst();
    centreFromEnd = !centreFromEnd;
    return true;
  }
  if (rows.left.isEmpty() && rows.right.isEmpty()) return false;
  const bool right =
      !rows.right.isEmpty() && (rows.left.isEmpty() || rows.width(rows.right) >= rows.width(rows.left));
  return right ? Rows::dropLast(rows.right, any) : Rows::dropFirst(rows.left, any);
}

}  // namespace

Result layout(const Input& input, const Params& params, double width, double height, double& fillWidth) {
  Rows rows(input, params);
  const bool hasFill = input.fillIntrinsic.has_value();
  const double a = height;
  double d = width;
  if (!std::isfinite(d)) d = rows.needed();

  Result out;
  out.shown = QList<bool>(rows.count(), false);
  out.offsets = QList<QPointF>(rows.count(), QPointF());

  if (hasFill) {
    if (*input.fillIntrinsic > 0)
      fillWidth = std::max(fillWidth, *input.fillIntrinsic);
    else
      fillWidth = 0;
    const auto yields = [&](int i) { return rows.item(i).yields; };
    while (fillWidth > 0 && rows.needed() + fillWidth > d) {
      if (!Rows::dropLast(rows.right, yields) && !Rows::dropFirst(rows.left, yields)) break;
    }
  }

  double w = d;
  if (params.minScale < 1 && rows.needed() > d) {
    out.scale = std::max(params.minScale, d / rows.needed());
    w = d / out.scale;
  }
  bool centreFromEnd = true;
  while (rows.needed() > w) {
    if (!dropOne(rows, centreFromEnd)) break;
  }
  for (const QList<int>* row : {&rows.left, &rows.centre, &rows.right})
    for (int i : *row) out.shown[i] = true;
  if (hasFill)
    for (int i : rows.centre) out.shown[i] = false;

  QList<std::pair<double, double>> spans;
  const double o = rows.place(rows.left, 0, a, out.offsets);
  const double rightWidth = rows.width(rows.right);
  const double r = w - rightWidth;
  rows.place(rows.right, r, a, out.offsets);
  if (o > 0) spans.append({0, o});
  if (rightWidth > 0) spans.append({r, w});
  if (!hasFill && !rows.centre.isEmpty()) {
    const double c = rows.width(rows.centre);
    const double lo = o > 0 ? o + params.groupGap : 0;
    const double hi = rightWidth > 0 ? r - params.groupGap : w;
    const double x = std::max(lo, std::min((w - c) / 2, hi - c));
    rows.place(rows.centre, x, a, out.offsets);
    if (c > 0 && (params.glassCentre || params.glassMerge)) spans.append({x, x + c});
  } else if (hasFill) {
    const double u = std::max(0.0, r - params.groupGap - (o + params.groupGap));
    out.fill = QRectF(o + params.groupGap, 0, u, a);
  }
  out.rowWidth = w;

  if (params.glass && !spans.isEmpty()) {
    const double h = std::min(a, kIslandHeight);
    const double t = (a - h) / 2;
    if (!params.glassMerge) {
      for (const auto& [x0, x1] : spans) out.islands.append(QRectF(QPointF(x0, t), QPointF(x1, a - t)));
    } else {
      double x0 = std::numeric_limits<double>::infinity();
      double x1 = -x0;
      for (const auto& span : spans) {
        x0 = std::min(x0, span.first);
        x1 = std::max(x1, span.second);
      }
      if (hasFill) {
        x0 = 0;
        x1 = w;
      }
      out.islands.append(QRectF(QPointF(x0, t), QPointF(x1, a - t)));
    }
  }
  return out;
}

}  // namespace three_zone

ThreeZoneBar::ThreeZoneBar(ThreeZoneConfig config, QWidget* parent)
    : ui::View(parent), config_(std::move(config)) {
  for (const ZoneItem& item : items()) item.widget->setParent(this);
  if (config_.fill) config_.fill->setParent(this);
}

QList<ZoneItem> ThreeZoneBar::items() const { return config_.left + config_.centre + config_.right; }

bool ThreeZoneBar::glass() const { return GlassBarScope::of(this); }

QSize ThreeZoneBar::sizeHint() const { return {400, 44}; }

void ThreeZoneBar::layoutChildren() {
  const double a = height();
  const auto measure = [a](const QList<ZoneItem>& list) {
    QList<three_zone::Item> out;
    for (const ZoneItem& item : list) {
      const QSize hint = item.widget->sizeHint().expandedTo(QSize(0, 0));
      out.append({double(hint.width()), std::min(double(hint.height()), a), item.keep, item.yields});
    }
    return out;
  };
  three_zone::Input input{measure(config_.left), measure(config_.centre), measure(config_.right), {}};
  if (config_.fill) input.fillIntrinsic = std::max(0, config_.fill->sizeHint().width());
  three_zone::Params params{config_.itemGap, config_.groupGap,    config_.minScale,
                            glass(),         config_.glassCentre, config_.glassMerge};
  result_ = three_zone::layout(input, params, width(), a, fillWidth_);

  // A scaled row shrinks about the middle of its left edge.
  const double s = result_.scale;
  const auto squeeze = [s, a](const QRectF& box) {
    return QRectF(box.x() * s, a / 2 + (box.y() - a / 2) * s, box.width() * s, box.height() * s);
  };
  const QList<ZoneItem> all = items();
  for (qsizetype i = 0; i < all.size(); ++i) {
    QWidget* widget = all[i].widget;
    widget->setVisible(result_.shown[i]);
    if (!result_.shown[i]) continue;
    const QSize hint = widget->sizeHint().expandedTo(QSize(0, 0));
    const QRectF box(result_.offsets[i], QSizeF(hint.width(), std::min(double(hint.height()), a)));
    widget->setGeometry(squeeze(box).toRect());
  }
  if (config_.fill) {
    const double h = std::min(double(std::max(0, config_.fill->sizeHint().height())), a);
    const QRectF box(result_.fill.x(), (a - h) / 2, result_.fill.width(), h);
    config_.fill->setGeometry(squeeze(box).toRect());
    config_.fill->show();
  }
  update();
}

void ThreeZoneBar::paintEvent(QPaintEvent*) {
  if (result_.islands.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = result_.scale;
  const double a = height();
  const GlassStyle style = GlassStyle::of(this);
  for (const QRectF& island : result_.islands) {
    const QRectF box(island.x() * s, a / 2 + (island.y() - a / 2) * s, island.width() * s,
                     island.height() * s);
    style.paintPane(p, ui::RoundedRect{box, ui::BorderRadius::circular(box.height() / 2)});
  }
}
