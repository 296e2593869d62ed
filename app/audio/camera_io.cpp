/*
 * Takes a photo through a replaceable camera function, by default a dialog with a live picture.
 * Frames run from the capture session's video sink to the viewfinder, while the button triggers
 * the image capture, whose result closes the dialog and is encoded as JPEG. On a machine without a
 * camera the user picks an image file instead, through audio_tools_io. The dialog does not block:
 * the coroutine suspends until it finishes, and its local objects stay alive meanwhile.
 */
#include "audio/camera_io.h"

#include <QCoro/QCoroSignal>
#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtMultimedia/QCamera>
#include <QtMultimedia/QImageCapture>
#include <QtMultimedia/QMediaCaptureSession>
#include <QtMultimedia/QMediaDevices>
#include <QtMultimedia/QVideoFrame>
#include <QtMultimedia/QVideoSink>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace camera_io {

namespace {

// The live picture, scaled to fit.
class Viewfinder : public QWidget {
 public:
  explicit Viewfinder(QWidget* parent) : QWidget(parent) { setMinimumSize(480, 360); }
  // Hides QWidget::show, so calling it with an image replaces the picture and schedules a repaint;
  // it does not make the widget visible.
  void show(const QImage& frame) {
    frame_ = frame;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (frame_.isNull()) return;
    // Keeps the proportions and centres the result: a 1280x720 frame in a 480x360 widget is drawn
    // at 480x270, with 45 black rows above and below.
    const QSize size = frame_.size().scaled(this->size(), Qt::KeepAspectRatio);
    p.drawImage(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size), frame_);
  }

 private:
  QImage frame_;
};

QCoro::Task<std::optional<audio_tools_io::DeviceFile>> captureWithDialog() {
  if (!hasCamera()) {
    // No camera on this machine: a picture file stands in for the photo.
    auto picking = audio_tools_io::pickDeviceFile(QStringLiteral("image/*"), QStringLiteral("image/jpeg"));
    std::optional<audio_tools_io::DeviceFile> picked = co_await std::move(picking);
    co_return picked;
  }
  QDialog dialog(QApplication::activeWindow());
  dialog.setWindowTitle(QStringLiteral("Take a photo"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* finder = new Viewfinder(&dialog);
  auto* status = new QLabel(&dialog);
  auto* buttons = new QHBoxLayout;
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
  auto* take = new QPushButton(QStringLiteral("Take photo"), &dialog);
  take->setDefault(true);
  // Stays disabled until the capture reports that it is ready, since a capture asked for earlier
  // would fail.
  take->setEnabled(false);
  buttons->addWidget(status, 1);
  buttons->addWidget(cancel);
  buttons->addWidget(take);
  layout->addWidget(finder, 1);
  layout->addLayout(buttons);

  QCamera camera(QMediaDevices::defaultVideoInput());
  QImageCapture capture;
  QVideoSink sink;
  // Declared after the camera, capture and sink it points to, so it is destroyed before them.
  QMediaCaptureSession session;
  session.setCamera(&camera);
  session.setImageCapture(&capture);
  session.setVideoSink(&sink);
  QImage taken;
  QObject::connect(&sink, &QVideoSink::videoFrameChanged, finder,
                   [finder](const QVideoFrame& frame) { finder->show(frame.toImage()); });
  QObject::connect(&capture, &QImageCapture::readyForCaptureChanged, take, &QPushButton::setEnabled);
  // The image is stored before accept, because accept emits finished, and the code waiting for
  // that signal reads taken.
  QObject::connect(&capture, &QImageCapture::imageCaptured, &dialog, [&](int, const QImage& image) {
    taken = image;
    dialog.accept();
  });
  QObject::connect(&capture, &QImageCapture::errorOccurred, status,
                   [status](int, QImageCapture::Error, const QString& text) { status->setText(text); });
  QObject::connect(
      &camera, &QCamera::errorOccurred, status, [status, take](QCamera::Error, const QString& text) {
        status->setText(text.isEmpty() ? QStringLiteral("The camera could not be started.") : text);
        take->setEnabled(false);
      });
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  QObject::connect(take, &QPushButton::clicked, &capture, [&capture] { capture.capture(); });
  camera.start();
  // open returns at once, unlike exec, which would run a nested event loop; the wait is the
  // co_await that follows.
  dialog.open();
  const int result = co_await qCoro(&dialog, &QDialog::finished);
  camera.stop();
  // Covers cancelling as well as an accepted dialog that brought an empty image.
  if (result != QDialog::Accepted || taken.isNull()) co_return std::nullopt;
  audio_tools_io::DeviceFile file;
  // Writes straight into file.bytes, so the encoded picture needs no further copy.
  QBuffer buffer(&file.bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!taken.save(&buffer, "JPEG", 90)) co_return std::nullopt;
  file.mime = QStringLiteral("image/jpeg");
  file.name = QStringLiteral("Photo ") +
              QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")) +
              QStringLiteral(".jpg");
  co_return file;
}

Camera& current() {
  static Camera camera = captureWithDialog;
  return camera;
}

}  // namespace

bool hasCamera() { return !QMediaDevices::videoInputs().isEmpty(); }

QCoro::Task<std::optional<audio_tools_io::DeviceFile>> takePhoto() {
  // An empty function installed with setCamera means no photo, the same answer as a cancelled
  // dialog.
  if (!current()) co_return std::nullopt;
  auto taking = current()();
  std::optional<audio_tools_io::DeviceFile> photo = co_await std::move(taking);
  co_return photo;
}

void setCamera(Camera camera) { current() = std::move(camera); }
void resetCamera() { current() = captureWithDialog; }

}  // namespace camera_io
