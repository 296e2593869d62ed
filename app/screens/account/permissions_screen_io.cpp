/*
 * Shows which Google scopes and which microphone permission the app has, and offers ways to grant
 * or manage them. The free functions turn raw answers into a state, a text or a banner; the rows
 * and the banner display what they are given. The screen keeps the answers in scopes_, mic_ and
 * loading_: load() and requestMic() change them and then call sync(), which pushes them into the
 * widgets and asks for a new layout. Granting a Google scope runs the sign-in and then load()
 * again, so the rows show a fresh answer.
 */
#include "screens/account/permissions_screen_io.h"

#include <QtGui/QPainter>
#include <algorithm>

#include "audio/audio_recorder_io_platform.h"
#include "base/uncaught.h"
#include "drive/drive_auth_io.h"
#include "kit/page_header_bar.h"
#include "kit/span_text.h"
#include "platform/open_external.h"
#include "platform/storage_io.h"
#include "repo/repo_docs.h"
#include "repo/repo_sync.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/pointer_router.h"
#include "ui/popups.h"
#include "ui/scroll_view.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

namespace {

const QColor kRed(0xFFB3261E);
const QColor kAmber(0xFF9A6700);
const QColor kGreen(0xFF2E7D32);

constexpr int kPad = 20;

const QString kDriveBanner =
    QStringLiteral("Drive access is missing — your work is NOT being saved to your Google Drive.");
const QString kCalendarBanner = QStringLiteral(
    "Calendar access isn't granted, so scheduled tasks won't sync to your calendar. Your tiles are still "
    "saved to "
    "Drive.");

// Asking the microphone of this desktop: it has no prompt of its own, so
// asking and requesting read the same answer.
bool microphonePermitted() {
  PlatformAudioRecorder recorder;
  const bool permitted = recorder.hasPermission();
  recorder.dispose();
  return permitted;
}

}  // namespace

QCoro::Task<bool> MicrophoneAccess::query() { co_return microphonePermitted(); }
QCoro::Task<bool> MicrophoneAccess::request() { co_return microphonePermitted(); }

namespace permissions_screen {

PermState googleState(const std::optional<QString>& scopes, const QString& scope) {
  // Having no scope list is kept apart from having a list that lacks the scope: unknown shows a
  // question mark and no button, missing shows a red Grant.
  if (!scopes) return PermState::unknown;
  return DriveAuth::grantedIncludes(*scopes, scope) ? PermState::granted : PermState::missing;
}

PermState microphoneState(const QString& mic) {
  if (mic == u"granted") return PermState::granted;
  if (mic == u"denied") return PermState::missing;
  // Any other word, such as the "prompt" that load() sets, leaves the permission optional: the row
  // offers its button without calling the permission missing.
  return PermState::optional;
}

QString microphoneDescription(const QString& mic) {
  if (mic == u"denied")
    return QStringLiteral(
        "Blocked by Windows — allow microphone access in Windows Settings → Privacy & security → Microphone "
        "to "
        "record audio.");
  return QStringLiteral("Record audio notes inside tiles.");
}

Banner bannerFor(const std::optional<QString>& scopes) {
  // Unknown scopes raise no alarm. Drive is tested before Calendar, so when both are missing the
  // one banner is about Drive, without which no work is saved there.
  if (!scopes) return Banner::none;
  if (googleState(scopes, DriveAuth::kDriveFileScope) == PermState::missing) return Banner::driveMissing;
  if (googleState(scopes, DriveAuth::kCalendarEventsScope) == PermState::missing)
    return Banner::calendarMissing;
  return Banner::none;
}

}  // namespace permissions_screen

// ---- row ----

PermTile::PermTile(char16_t icon, QString title, bool required, QString actionLabel, QWidget* parent)
    : View(parent), icon_(icon), title_(std::move(title)), required_(required) {
  setAttribute(Qt::WA_TranslucentBackground);
  // The ink of the theme where the row is shown, read when the text is laid out.
  description_ = new SpanText({}, {12.5, 1.4, 400, QColor(), Qt::AlignLeft, 0.7}, this);
  action_ = new ui::Button(ui::Button::Variant::Text, actionLabel, {}, this);
  action_->onPressed = [this] {
    if (onGrant) onGrant();
  };
  auto* tap = (new ui::GestureDetector(this))->add(std::make_unique<ui::TapGestureRecognizer>());
  tap->onTap = [this] {
    if (state_ == PermState::granted && onManage) onManage();
  };
}

