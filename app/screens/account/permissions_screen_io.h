#pragma once
// The permissions screen: which accesses the program holds, and a way to
// grant what is missing. Two Google permissions of the signed-in account
// (Drive and Calendar, both required) and two of this device (the
// microphone and notifications).
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <memory>
#include <optional>
#include <vector>

#include "ui/view.h"

class PageHeaderBar;
class SpanText;
class PermTile;
class MissingBanner;
namespace ui {
class Button;
class ProgressIndicator;
class ScrollView;
class Toggle;
}  // namespace ui

enum class PermState { granted, missing, optional, unknown };

// The microphone permission as the screen asks for it.
class MicrophoneAccess {
 public:
  virtual ~MicrophoneAccess() = default;
  // Whether the microphone may be used, without asking the user.
  virtual QCoro::Task<bool> query();
  // Lets the platform ask the user; whether it may be used then.
  virtual QCoro::Task<bool> request();
};

namespace permissions_screen {

enum class Banner { none, driveMissing, calendarMissing };

// A Google row: unknown while the scopes are unknown.
PermState googleState(const std::optional<QString>& scopes, const QString& scope);
// "granted", "denied" or "prompt".
PermState microphoneState(const QString& mic);
QString microphoneDescription(const QString& mic);
// At most one banner, and only when the scopes are known.
Banner bannerFor(const std::optional<QString>& scopes);

inline const QString kAccountPermissionsPage = QStringLiteral("https://myaccount.google.com/permissions");

}  // namespace permissions_screen

class PermissionsScreen : public ui::View {
 public:
  explicit PermissionsScreen(
      std::shared_ptr<MicrophoneAccess> microphone = std::make_shared<MicrophoneAccess>(),
      QWidget* parent = nullptr);

  bool loading() const { return loading_; }
  const std::optional<QString>& scopes() const { return scopes_; }
  const QString& mic() const { return mic_; }
  PermTile* driveRow() const { return drive_; }
  PermTile* calendarRow() const { return calendar_; }
  PermTile* microphoneRow() const { return microphone_; }
  ui::Toggle* notificationsSwitch() const { return notifications_; }
  permissions_screen::Banner banner() const { return permissions_screen::bannerFor(scopes_); }
  QString bannerText() const;
  MissingBanner* bannerView() const { return banner_; }
  PageHeaderBar* header() const { return header_; }

  QCoro::Task<> load();
  QCoro::Task<> grantMissing();
  QCoro::Task<> requestMic();

 protected:
  void layoutChildren() override;

 private:
  void sync();
  void explainRevoke(const QString& name, const QString& text);
  void explain(const QString& title, const QString& text);

  std::shared_ptr<MicrophoneAccess> microphoneAccess_;
  std::optional<QString> scopes_;
  bool loading_ = true;
  QString mic_ = QStringLiteral("prompt");

  PageHeaderBar* header_;
  ui::ProgressIndicator* spinner_;
  ui::ScrollView* scroll_;
  QWidget* column_;
  SpanText* intro_;
  MissingBanner* banner_;
  SpanText* googleLabel_;
  PermTile* drive_;
  PermTile* calendar_;
  ui::Button* manageLink_;
  SpanText* deviceLabel_;
  PermTile* microphone_;
  PermTile* notificationsRow_;
  ui::Toggle* notifications_;
};

// A tinted notice with its one button: red with a warning when critical,
// amber otherwise.
class MissingBanner : public ui::View {
 public:
  explicit MissingBanner(QWidget* parent = nullptr);
  void setContent(const QString& text, const QString& button, bool critical);
  QString text() const;
  bool critical() const { return critical_; }
  ui::Button* button() const { return button_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int textWidth(int width) const;
  bool critical_ = false;
  SpanText* text_;
  ui::Button* button_ = nullptr;
};

// One row: its icon, its title with a "REQUIRED" chip when required, the
// description below, and at its end what its state shows.
class PermTile : public ui::View {
 public:
  PermTile(char16_t icon, QString title, bool required, QString actionLabel, QWidget* parent = nullptr);
  void setState(PermState state, const QString& description);
  PermState state() const { return state_; }
  QString description() const;
  ui::Button* actionButton() const { return action_; }
  // The end of the row: the action button, the green check, or the help mark.
  QRect endRect() const;
  std::function<void()> onGrant;
  std::function<void()> onManage;
  // A trailing view instead of the state's (the notifications switch).
  void setTrailing(QWidget* trailing);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  char16_t icon_;
  QString title_;
  bool required_;
  PermState state_ = PermState::unknown;
  SpanText* description_;
  ui::Button* action_;
  QWidget* trailing_ = nullptr;
};
