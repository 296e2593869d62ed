#pragma once
// Pills of ready phrases for a prompt: a pill is selected while the prompt
// holds its phrase, however it got there; a click adds or removes it.
#include <QtCore/QString>
#include <vector>

#include "ui/animation.h"
#include "ui/pressable.h"
#include "ui/view.h"

class QPlainTextEdit;

struct AiSuggestion {
  QString icon;
  QString label;
  QString phrase;
};

class AiSuggestionPill : public ui::Pressable {
 public:
  AiSuggestionPill(AiSuggestion suggestion, QWidget* parent = nullptr);
  const AiSuggestion& suggestion() const { return suggestion_; }
  bool selected() const { return selected_; }
  // The look moves to the new state over 200 ms.
  void setSelected(bool selected);
  QSize sizeHint() const override;

 protected:
  void activate() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  AiSuggestion suggestion_;
  bool selected_ = false;
  ui::AnimationController look_{200};
};

class AiSuggestionChips : public ui::View {
 public:
  AiSuggestionChips(QPlainTextEdit* controller, std::vector<AiSuggestion> suggestions,
                    QWidget* parent = nullptr);
  const std::vector<AiSuggestionPill*>& pills() const { return pills_; }
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }
  QSize sizeHint() const override { return {360, heightForWidth(360)}; }

 protected:
  void layoutChildren() override;

 private:
  void sync();
  double flow(double width, bool place) const;
  void toggle(const QString& phrase);

  QPlainTextEdit* controller_;
  std::vector<AiSuggestionPill*> pills_;
};