void PermTile::setState(PermState state, const QString& description) {
  state_ = state;
  description_->setRuns({{description}});
  // Granted and unknown leave the button hidden, since paintEvent draws a mark in its place; a
  // trailing widget rules the button out in every state.
  action_->setVisible(!trailing_ && (state == PermState::missing || state == PermState::optional));
  const QColor ink = ui::orRole(action_->look().foreground, ui::Theme::of(this).colors.primary);
  action_->setForeground(state == PermState::missing ? kRed : ink);
  setToolTip(state == PermState::granted ? QStringLiteral("Granted — click to manage") : QString());
  requestLayout();
  update();
}

QString PermTile::description() const { return description_->text(); }

// The widget must not be null. It takes over the row's end: the button is hidden here, setState
// keeps it hidden, and paintEvent draws no status mark.
void PermTile::setTrailing(QWidget* trailing) {
  trailing_ = trailing;
  trailing_->setParent(this);
  action_->hide();
  requestLayout();
}

// The trailing widget wins, then the button, then the 24 px box of the status mark, 12 px from the
// right edge: in a row 400 wide and 60 high it starts at (364, 18). isVisible() is also false
// while an ancestor is hidden, so the button's place is given only once the row is on screen.
QRect PermTile::endRect() const {
  if (trailing_) return trailing_->geometry();
  if (action_->isVisible()) return action_->geometry();
  return {width() - 12 - 24, (height() - 24) / 2, 24, 24};
}

namespace {
// Margin, icon and gap put the text at 56. With kEnd kept free for the button or mark, a row 400
// wide leaves 248 for the description.
constexpr int kTextLeft = 16 + 24 + 16;
constexpr int kEnd = 96;
}  // namespace

// Padding, the title's 22 px line, the wrapped description, padding. The floor of 1 keeps a row
// 152 wide or less from asking for a zero or negative text width.
int PermTile::heightForWidth(int width) const {
  return 12 + 22 + description_->heightForWidth(std::max(1, width - kTextLeft - kEnd)) + 12;
}

// std::clamp needs a lower bound that is not above the upper one; the inner max(1, …) ensures that
// in a very narrow row. The wrapping limit must stay the one heightForWidth uses, or the
// description can outgrow the row.
void PermTile::layoutChildren() {
  // As wide as its text, so that its ink is chosen against what lies behind the words.
  const int w = std::clamp(description_->sizeHint().width(), 1, std::max(1, width() - kTextLeft - kEnd));
  description_->setGeometry(kTextLeft, 12 + 22, w, description_->heightForWidth(w));
  const QSize button = action_->sizeHint();
  action_->setGeometry(width() - 12 - button.width(), (height() - button.height()) / 2, button.width(),
                       button.height());
  if (trailing_) {
    const QSize size = trailing_->sizeHint();
    trailing_->setGeometry(width() - 12 - size.width(), (height() - size.height()) / 2, size.width(),
                           size.height());
  }
}

