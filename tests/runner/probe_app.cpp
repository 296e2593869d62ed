// An application library for the host's hand-over test: it serves the
// launch channel as the launch bridge does ("pending" → "take") and prints
// each entry it takes as "took <path>" or "link <link>". With QEN_PROBE_ASSOCIATE set it asks
// the host for the PDF association, as "Set default" does, and prints
// "associated <whether anything changed>".
#include <QtWidgets/QWidget>
#include <cstdio>

#include "main/app_entry.h"
#include "platform/host_messenger.h"
#include "platform/method_codec.h"

namespace {

HostMessenger* host = nullptr;

void take() {
  host->send(QStringLiteral("qen/launch"), method_codec::encodeCall({QStringLiteral("take"), MethodValue()}),
             [](const QByteArray& reply) {
               const MethodValue entries = method_codec::decodeReply(reply);
               for (const MethodValue& entry : *entries.asList())
                 for (const auto& [key, value] : *entry.asMap())
                   if (key == u"path" || key == u"link")
                     std::printf("%s %s\n", key == u"path" ? "took" : "link", qPrintable(*value.asString()));
               std::fflush(stdout);
             });
}

}  // namespace

void qen_app_start(QWidget*, HostMessenger* messenger) {
  host = messenger;
  host->setHandler(QStringLiteral("qen/launch"), [](const QByteArray& message, HostMessenger::Reply reply) {
    if (method_codec::decodeCall(message).method == u"pending") take();
    reply(method_codec::encodeSuccess(MethodValue()));
  });
  take();
  std::printf("ready\n");
  std::fflush(stdout);
  if (qEnvironmentVariableIsSet("QEN_PROBE_ASSOCIATE")) {
    host->send(QStringLiteral("qen/launch"),
               method_codec::encodeCall({QStringLiteral("associatePdf"), MethodValue()}),
               [](const QByteArray& reply) {
                 const MethodValue changed = method_codec::decodeReply(reply);
                 std::printf("associated %s\n", changed.asBool() && *changed.asBool() ? "true" : "false");
                 std::fflush(stdout);
               });
  }
}
