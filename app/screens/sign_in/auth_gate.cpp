/*
 * Shows one page at a time for the current Repo::authState: a spinner, the sign-in screen, or the
 * widget made by the build function. AuthGate listens to that state, creates the page it needs on
 * demand and drops the others. SignInScreen keeps three flags (permission, agreed, signing in),
 * and a change to one of them is followed by sync(), which rewrites the widgets and asks for a new
 * layout. A button press starts a coroutine that hands the work to Repo; the gate swaps pages only
 * when the auth state changes, not on the coroutine's result.
 */
#include "screens/sign_in/auth_gate.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cmath>

#include "base/uncaught.h"
#include "kit/app_toast.h"
#include "kit/glass.h"
#include "kit/span_text.h"
#include "platform/open_external.h"
#include "platform/storage_io.h"
#include "repo/repo_sync.h"
#include "screens/sign_in/auth_gate_parts.h"
#include "theme/brand_mark.h"
#include "ui/controls.h"
#include "ui/scroll_view.h"
#include "ui/theme.h"

namespace {

const QString kTagline =
    QStringLiteral("Your notes, tasks, sketches & flashcards — kept safe in your own Google Drive.");
const QString kSignInNotice = QStringLiteral(
    "Sign in to continue. Drive and Calendar access are required so everything you create is backed up to "
    "your account — nothing is ever stored only on this device.");
const QString kPermissionTitle = QStringLiteral("Permissions required");
const QString kPermissionNotice = QStringLiteral(
    "Marrowleaf needs Google Drive AND Calendar access to keep your work safe. It looks like not everything "
    "was allowed — please continue and tick every box on the Google screen.");

enum FooterTag { kAbout = 1, kPrivacy = 2 };

// The loading view: a transparent page with a small centred spinner.
class LoadingPage : public ui::View {
 public:
  explicit LoadingPage(QWidget* parent)
      : View(parent), spinner_(new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
  }

 protected:
  void layoutChildren() override {
    spinner_->setGeometry((width() - kSpinner) / 2, (height() - kSpinner) / 2, kSpinner, kSpinner);
  }

 private:
  static constexpr int kSpinner = 26;
  ui::ProgressIndicator* spinner_;
};

}  // namespace

// ---- sign-in screen ----

SignInScreen::SignInScreen(bool permissionMode, QWidget* parent)
    : View(parent),
      permission_(permissionMode),
      messenger_(new AppScaffoldMessenger(this)),
      scroll_(new ui::ScrollView(ui::ScrollAxis::Vertical)) {
  setAttribute(Qt::WA_TranslucentBackground);
  messenger_->setAttribute(Qt::WA_TranslucentBackground);
  messenger_->setChild(scroll_);
  column_ = new QWidget;
  column_->setAttribute(Qt::WA_TranslucentBackground);
  scroll_->setContent(column_);
  mark_ = new BrandMark(34, column_);
  // The ink is the theme's where the screen is shown, read when it is laid out.
  tagline_ = new SpanText({{kTagline}}, {14, 1.4, 400, QColor(), Qt::AlignHCenter, 0.62}, column_);
  notice_ = new NoticeBox(column_);
  terms_ = new TermsAgreement(column_);
  terms_->onChanged = [this](bool agreed) { setAgreed(agreed); };
  google_ = new GoogleButton(column_);
  // False offers the stored account as a hint; the other button passes true, so no account is
  // suggested.
  google_->onPressed = [this] { start(false); };
  otherAccount_ =
      new ui::Button(ui::Button::Variant::Text, QStringLiteral("Use a different account"), {}, column_);
  otherAccount_->onPressed = [this] { start(true); };
  footer_ = new SpanText({{QStringLiteral("The app only accesses files you create using it. ")},
                          {QStringLiteral("About"), {}, 0, true, kAbout},
                          {QStringLiteral(" · ")},
                          {QStringLiteral("Privacy"), {}, 0, true, kPrivacy}},
                         {11.5, 1.4, 400, QColor(), Qt::AlignHCenter, 0.40}, column_);
  footer_->onTap = [](int tag) {
    if (tag == kAbout) open_external::open(auth_gate::legalPage(QStringLiteral("about.html")));
    if (tag == kPrivacy) open_external::open(auth_gate::legalPage(QStringLiteral("privacy.html")));
  };
  // Must come last, because it writes to the notice, terms and buttons created above.
  sync();
}

void SignInScreen::setPermissionMode(bool on) {
  if (permission_ == on) return;
  permission_ = on;
  sync();
}

void SignInScreen::setAgreed(bool agreed) {
  // sync() hands the value back to terms_, so stopping on an unchanged value also ends any echo
  // through onChanged.
  if (agreed_ == agreed) return;
  agreed_ = agreed;
  sync();
}

QString SignInScreen::noticeText() const { return notice_->text(); }

void SignInScreen::start(bool selectAccount) {
  // One sign-in at a time: run() sets the flag before its first suspension, so a second press
  // finds it already set.
  if (signingIn_) return;
  uncaught::launch(run(selectAccount));
}

QCoro::Task<> SignInScreen::run(bool selectAccount) {
  // The gate may delete this screen during the wait below, so no member may be touched after the
  // co_await until this pointer has been checked.
  QPointer<SignInScreen> self(this);
  signingIn_ = true;
  sync();
  // Stays empty when another account is wanted or none is stored.
  std::optional<QString> hint;
  if (!selectAccount) {
    if (const auto account = storage_io::loadDriveAccount()) hint = account->email;
  }
  co_await Repo::beginDriveSignIn(hint);
  // A screen that went away meanwhile changes nothing and says nothing.
  if (!self) co_return;
  // Cleared and synced before the error is read, so the buttons have left their busy state when
  // the toast appears.
  signingIn_ = false;
  sync();
  if (const std::optional<QString> error = Repo::lastSignInError)
    app_toast::show(scroll_, QStringLiteral("Sign-in failed: ") + uncaught::shownReason(*error));
}

