#pragma once
// The stand-ins of the AI proxy's media models. Speech is spoken by espeak-ng
// (in the voice of the language an accent directive names, when it has one)
// and answered as 16-bit PCM with its rate, as the speech model answers; a
// sound effect is a tone or a noise made from the description's words; an
// image is a picture with the prompt's words drawn on it. Without espeak-ng
// the speech route answers that speech is not available.
#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "fake_http_server.h"

namespace media_generator {

inline const QString kSpeechProgram = QStringLiteral("espeak-ng");

// The reply to one POST of the speech, sound or image alias's ":generateContent".
FakeResponse speech(const FakeRequest& request);
FakeResponse sound(const FakeRequest& request);
FakeResponse image(const FakeRequest& request);

// (text, language) of a speech prompt: the directive "Say in a native L accent: " taken off.
std::pair<QString, QString> splitSpeechPrompt(const QString& prompt);
// A WAV file of a tone or a noise for the description; the same description gives the same sound.
QByteArray soundFor(const QString& description);
// A PNG picture of the prompt's words.
QByteArray pictureFor(const QString& prompt);

}  // namespace media_generator
