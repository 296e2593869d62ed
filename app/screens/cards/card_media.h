#pragma once
// Storing what is picked for a card side (images, audio files), telling an
// audio pick from the rest, and the full-screen preview of a side's images.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <utility>

#include "audio/audio_tools_io.h"
#include "audio/sketch_recordings.h"
#include "tasks/task_media.h"

class QWidget;

namespace card_data {

inline constexpr int kMaxImagesPerSide = 4;
inline const QString kMaxImages = QStringLiteral("Max 4 images per side.");

// Audio by its MIME type, else (neither audio nor image) by its name's extension.
bool isAudioPick(const audio_tools_io::DeviceFile& file);
// Stores the image bytes (downscaled where the platform does) and queues their upload; the new id.
QCoro::Task<QString> storeCardImage(QByteArray bytes, QString deckId);
// Stores the audio and queues its upload; the recording with its probed length.
QCoro::Task<SketchRecording> storeCardAudio(audio_tools_io::DeviceFile file, QString deckId);
// The preview entries of a side's images: "Image" alone, else "Image 1", "Image 2"…
QList<TaskAtt> lightboxEntries(const QStringList& imageIds);
// The extension and MIME type an image's first two bytes tell.
std::pair<QString, QString> imageKind(const QByteArray& bytes);
// The preview over the images at `index`; nothing for no images.
void showImageLightbox(QWidget* context, const QStringList& imageIds, int index);

}  // namespace card_data
