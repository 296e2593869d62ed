#pragma once
// The prompt dialog of the AI features: the header, an optional scope chip,
// the field label (with "Optional" when an empty prompt may be sent), the
// prompt box, the suggestion pills, the count slider when a count is asked
// for, and Cancel beside the primary button, which is enabled while the
// prompt holds text or may be empty.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <optional>
#include <vector>

#include "screens/ai_ui/ai_suggestion_chips.h"
#include "ui/animation.h"
#include "ui/view.h"

class AiCountSlider;
class AiDialogShell;
class QEvent;
class QPlainTextEdit;
namespace ui {
class Button;
}

struct AiScopeLine {
  QString icon;
  QString text;
};

struct AiPromptResult {
  QString text;   // trimmed
  int count = 0;  // 0 without a count slider
};

struct AiPromptSpec {
  QString title;
  std::optional<QString> subtitle;
  QString hint;
  QString submitLabel;
  QString fieldLabel;
  bool optional = false;
  std::optional<AiScopeLine> scope;
  std::vector<AiSuggestion> suggestions;
  std::optional<int> initialCount;
};

// The framed prompt field: 4 to 9 lines, its border the accent colour while focused.
class AiPromptBox : public ui::View {
 public:
  static constexpr int kMinLines = 4;
  static constexpr int kMaxLines = 9;
  explicit AiPromptBox(const QString& hint, QWidget* parent = nullptr);
  QPlainTextEdit* editor() const { return editor_; }
  bool focused() const { return focused_; }
  QSize sizeHint() const override;
  void _setFocused(bool focused);

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  double lineHeight() const;
  QPlainTextEdit* editor_;
  bool focused_ = false;
  ui::AnimationController border_{140};
};

class AiPromptDialog : public ui::View {
 public:
  static constexpr int kMaxWidth = 540;
  static constexpr int kMinCount = 5;
  static constexpr int kMaxCount = 50;
  static constexpr int kCountStep = 5;
  explicit AiPromptDialog(AiPromptSpec spec, QWidget* parent = nullptr);
  QSize sizeHint() const override;

  const AiPromptSpec& spec() const { return spec_; }
  AiPromptBox* box() const { return box_; }
  AiSuggestionChips* chips() const { return chips_; }
  AiCountSlider* slider() const { return slider_; }
  ui::Button* submitButton() const { return submit_; }
  ui::Button* cancelButton() const { return cancel_; }
  ui::Button* closeButton() const { return close_; }
  bool hasText() const { return hasText_; }
  int count() const { return count_; }
  AiPromptResult result() const;
  // The dialog in its frame: header, this as the body, the footer's buttons.
  AiDialogShell* framed();
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }

 protected:
  void layoutChildren() override;

 private:
  void textChanged();
  void syncSubmit();
  double flow(double width, bool place) const;

  AiPromptSpec spec_;
  QWidget* scope_ = nullptr;
  QWidget* label_ = nullptr;
  AiPromptBox* box_ = nullptr;
  AiSuggestionChips* chips_ = nullptr;
  AiCountSlider* slider_ = nullptr;
  ui::Button* submit_ = nullptr;
  ui::Button* cancel_ = nullptr;
  ui::Button* close_ = nullptr;
  int count_ = 0;
  bool hasText_ = false;
};

namespace ai_ui {

// None when the user closed the dialog without sending.
QCoro::Task<std::optional<AiPromptResult>> showAiPromptDialog(QWidget* context, AiPromptSpec spec);

}  // namespace ai_ui
