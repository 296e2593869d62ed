#pragma once
// The home view of a pane. In this build it shows the word-mark and what
// the repository holds, and carries the pane's launch-request consumer.
#include <QCoro/QCoroTask>

#include "theme/app_theme.h"
#include "ui/view.h"

class BrandMark;
class SpanText;
class LaunchRequestConsumer;

class HomeScreen : public ui::View {
 public:
  explicit HomeScreen(AppThemeKey key, QWidget* parent = nullptr);
  QString summary() const;
  LaunchRequestConsumer* launchRequests() const { return launchRequests_; }

 protected:
  void layoutChildren() override;

 private:
  QCoro::Task<> reload();

  AppThemeKey key_;
  BrandMark* mark_;
  SpanText* summary_;
  LaunchRequestConsumer* launchRequests_ = nullptr;
};
