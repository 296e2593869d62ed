#pragma once
// The stand-in of the AI proxy's speech-engine route: the audio decoded with
// FFmpeg, lowered to 16 kHz mono and recognised by PocketSphinx, answered
// with the words and their times. Without PocketSphinx on the machine the
// route answers that the engine is unavailable, as the proxy does.
#include "fake_http_server.h"

namespace speech_engine {

inline const QString kProgram = QStringLiteral("pocketsphinx_continuous");

// The reply to one POST of "/api/ai/transcribe".
FakeResponse transcribe(const FakeRequest& request);
// Recognised words of PocketSphinx's output with times ("word start end score"
// lines, in seconds) as the proxy's word entries [start ms, end ms, speaker, text].
QByteArray wordsReply(const QString& output);

}  // namespace speech_engine