void SignInScreen::sync() {
  if (permission_)
    notice_->showAlert(kPermissionTitle, kPermissionNotice);
  else
    notice_->showLock(kSignInNotice);
  terms_->setAgreed(agreed_);
  // A running sign-in takes precedence over permission mode in the label.
  const QString label = signingIn_    ? QStringLiteral("Signing in…")
                        : permission_ ? QStringLiteral("Continue & allow all permissions")
                                      : QStringLiteral("Continue with Google");
  // The last argument is true only when the terms are agreed and no sign-in is running.
  google_->setState(label, signingIn_, !signingIn_ && agreed_);
  otherAccount_->setVisible(permission_);
  otherAccount_->setEnabled(!signingIn_);
  requestLayout();
}

// Places the widgets from the top down and returns the full content height, including the 40 below
// the footer.
int SignInScreen::layoutColumn(int width) {
  // Leaves at least 28 on either side: a width of 360 gives a column of at most 304, starting at
  // 28 or further in.
  const int columnWidth = std::min(kMaxColumnWidth, width - 2 * 28);
  const int left = (width - columnWidth) / 2;
  int y = 40;
  const QSizeF box = BrandMark::boxOf(34);
  // The mark only ever shrinks: a box 400 wide in a column of 300 is scaled by 0.75.
  const double markScale = box.width() > columnWidth ? columnWidth / box.width() : 1.0;
  const QSize markSize(int(box.width() * markScale), int(std::ceil(box.height() * markScale)));
  mark_->setGeometry(left + (columnWidth - markSize.width()) / 2, y, markSize.width(), markSize.height());
  y += markSize.height() + 14;
  const auto place = [&](QWidget* child, int height, int gapAfter) {
    child->setGeometry(left, y, columnWidth, height);
    y += height + gapAfter;
  };
  place(tagline_, tagline_->heightForWidth(columnWidth), 28);
  place(notice_, notice_->heightForWidth(columnWidth), 22);
  place(terms_, terms_->heightForWidth(columnWidth), 16);
  place(google_, GoogleButton::kHeight, permission_ ? 12 : 26);
  // Takes up space only in permission mode; otherwise the larger gap above leads straight to the
  // footer.
  if (permission_) place(otherAccount_, otherAccount_->sizeHint().height(), 26);
  place(footer_, footer_->heightForWidth(columnWidth), 40);
  return y;
}

void SignInScreen::layoutChildren() {
  messenger_->setGeometry(rect());
  const int contentHeight = layoutColumn(width());
  // Centred while it fits, scrolling once it does not.
  const int shift = std::max(0, (height() - contentHeight) / 2);
  // With a height of 800 and content of 600, everything moves down by 100. With a height of 500
  // the shift is 0 and the column, 600 tall, scrolls.
  if (shift > 0)
    for (QWidget* child : column_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      child->move(child->x(), child->y() + shift);
  column_->resize(width(), std::max(height(), contentHeight));
}

// ---- gate ----

AuthGate::AuthGate(std::function<QWidget*()> build, QWidget* parent)
    : View(parent), build_(std::move(build)) {
  setAttribute(Qt::WA_TranslucentBackground);
  // Brings the state up to date before rebuild() first reads it below.
  Repo::_recomputeAuthState();
  if (Repo::ready.value()) {
    startAutomaticSignIn();
  } else {
    readyListener_ = Repo::ready.listen([this](bool ready) {
      if (!ready) return;
      // Cancelled on the first true, so a later change of readiness does not start another
      // automatic sign-in.
      readyListener_.cancel();
      startAutomaticSignIn();
    });
  }
  keep(Repo::authState.listen([this](AuthGateState) { rebuild(); }));
  // The listener reports changes; this call puts up the first page.
  rebuild();
}

void AuthGate::startAutomaticSignIn() { uncaught::launch(Repo::startupAuth()); }

void AuthGate::rebuild() {
  const AuthGateState state = Repo::authState.value();
  QWidget* next = nullptr;
  switch (state) {
    case AuthGateState::unknown:
      if (!loading_) loading_ = new LoadingPage(this);
      next = loading_;
      break;
    case AuthGateState::needsSignIn:
    case AuthGateState::needsPermission:
      // Both states share one screen, so a tick on the terms survives a switch between them.
      if (!signIn_) signIn_ = new SignInScreen(state == AuthGateState::needsPermission, this);
      signIn_->setPermissionMode(state == AuthGateState::needsPermission);
      next = signIn_;
      break;
    case AuthGateState::ready:
      // Built once per stay in the ready state; leaving it drops the shell, and the next entry
      // calls build_ again.
      if (!shell_) {
        shell_ = build_();
        shell_->setParent(this);
      }
      next = shell_;
      break;
  }
  // What is no longer shown goes; each starts afresh when it comes back.
  const auto drop = [next](auto& slot) {
    // The page is deleted later, not at once, since a state change may arrive while its own code
    // is still running. Clearing the slot makes the next rebuild create a new one.
    if (!slot || slot == next) return;
    slot->hide();
    slot->deleteLater();
    slot = nullptr;
  };
  drop(loading_);
  drop(signIn_);
  drop(shell_);
  shown_ = next;
  // A child added to a parent that is already visible stays hidden until it is shown explicitly.
  next->show();
  next->raise();
  requestLayout();
}

void AuthGate::layoutChildren() {
  if (shown_) shown_->setGeometry(rect());
}
