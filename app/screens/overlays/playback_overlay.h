#pragma once
// The floating sign of a recording that plays on after its screen closed: a
// small round button the user can drag anywhere, which opens into a pill with
// the title, time and progress and buttons to open the document, play or
// pause, stop and shrink back. It stays inside the area its host gives it and
// takes no room or input while nothing plays in the background.
#include <QtCore/QPointF>
#include <QtCore/QString>
#include <functional>
#include <optional>
#include <vector>

#include "ui/view.h"

class AudioToolButton;

class PlaybackOverlay : public ui::View {
 public:
  static constexpr QSizeF kCircle{48, 48};
  static constexpr QSizeF kPill{300, 50};

  explicit PlaybackOverlay(QWidget* parent = nullptr);

  // The area the overlay floats in, in its parent's coordinates.
  void setArea(const QRect& area);
  bool expanded() const { return _expanded; }
  // The top-left corner of the shown form within the area, kept 6 px inside it.
  QPointF placement() const;
  double fraction() const;
  // Opens the playback's document (and task); the opened screen takes the player back.
  std::function<void(const QString& docId, const std::optional<QString>& taskId)> onOpen;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  void syncButtons();
  void place();
  QSizeF formSize() const { return _expanded ? kPill : kCircle; }

  QRect area_;
  bool _expanded = false;
  std::optional<QPointF> _offset;
  std::vector<Subscription> playerSubs_;
  AudioToolButton* open_ = nullptr;
  AudioToolButton* play_ = nullptr;
  AudioToolButton* stop_ = nullptr;
  AudioToolButton* collapse_ = nullptr;
};
