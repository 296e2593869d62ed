#pragma once
// A named channel of method calls over the host link: calls to the other
// side, awaited for their reply, and a handler for calls from it.
#include <QCoro/QCoroTask>
#include <functional>

#include "platform/host_messenger.h"
#include "platform/method_codec.h"

class MethodChannel {
 public:
  using CallHandler = std::function<QCoro::Task<MethodValue>(MethodCall call)>;

  MethodChannel(HostMessenger* messenger, QString name);

  // The result of the call; MethodCallError for an error reply, a call
  // nobody handles or a missing link, MethodCodecError for a broken reply.
  QCoro::Task<MethodValue> invokeMethod(QString method, MethodValue arguments = {});
  // Answers calls from the other side: the handler's result, or an error
  // reply when it throws or the call cannot be decoded.
  void setMethodCallHandler(CallHandler handler);

  const QString& name() const { return name_; }

 private:
  HostMessenger* messenger_;
  QString name_;
};
