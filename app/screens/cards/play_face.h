#pragma once
// The card area of a review. At rest it shows the face on show as views: the
// side's text, selectable, its images, recordings and files, scrolling when
// they are taller than the card. While the face turns, slides or is dragged,
// it draws a picture of that face, taken once per movement, turned about its
// vertical axis or shifted and tilted; while paused, the paused face. The
// pictures are taken at rest, after a change, so that no frame of a movement
// has to draw the views.
#include <QtCore/QString>
#include <QtGui/QPixmap>
#include <functional>
#include <optional>

#include "screens/cards/card_data.h"
#include "ui/view.h"

class AttachmentPill;
class CardImageThumb;
class QLabel;
class QMenu;
namespace ui {
class ScrollView;
class SlicedTextView;
}  // namespace ui

struct PlayFaceContent {
  QString sideLabel;  // "FRONT" or "BACK"
  QString text;       // the placeholder when the side has no text
  bool placeholder = false;
  bool second = false;  // the answer face, tinted
  CardSide media;
};

struct PlayFaceInputs {
  PlayFaceContent content;
  QString deckId;
  std::optional<QString> playingRecId;
  std::optional<QString> badge;  // "Rated: Good"
  QColor badgeColour;
};

// One face as views, in a rounded card.
class PlayFaceBody : public ui::View {
 public:
  static constexpr QSize kThumb{130, 96};
  static constexpr double kFileLabelWidth = 200;

  explicit PlayFaceBody(QWidget* parent = nullptr);
  void set(PlayFaceInputs inputs);
  // Lays out at once, for a picture taken before the next turn of the event loop.
  void layoutNow() { layoutChildren(); }
  std::function<void(const SketchRecording&)> onToggleAudio;
  // What it shows changed: its inputs, its scroll, its selection or a picture that came in.
  std::function<void()> onLooksChanged;

  const PlayFaceInputs& inputs() const { return in_; }
  QLabel* textLabel() const { return text_; }
  // The side's text when it is too long to lay out within a frame (the label then holds none); hidden
  // otherwise.
  ui::SlicedTextView* longText() const { return long_; }
  // The text selected on the side, in whichever of the two shows it.
  QString selectedText() const;
  void selectAll();
  void clearSelection();
  ui::ScrollView* scrollView() const { return scroll_; }
  const QList<CardImageThumb*>& thumbs() const { return thumbs_; }
  const QList<AttachmentPill*>& recordings() const { return recordings_; }
  const QList<AttachmentPill*>& files() const { return files_; }
  QWidget* badge() const { return badge_; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuildMedia();
  void showText(const QColor& ink);
  // Copy and Select All, on a right-click on the side's text.
  QMenu* copyMenu();
  void syncRecordings();
  void looksChanged();
  // Places the widgets in centred runs from `top` across `width` from `left`; the height taken.
  static double placeRuns(const QList<QWidget*>& widgets, double left, double width, double top,
                          double spacing);

  PlayFaceInputs in_;
  ui::ScrollView* scroll_;
  ui::View* column_;
  QLabel* side_;
  QLabel* text_;
  QWidget* textArea_;
  ui::SlicedTextView* long_ = nullptr;
  QLabel* hint_;
  QWidget* badge_;
  QList<CardImageThumb*> thumbs_;
  QList<AttachmentPill*> recordings_;
  QList<AttachmentPill*> files_;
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
  QString deckId;
  std::optional<QString> playingRecId;
  std::function<void(const SketchRecording&)> onToggleAudio;

  // The face drawn at the current flip value.
  const PlayFaceContent& shown() const { return flip >= 0.5 ? secondFace : first; }
  PlayFaceBody* body(bool second) const { return second ? second_ : first_; }
  PlayFaceBody* shownBody() const { return body(flip >= 0.5); }
  // Shows the fields above; hands them to the faces' views when `content` (more than the movement) changed.
  void sync(bool content);
  // Turning, sliding or dragged: a picture is drawn in place of the views.
  bool moving() const { return dragDx != 0 || (flip != 0 && flip != 1); }
  // How many pictures of a face were taken: one per face and change of what it shows.
  int pictureCount() const { return pictures_; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void handOver();
  // Takes the pictures that are out of date once the event loop is free, while at rest.
  void schedulePictures();
  void paintPaused(QPainter& p, const QRectF& box);
  const QPixmap& picture(bool second);

  PlayFaceBody* first_;
  PlayFaceBody* second_;
  QPixmap picture_[2];
  bool pictureValid_[2] = {false, false};
  bool picturesScheduled_ = false;
  int pictures_ = 0;
};
