#pragma once
// The card area of a review: the face on show, turned about its vertical
// axis while it flips and shifted and tilted while it is swiped, or the
// paused face; with the "Rated" badge of the card's level.
#include <QtCore/QString>
#include <QtGui/QImage>
#include <optional>

#include "ui/view.h"

struct PlayFaceContent {
  QString sideLabel;  // "FRONT" or "BACK"
  QString text;       // the placeholder when the side has no text
  bool placeholder = false;
  bool second = false;  // the answer face, tinted
};

class PlayFace : public ui::View {
 public:
  explicit PlayFace(QWidget* parent = nullptr);

  PlayFaceContent first, secondFace;
  std::optional<QString> badge;  // "Rated: Good"
  QColor badgeColour;
  bool paused = false;
  double flip = 0;  // 0 the question, 1 the answer
  double dragDx = 0;

  // The face drawn at the current flip value.
  const PlayFaceContent& shown() const { return flip >= 0.5 ? secondFace : first; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintFace(QPainter& p, const QRectF& box, const PlayFaceContent& face);
  // The face drawn flat, kept while its content and size stay, for the frames of a turn.
  const QImage& flatFace(const QRectF& box, const PlayFaceContent& face);

  QImage flat_;
  QString flatKey_;
};
