#pragma once
// The one client of the maker's AI proxy: generateContent by model alias,
// speech, sound effects and images, resumable upload of large audio, and the
// proxy's own speech-engine route. Every failure reaches the caller as a
// GeminiException.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <random>

#include "ai/gemini_models.h"
#include "base/stored_json.h"
#include "platform/http_io.h"

// One AI action: every request of a piece of work carries its id, and a
// patient request tells its retry callback before each wait. The action is
// handed to the work and passed along with its requests, so two actions that
// interleave keep their own ids.
struct AiAction {
  QString id;
  std::function<void()> onRetry;
};
using AiActionRef = std::shared_ptr<const AiAction>;

class Gemini {
 public:
  // Inline audio up to this many bytes; larger audio is uploaded.
  static constexpr qint64 kInlineAudioBytes = 14'680'064;
  static constexpr qint64 kTranscribeTimeoutMs = 300'000;
  static constexpr qint64 kEngineTimeoutMs = 1'200'000;
  // A patient request starts no attempt this long after its first began.
  static constexpr qint64 kPatienceMs = 75'000;
  // Each attempt of a speech, sound or image request.
  static constexpr qint64 kMediaTimeoutMs = 75'000;
  // The speech model's PCM rate when its MIME type names none.
  static constexpr int kDefaultPcmRate = 24000;

  // Generated media and the MIME type the reply gave it.
  struct Media {
    QByteArray bytes;
    QString mimeType;
  };

  using Request = std::function<QCoro::Task<HttpResponse>()>;
  using AccessTokenSource = std::function<QCoro::Task<std::optional<QString>>()>;

  // The maker's service address, in front of "/api/ai".
  static QString& baseAddress();
  // The signed-in user's Google access token; the link to Drive's (platform/drive_link.h) unless a test put
  // another.
  static AccessTokenSource& accessToken();

  // A new action id ("a-" and 24 hex digits) for the work.
  template <typename T>
  static QCoro::Task<T> action(std::function<QCoro::Task<T>(AiActionRef)> body,
                               std::function<void()> onRetry = {}) {
    auto made = std::make_shared<AiAction>(AiAction{_newActionId(), std::move(onRetry)});
    AiActionRef context = made;
    auto work = body(context);
    co_return co_await work;
  }
  static QString _newActionId();

  // A Google account is recorded.
  static bool available();

  // The text alias's answer, trimmed. parts are JSON values; config a JSON object.
  static QCoro::Task<QString> generate(QStringList parts, QString config,
                                       std::optional<qint64> timeoutMs = std::nullopt,
                                       AiActionRef action = {});
  // The model's transcript JSON of the audio, with speakers.
  static QCoro::Task<QString> transcribe(QByteArray audio, QString mimeType, std::optional<QString> hint,
                                         qint64 timeoutMs = kTranscribeTimeoutMs, AiActionRef action = {});
  // The engine's reply (an object with a "words" list), or none when the route is not available.
  static QCoro::Task<std::optional<stored_json::Value>> transcribeWords(QByteArray audio, QString mimeType,
                                                                        qint64 durationMs, int speakers,
                                                                        AiActionRef action = {});

  // The text spoken, as the bytes of a WAV file; with a language other than US English an accent is asked
  // for, and asked again without it when that speech ran far too long.
  static QCoro::Task<QByteArray> speak(QString text, std::optional<QString> language = std::nullopt,
                                       AiActionRef action = {});
  // A sound effect from a short description.
  static QCoro::Task<Media> soundEffect(QString description, AiActionRef action = {});
  static QCoro::Task<Media> generateImage(QString prompt, AiActionRef action = {});

  // One speech request: 16-bit mono PCM and its rate.
  static QCoro::Task<std::pair<QByteArray, int>> _speechPcm(QString prompt, AiActionRef action);
  static int _pcmRateOf(const QString& mimeType);
  // PCM wrapped in a WAV header; bytes that already are a RIFF or ID3 file are returned as they are.
  static QByteArray _pcmToWav(const QByteArray& pcm, int rate);
  // (MIME type, bytes) of a reply part carrying inline media; none for anything else.
  static std::optional<std::pair<QString, QByteArray>> _inlineOf(const stored_json::Value& part);
  // The first inline part whose MIME type starts with the prefix.
  static std::optional<std::pair<QString, QByteArray>> _firstInline(const stored_json::Array& parts,
                                                                    QStringView mimePrefix);

  // One generateContent request: the parts of the first candidate.
  static QCoro::Task<stored_json::Array> _rawParts(GeminiKind kind, QString body,
                                                   std::optional<qint64> timeoutMs, AiActionRef action);

  struct Endpoint {
    QUrl url;
    HttpHeaders headers;
  };
  // Request-specific headers come first, the common ones after them.
  static QCoro::Task<Endpoint> _endpoint(QString path, HttpHeaders headers, AiActionRef action);
  static QCoro::Task<HttpResponse> _send(Request request);
  static QCoro::Task<HttpResponse> _sendPatiently(Request request, qint64 timeoutMs, AiActionRef action);
  static QCoro::Task<QString> _uploadFile(QByteArray audio, QString mimeType, AiActionRef action);
  static QCoro::Task<QString> _transcribe(QByteArray audio, QString mimeType, std::optional<QString> hint,
                                          AiActionRef action);
  static QCoro::Task<QString> _transcribeRaw(QByteArray audio, QString mimeType, QString prompt,
                                             AiActionRef action);
  static GeminiException _exceptionOf(const HttpResponse& response);

  // The reply's body in the charset it names; UTF-8 for JSON that names none, else Latin-1.
  static QString _replyText(const HttpResponse& response);
  static QString transcriptionPrompt();
  // The generation configuration of a transcription: JSON by the transcript's schema.
  static QString transcriptionConfig();

  static std::mt19937_64& _rand();
  // The next random integer in [0, bound).
  static qint64 _randBelow(qint64 bound);

  static void resetForTests();
};

namespace gemini {

// The sentence the user sees for a failure.
QString aiFailureMessage(const std::exception_ptr& error);
QString aiFailureMessage(const GeminiException& error);

}  // namespace gemini
