#pragma once
// The parts of the sign-in screen: its notice, the terms agreement and the
// Google button with the Google mark.
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <functional>

#include "ui/animation.h"
#include "ui/controls.h"
#include "ui/pressable.h"
#include "ui/view.h"

class SpanText;
class QPainter;
namespace ui {
class ProgressIndicator;
class Toggle;
}  // namespace ui

// The rounded notice above the agreement: a lock and the sign-in text, or
// in red a warning, a title and the permissions text.
class NoticeBox : public ui::View {
 public:
  explicit NoticeBox(QWidget* parent = nullptr);
  void showLock(const QString& text);
  void showAlert(const QString& title, const QString& text);
  bool alert() const { return alert_; }
  QString text() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int textWidth(int width) const;
  bool alert_ = false;
  SpanText* title_;
  SpanText* body_;
};

// The card with the terms check box; the two links open their pages
// without toggling, any other tap on it toggles.
class TermsAgreement : public ui::View {
 public:
  enum Link { kTerms = 1, kPrivacy = 2 };

  explicit TermsAgreement(QWidget* parent = nullptr);
  void setAgreed(bool agreed);
  bool agreed() const { return agreed_; }
  std::function<void(bool agreed)> onChanged;
  SpanText* label() const { return label_; }
  ui::Toggle* checkBox() const { return check_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void toggle();
  bool agreed_ = false;
  ui::AnimationController look_{200};
  ui::Toggle* check_;
  SpanText* label_;
};

// The white button that starts Google sign-in.
class GoogleButton : public ui::Button {
 public:
  static constexpr int kHeight = 52;

  explicit GoogleButton(QWidget* parent = nullptr);
  void setState(const QString& label, bool signingIn, bool enabled);
  QString label() const { return text(); }
  bool spinning() const { return signingIn_; }
  bool enabled() const { return enabled_; }

 protected:
  void activate() override;
  void layoutChildren() override;
  // A raised white stadium with the four-colour G before a dark label; grey when disabled.
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  bool signingIn_ = false;
  bool enabled_ = false;
  ui::ProgressIndicator* spinner_;
};

namespace google_mark {
// The four-colour G in a square box of side s.
void paint(QPainter& painter, const QRectF& box);
}  // namespace google_mark

// The legal pages under the maker's product pages.
namespace auth_gate {
QUrl legalPage(const QString& name);
}  // namespace auth_gate
