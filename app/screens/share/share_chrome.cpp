/*
 * Builds the share button of a document header from the share store and the presence data. Changes
 * in either source call sync(), which recomputes the members and flags, recreates the avatars and
 * asks for a new layout. With two or more accepted members the button grows into a stack of
 * avatars with a count; otherwise it is a plain icon. Avatars are child widgets, while the pill,
 * rings, dot and count are painted by the button, so sizeHint(), layoutChildren() and
 * paintContent() must agree on the same measures.
 */
#include "screens/share/share_chrome.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <cmath>

#include "base/uncaught.h"
#include "screens/share/share_dialog.h"
#include "screens/share/share_text.h"
#include "screens/share/share_widgets.h"
#include "share/share_client.h"
#include "ui/theme.h"

namespace share_ui {

namespace {

constexpr double kStackHeight = 25;
constexpr double kAvatarRadius = 9.5;
constexpr double kAvatarStep = 6;
constexpr double kPillGap = 6;

// sizeHint(), layoutChildren() and paintContent() all depend on this width, so its font must match
// the one the pill is painted with. The 12 leaves 6 on either side of the text.
double pillWidth(const QWidget* w) {
  return QFontMetricsF(ui::fontOf(w, 10, 700)).horizontalAdvance(QStringLiteral("View only")) + 12;
}

}  // namespace

// ---- header share button ----

HeaderShareButton::HeaderShareButton(QString docId, QWidget* parent)
    : Button(Variant::Text, {}, {}, parent), docId_(std::move(docId)) {
  setAccessibleName(QStringLiteral("Share"));
  // The painter's own rectangle and colour are ignored, since the content is placed against the
  // whole button.
  setIconPainter([this](QPainter& p, const QRectF&, const QColor&) { paintContent(p); });
  keep(ShareStore::revision.listen([this](const int&) { sync(); }));
  keep(ShareSync::_presence.listen([this](const QHash<QString, QStringList>&) { sync(); }));
  sync();
}

void HeaderShareButton::sync() {
  const std::optional<ShareInfo> share = ShareStore::infoFor(docId_);
  // Everything is reset first, so a document that is no longer shared falls back to the plain
  // icon.
  accepted_.clear();
  someoneHere_ = false;
  viewer_ = false;
  if (share) {
    for (const Collaborator& member : share->members)
      if (!member.pending) accepted_.append(member);
    const QStringList present = ShareSync::_presence.value().value(share->docId);
    someoneHere_ = presentOthers(present, myEmail()) >= 1;
    viewer_ = share->myRole == ShareRole::viewer;
  }
  for (CollaboratorAvatar* avatar : avatars_) delete avatar;
  avatars_.clear();
  if (grouped()) {
    // Shows at most three avatars, while the badge still gives the full count: five accepted
    // members give three avatars and a 5.
    for (int i = 0; i < std::min(3, int(accepted_.size())); ++i) {
      auto* avatar = new CollaboratorAvatar(accepted_[i], kAvatarRadius, this);
      avatar->show();
      avatars_.push_back(avatar);
    }
  }
  setToolTip(tooltipText());
  updateGeometry();
  // The island and the header around it take the new width.
  QWidget* up = parentWidget();
  // Climbs at most two parents, stops early at the top of the tree, and skips a parent that is not
  // a ui::View.
  for (int i = 0; up && i < 2; ++i, up = up->parentWidget())
    if (auto* view = dynamic_cast<ui::View*>(up)) view->requestLayout();
  requestLayout();
  update();
}

int HeaderShareButton::avatarsShown() const { return int(avatars_.size()); }

QString HeaderShareButton::tooltipText() const {
  if (!grouped()) return QStringLiteral("Share");
  return headerTooltip(count(), someoneHere_, viewer_);
}

double HeaderShareButton::stackLeft() const { return 6 + (viewer_ ? pillWidth(this) + kPillGap : 0); }

QSize HeaderShareButton::sizeHint() const {
  if (!grouped()) return {36, 36};
  // Three avatars give 2 * 6 + 30 = 42. With 6 on each side the button is 54 wide, plus the pill
  // and its gap for a viewer.
  const double stack = (avatarsShown() - 1) * kAvatarStep + 30;
  return {int(std::ceil(stackLeft() + stack + 6)), 36};
}

void HeaderShareButton::activate() {
  // Launched without waiting, so the base class's activation runs on while the dialog is open.
  uncaught::launch(showShareDialog(this, docId_));
  Button::activate();
}

void HeaderShareButton::layoutChildren() {
  // The 1.5 centres an avatar of 19 in its ring of 22, which paintContent() draws from the same
  // left edge and step. At a height of 36 the avatars sit at 5.5 + 1.5 = 7.
  const double top = (height() - kStackHeight) / 2 + 1.5;
  for (size_t i = 0; i < avatars_.size(); ++i) {
    const double x = stackLeft() + 1.5 + i * kAvatarStep;
    avatars_[i]->setGeometry(int(std::lround(x)), int(std::lround(top)), int(2 * kAvatarRadius),
                             int(2 * kAvatarRadius));
  }
}

std::optional<ui::ButtonStyle> HeaderShareButton::ownStyle() const {
  const ui::Theme& theme = ui::Theme::of(this);
  ui::ButtonStyle s;
  s.foreground = theme.colors.onSurface;
  s.overlay = ui::withAlpha(theme.colors.onSurface, 0.08);
  s.height = theme.looks.headerIcon.height;
  return s;
}

void HeaderShareButton::paintContent(QPainter& p) const {
  const ui::ColorRoles& c = ui::Theme::of(this).colors;
  if (!grouped()) {
    icons::paint(p, icons::personAdd, QRectF((width() - 20) / 2.0, (height() - 20) / 2.0, 20, 20),
                 c.onSurface);
    return;
  }
  if (viewer_) {
    const QRectF pill(6, (height() - 18) / 2.0, pillWidth(this), 18);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withAlpha(c.primary, 0.12));
    p.drawRoundedRect(pill, 9, 9);
    p.setPen(c.primary);
    p.setFont(ui::fontOf(this, 10, 700));
    p.drawText(pill, Qt::AlignCenter, QStringLiteral("View only"));
  }
  const double top = (height() - kStackHeight) / 2;
  // The surface rings behind the avatars.
  p.setPen(Qt::NoPen);
  p.setBrush(c.surface);
  for (size_t i = 0; i < avatars_.size(); ++i)
    p.drawEllipse(QRectF(stackLeft() + i * kAvatarStep, top, 2 * kAvatarRadius + 3, 2 * kAvatarRadius + 3));
  const double stackWidth = (avatarsShown() - 1) * kAvatarStep + 30;
  const double right = stackLeft() + stackWidth;
  if (someoneHere_) {
    const QRectF dot(right - 4 - 8, top - 1, 8, 8);
    p.setPen(QPen(c.surface, 1.2));
    p.setBrush(kPresenceGreen);
    p.drawEllipse(dot);
  }
  const QString n = QString::number(count());
  const QFont font = ui::fontOf(this, 9.5, 700);
  // The badge is at least 15 wide, so one digit looks round; a number 12 wide makes it 18. Its
  // right edge is fixed, so it grows to the left and stays inside the width from sizeHint().
  const double w = std::max(15.0, QFontMetricsF(font).horizontalAdvance(n) + 6);
  const QRectF badge(right - w, top + kStackHeight - 15, w, 15);
  p.setPen(QPen(c.surface, 1.2));
  p.setBrush(c.primary);
  p.drawRoundedRect(badge, 8, 8);
  p.setPen(c.onPrimary);
  p.setFont(font);
  p.drawText(badge, Qt::AlignCenter, n);
}

}  // namespace share_ui