void PermTile::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  icons::paint(p, icon_, QRectF(16, 14, 24, 24), ui::variantInk(theme.colors));
  QFont font = theme.text.titleMedium.font();
  p.setFont(font);
  p.setPen(theme.colors.onSurface);
  const QFontMetricsF metrics(font);
  p.drawText(QPointF(kTextLeft, 12 + metrics.ascent()), title_);
  if (required_) {
    QFont chip = theme.text.labelSmall.font();
    chip.setWeight(QFont::Bold);
    const QFontMetricsF chipMetrics(chip);
    const QRectF box(kTextLeft + metrics.horizontalAdvance(title_) + 8, 14,
                     chipMetrics.horizontalAdvance("REQUIRED") + 10, chipMetrics.height() + 2);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::atOpacity(theme.colors.primary, 0.14));
    p.drawRoundedRect(box, 4, 4);
    p.setPen(theme.colors.primary);
    p.setFont(chip);
    p.drawText(box, Qt::AlignCenter, QStringLiteral("REQUIRED"));
  }
  if (trailing_) return;
  const QRectF end(endRect());
  // Missing and optional draw nothing here, because the button occupies the end in those states.
  if (state_ == PermState::granted) {
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawEllipse(end);
    p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({end.topLeft() + QPointF(6, 12.5), end.topLeft() + QPointF(10.5, 17),
                              end.topLeft() + QPointF(18, 8)}));
  } else if (state_ == PermState::unknown) {
    p.setPen(QPen(ui::atOpacity(theme.colors.onSurface, 0.38), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(end.adjusted(2, 2, -2, -2));
    p.setFont(theme.text.labelLarge.font());
    p.drawText(end, Qt::AlignCenter, QStringLiteral("?"));
  }
}

// ---- banner ----

MissingBanner::MissingBanner(QWidget* parent) : View(parent), text_(new SpanText({}, {}, this)) {
  setAttribute(Qt::WA_TranslucentBackground);
}

void MissingBanner::setContent(const QString& text, const QString& button, bool critical) {
  critical_ = critical;
  const QColor color = critical ? kRed : kAmber;
  text_->setRuns({{text}});
  text_->setStyle({13, 1.4, 500, color, Qt::AlignLeft});
  // The old button may be the one whose press led here.
  if (button_) {
    // Deletion waits for the event loop, so that a button is not destroyed inside its own press
    // handler; until then hide() keeps it from showing beside the new one.
    button_->hide();
    button_->deleteLater();
  }
  // The new button starts without a handler: whoever calls setContent must set onPressed
  // afterwards, as sync() does.
  button_ = new ui::Button(ui::Button::Variant::Text, button, {}, this);
  button_->show();
  requestLayout();
  update();
}

QString MissingBanner::text() const { return text_->text(); }

// What remains after margin, icon, gap, button, gap and margin: at width 400 with a button 60
// wide, 400 − 12 − 20 − 10 − 60 − 8 − 12 = 278. Before the first setContent there is no button and
// it counts as 0.
int MissingBanner::textWidth(int width) const {
  return std::max(1, width - 12 - 20 - 10 - (button_ ? button_->sizeHint().width() : 0) - 8 - 12);
}

int MissingBanner::heightForWidth(int width) const {
  const int button = button_ ? button_->sizeHint().height() : 0;
  return 12 + std::max(text_->heightForWidth(textWidth(width)), button) + 12;
}

void MissingBanner::layoutChildren() {
  const int w = textWidth(width());
  const int h = text_->heightForWidth(w);
  text_->setGeometry(12 + 20 + 10, (height() - h) / 2, w, h);
  if (!button_) return;
  const QSize size = button_->sizeHint();
  button_->setGeometry(width() - 12 - size.width(), (height() - size.height()) / 2, size.width(),
                       size.height());
}

void MissingBanner::paintEvent(QPaintEvent*) {
  const QColor color = critical_ ? kRed : kAmber;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ui::atOpacity(color, 0.5), 1));
  p.setBrush(ui::atOpacity(color, 0.12));
  // Half a pixel inwards puts the 1 px outline wholly inside the widget; on the edge itself, half
  // of it would be clipped.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  const QRectF icon(12, (height() - 20) / 2.0, 20, 20);
  icons::paint(p, critical_ ? icons::warning : icons::info, icon, color);
}

// ---- screen ----

