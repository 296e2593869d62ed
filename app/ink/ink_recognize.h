#pragma once
// Handwriting recognition through an outside service: the strokes split into
// text lines, one JSON request per line, all sent at once, and the candidate
// texts combined. The service's host is the setting kHostKey.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <exception>
#include <utility>

#include "ink/ink.h"

// The one failure of recognition; message is the sentence shown to the user.
class HandwritingException : public std::exception {
 public:
  explicit HandwritingException(QString text) : message(std::move(text)), utf8_(message.toUtf8()) {}
  const char* what() const noexcept override { return utf8_.constData(); }

  QString message;

 private:
  QByteArray utf8_;
};

namespace ink_recognize {

// Settings key of the service's base address, "https://" and a host. Plain
// http is taken only for a loopback host.
inline constexpr auto kHostKey = u"qen:handwritingHost";
inline constexpr auto kDefaultHost = u"https://inputtools.google.com";
// How long one line's request may take.
inline constexpr qint64 kTimeoutMs = 12'000;

// The candidates of a single line, best first; with several lines one text,
// the lines' first candidates top to bottom. Shape strokes are left out;
// nothing is sent when no other stroke remains. Fails with
// HandwritingException.
QCoro::Task<QStringList> recognizeHandwriting(InkStrokeList strokes);

}  // namespace ink_recognize
