#pragma once
// The stand-in of the AI proxy's text model: a small deterministic generator
// that answers the program's card prompts in the JSON the program asks for.
// New cards come from the sentences of the request's topic or of the PDF it
// carries (one question-and-answer card per sentence, the last word asked
// for), topped up with numbered cards on the topic; write-backs and custom
// edits get a back built from the card's own text. Instructions that ask for
// pronunciation, pictures or sounds get media fields for each card's front
// (a custom edit then changes no text).
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "fake_http_server.h"

namespace text_generator {

// The reply to one POST of the text alias's ":generateContent".
FakeResponse answer(const FakeRequest& request);
// The reply's text: a JSON array of cards or edits for the prompt, with the PDF's text when one came.
QString reply(const QString& prompt, const QString& pdfText);
// The text of every page of the PDF, pages apart by a line break; empty when the bytes are no PDF.
QString pdfText(const QByteArray& pdf);
// Sentences of the text with at least three words, in order.
QStringList sentences(const QString& text);

}  // namespace text_generator