PermissionsScreen::PermissionsScreen(std::shared_ptr<MicrophoneAccess> microphone, QWidget* parent)
    : View(parent),
      microphoneAccess_(std::move(microphone)),
      header_(new PageHeaderBar(QStringLiteral("Permissions"), {}, nullptr, std::nullopt, this)),
      spinner_(new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, this)),
      scroll_(new ui::ScrollView(ui::ScrollAxis::Vertical, this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  column_ = new QWidget;
  column_->setAttribute(Qt::WA_TranslucentBackground);
  scroll_->setContent(column_);
  // The texts take the ink of the theme where the screen is shown, read when they are laid out.
  const ParagraphStyle label{11.5, 1.3, 600, QColor(), Qt::AlignLeft, 0.55};
  intro_ = new SpanText(
      {{QStringLiteral("Marrowleaf keeps everything in your own Google account. Drive and Calendar "
                       "access are required for it to work.")}},
      {14, 1.4, 400, QColor(), Qt::AlignLeft}, column_);
  banner_ = new MissingBanner(column_);
  googleLabel_ = new SpanText({{QStringLiteral("GOOGLE ACCOUNT")}}, label, column_);
  drive_ = new PermTile(icons::cloud, QStringLiteral("Google Drive"), true, QStringLiteral("Grant"), column_);
  calendar_ = new PermTile(icons::calendar, QStringLiteral("Google Calendar"), true, QStringLiteral("Grant"),
                           column_);
  manageLink_ = new ui::Button(ui::Button::Variant::Text,
                               QStringLiteral("Manage or remove in your Google Account"), {}, column_);
  manageLink_->setIconPainter(
      [](QPainter& p, const QRectF& box, const QColor& ink) { icons::paint(p, icons::openInNew, box, ink); });
  deviceLabel_ = new SpanText({{QStringLiteral("THIS DEVICE")}}, label, column_);
  microphone_ =
      new PermTile(icons::mic, QStringLiteral("Microphone"), false, QStringLiteral("Allow"), column_);
  notificationsRow_ = new PermTile(icons::bell, QStringLiteral("Notifications"), false, QString(), column_);
  notifications_ = new ui::Toggle(ui::Toggle::Kind::Switch);
  notifications_->setEnabled(false);
  notifications_->onChanged = [this](bool) { notifications_->setChecked(false); };
  notificationsRow_->setTrailing(notifications_);
  notificationsRow_->setState(PermState::unknown, QStringLiteral("Not available on this platform."));

  const auto grant = [this] { uncaught::launch(grantMissing()); };
  drive_->onGrant = grant;
  calendar_->onGrant = grant;
  drive_->onManage = [this] {
    explainRevoke(
        QStringLiteral("Drive"),
        QStringLiteral("Drive access is required — Marrowleaf cannot store your work without it, so the "
                       "app will stop working if you remove it."));
  };
  calendar_->onManage = [this] {
    explainRevoke(
        QStringLiteral("Calendar"),
        QStringLiteral("Scheduled tasks will stop syncing to your Google Calendar. Your tiles stay safe in "
                       "Drive, but you'll be asked to grant Calendar again next time you sign in."));
  };
  microphone_->onGrant = [this] { uncaught::launch(requestMic()); };
  microphone_->onManage = [this] {
    explain(
        QStringLiteral("Microphone"),
        QStringLiteral("Windows controls microphone access. To remove it, open Windows Settings → Privacy & "
                       "security → Microphone and turn off access for desktop apps."));
  };
  manageLink_->onPressed = [] { open_external::open(QUrl(permissions_screen::kAccountPermissionsPage)); };
  // Puts the starting values into the widgets, so that they are in a defined state while load()
  // waits; load() calls it again with the answers.
  sync();
  uncaught::launch(load());
}

QString PermissionsScreen::bannerText() const {
  switch (banner()) {
    case permissions_screen::Banner::driveMissing:
      return kDriveBanner;
    case permissions_screen::Banner::calendarMissing:
      return kCalendarBanner;
    case permissions_screen::Banner::none:
      break;
  }
  return QString();
}

QCoro::Task<> PermissionsScreen::load() {
  QPointer<PermissionsScreen> self(this);
  std::optional<QString> scopes;
  if (const std::optional<QString> token = co_await Repo::googleAccessToken())
    scopes = co_await DriveAuth::fetchGrantedScopes(*token);
  // With no token, or no answer from Google, the scopes saved on this device stand in. If those
  // are absent too, the Google rows show unknown and no banner appears.
  if (!scopes) scopes = storage_io::loadDriveScopes();
  bool permitted = false;
  try {
    permitted = co_await microphoneAccess_->query();
  } catch (...) {
    permitted = false;
  }
  if (!self) co_return;
  scopes_ = scopes;
  // The query gives only yes or no, so a no merely takes back "granted". An earlier "denied" from
  // requestMic() stays: when a Google sign-in reloads the screen and the query still says no, the
  // microphone row goes on saying that it is blocked.
  if (permitted)
    mic_ = QStringLiteral("granted");
  else if (mic_ == u"granted")
    mic_ = QStringLiteral("prompt");
  loading_ = false;
  sync();
}

QCoro::Task<> PermissionsScreen::grantMissing() {
  QPointer<PermissionsScreen> self(this);
  std::optional<QString> hint;
  if (const auto account = storage_io::loadDriveAccount()) hint = account->email;
  co_await Repo::beginDriveSignIn(hint);
  // The screen may be destroyed while the sign-in is under way; the QPointer is null then and the
  // reload is skipped. No result of the sign-in is looked at: load() asks anew which scopes there
  // are.
  if (self) co_await self->load();
}

QCoro::Task<> PermissionsScreen::requestMic() {
  QPointer<PermissionsScreen> self(this);
  bool permitted = false;
  try {
    permitted = co_await microphoneAccess_->request();
  } catch (...) {
    permitted = false;
  }
  if (!self) co_return;
  // Here, unlike in load(), a no or an exception counts as a refusal: the user has just asked, so
  // the row turns to missing and points to the Windows settings.
  mic_ = permitted ? QStringLiteral("granted") : QStringLiteral("denied");
  sync();
  if (!permitted)
    explain(QStringLiteral("Microphone blocked"),
            QStringLiteral(
                "Windows is blocking the microphone for this app. To allow it, open Windows Settings → "
                "Privacy & security → Microphone and let desktop apps access your microphone."));
}

void PermissionsScreen::explainRevoke(const QString& name, const QString& text) {
  ui::showDialog(
      this, QStringLiteral("Remove ") + name + QStringLiteral(" access?"),
      text + QStringLiteral("\n\nGoogle only lets you remove access from your Google Account page, not "
                            "from inside the app."),
      {QStringLiteral("Keep access"), QStringLiteral("Open Google Account")})
      .then([](const QVariant& chosen) {
        // 1 is the index of "Open Google Account" in the list above; an invalid value carries no
        // choice and opens nothing. The callback captures nothing, so it does not depend on the
        // screen still being there.
        if (chosen.isValid() && chosen.toInt() == 1)
          open_external::open(QUrl(permissions_screen::kAccountPermissionsPage));
      });
}

void PermissionsScreen::explain(const QString& title, const QString& text) {
  ui::showDialog(this, title, text, {QStringLiteral("OK")});
}

// The one place that carries scopes_, mic_ and loading_ to the widgets, so a change to any of them
// shows only after a call to this.
void PermissionsScreen::sync() {
  using namespace permissions_screen;
  spinner_->setVisible(loading_);
  scroll_->setVisible(!loading_);
  drive_->setState(googleState(scopes_, DriveAuth::kDriveFileScope),
                   QStringLiteral("Store and sync your notes, tasks and sketches in your own Drive."));
  calendar_->setState(googleState(scopes_, DriveAuth::kCalendarEventsScope),
                      QStringLiteral("Add scheduled tasks to your calendar and keep them in step."));
  microphone_->setState(microphoneState(mic_), microphoneDescription(mic_));
  const Banner shown = banner();
  banner_->setVisible(shown != Banner::none);
  if (shown != Banner::none) {
    banner_->setContent(bannerText(),
                        shown == Banner::driveMissing ? QStringLiteral("Fix") : QStringLiteral("Grant"),
                        shown == Banner::driveMissing);
    // Set anew each time, because setContent() has just replaced the button, and the old handler
    // went with it.
    banner_->button()->onPressed = [this] { uncaught::launch(grantMissing()); };
  }
  requestLayout();
  update();
}

void PermissionsScreen::layoutChildren() {
  header_->setGeometry(0, 0, width(), PageHeaderBar::kHeight);
  spinner_->setGeometry((width() - 32) / 2, (height() - 32) / 2, 32, 32);
  scroll_->setGeometry(0, PageHeaderBar::kHeight, width(), height() - PageHeaderBar::kHeight);
  const int w = std::max(1, width() - 2 * kPad);
  int y = 8;
  const auto place = [&](QWidget* child, int height, int gap) {
    // isHidden() is true just for a child that was hidden itself, whereas isVisible() would be
    // false for all of them while loading hides the scroll view. A hidden banner takes neither
    // height nor gap: with an intro 40 high, the Google label moves up to 8 + 40 + 16 = 64.
    if (child->isHidden()) return;
    child->setGeometry(kPad, y, w, height);
    y += height + gap;
  };
  place(intro_, intro_->heightForWidth(w), 16);
  place(banner_, banner_->heightForWidth(w), 16);
  place(googleLabel_, googleLabel_->heightForWidth(w), 4);
  place(drive_, drive_->heightForWidth(w), 0);
  place(calendar_, calendar_->heightForWidth(w), 8);
  const QSize link = manageLink_->sizeHint();
  // Placed by hand because the link keeps its own width, up to w, where place() would stretch it
  // across the column.
  manageLink_->setGeometry(kPad, y, std::min(w, link.width()), link.height());
  y += link.height() + 16;
  place(deviceLabel_, deviceLabel_->heightForWidth(w), 4);
  place(microphone_, microphone_->heightForWidth(w), 0);
  place(notificationsRow_, notificationsRow_->heightForWidth(w), 24);
  column_->resize(width(), y);
}
