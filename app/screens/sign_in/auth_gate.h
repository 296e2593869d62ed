#pragma once
// The sign-in gate: nothing of the program is usable before the user has
// signed in with Google and granted access to Drive. The gate starts the
// automatic sign-in once the repository is ready and shows, by the
// repository's authentication state, a loading view, the sign-in screen,
// that screen asking for the missing permissions, or the shell.
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "repo/repo_docs.h"
#include "ui/view.h"

class SpanText;
class GoogleButton;
class TermsAgreement;
class BrandMark;
class NoticeBox;
class AppScaffoldMessenger;
namespace ui {
class Button;
class ProgressIndicator;
class ScrollView;
}  // namespace ui

class SignInScreen : public ui::View {
 public:
  explicit SignInScreen(bool permissionMode, QWidget* parent = nullptr);

  // Switching the mode keeps the screen's state: a ticked box stays ticked.
  void setPermissionMode(bool on);
  bool permissionMode() const { return permission_; }
  bool signingIn() const { return signingIn_; }
  bool agreed() const { return agreed_; }
  void setAgreed(bool agreed);

  GoogleButton* googleButton() const { return google_; }
  ui::Button* otherAccountButton() const { return otherAccount_; }
  TermsAgreement* terms() const { return terms_; }
  SpanText* footer() const { return footer_; }
  // The screen's own toast host: the shell's messengers are not above it.
  AppScaffoldMessenger* messenger() const { return messenger_; }
  QString noticeText() const;

  // Starts sign-in: with the saved account as hint, or letting the user
  // pick an account.
  void start(bool selectAccount);

  static constexpr int kMaxColumnWidth = 400;

 protected:
  void layoutChildren() override;

 private:
  QCoro::Task<> run(bool selectAccount);
  void sync();
  int layoutColumn(int width);

  bool permission_;
  bool signingIn_ = false;
  bool agreed_ = false;
  AppScaffoldMessenger* messenger_;
  ui::ScrollView* scroll_;
  QWidget* column_;
  BrandMark* mark_;
  SpanText* tagline_;
  NoticeBox* notice_;
  TermsAgreement* terms_;
  GoogleButton* google_;
  ui::Button* otherAccount_;
  SpanText* footer_;
};

class AuthGate : public ui::View {
 public:
  // build makes the shell each time the state becomes ready; the shell is
  // dropped when the state leaves ready.
  explicit AuthGate(std::function<QWidget*()> build, QWidget* parent = nullptr);

  // What the gate shows now.
  QWidget* shown() const { return shown_; }
  SignInScreen* signInScreen() const { return signIn_; }
  QWidget* shell() const { return shell_; }

 protected:
  void layoutChildren() override;

 private:
  void rebuild();
  void startAutomaticSignIn();

  std::function<QWidget*()> build_;
  QPointer<QWidget> shown_;
  QPointer<QWidget> loading_;
  QPointer<SignInScreen> signIn_;
  QPointer<QWidget> shell_;
  Subscription readyListener_;
};
