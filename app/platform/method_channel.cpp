/*
 * Carries method calls over the messenger as encoded messages. An outgoing call is sent under the
 * channel's name, then suspends in a ReplyWait until the reply is there to decode. An incoming
 * message goes to answer, which decodes it, awaits the handler and sends back its result or an
 * error reply.
 */
#include "platform/method_channel.h"

#include <coroutine>
#include <memory>

namespace {

// Waits for the messenger's reply, which may come before the wait begins.
struct ReplyWait {
  struct State {
    // An empty reply is a reply too, which decodeReply reports as "not-implemented"; the optional
    // tells it apart from none yet.
    std::optional<QByteArray> reply;
    std::coroutine_handle<> waiter;
  };
  std::shared_ptr<State> state = std::make_shared<State>();

  HostMessenger::Reply callback() const {
    return [state = state](const QByteArray& reply) {
      if (state->reply) return;  // a second reply is ignored
      state->reply = reply;
      // The reply is stored before resuming because await_resume reads it at once.
      if (auto waiter = std::exchange(state->waiter, {})) waiter.resume();
    };
  }
  bool await_ready() const noexcept { return state->reply.has_value(); }
  void await_suspend(std::coroutine_handle<> waiter) { state->waiter = waiter; }
  QByteArray await_resume() const { return *state->reply; }
};

// The parameters are taken by value so that the coroutine frame keeps them while the handler is
// suspended.
QCoro::Task<> answer(MethodChannel::CallHandler handler, QByteArray message, HostMessenger::Reply reply) {
  QByteArray encoded;
  try {
    const MethodCall call = method_codec::decodeCall(message);
    encoded = method_codec::encodeSuccess(co_await handler(call));
  } catch (const MethodCallError& error) {
    // Caught ahead of std::exception, its base, to keep the error's own code and details.
    encoded = method_codec::encodeError(error);
  } catch (const std::exception& error) {
    encoded =
        method_codec::encodeError(MethodCallError(QStringLiteral("error"), QString::fromUtf8(error.what())));
  }
  reply(encoded);
}

}  // namespace

MethodChannel::MethodChannel(HostMessenger* messenger, QString name)
    : messenger_(messenger), name_(std::move(name)) {}

QCoro::Task<MethodValue> MethodChannel::invokeMethod(QString method, MethodValue arguments) {
  if (!messenger_)
    throw MethodCallError(QStringLiteral("no-host"), QStringLiteral("no host link for ") + name_);
  ReplyWait wait;
  messenger_->send(name_, method_codec::encodeCall(MethodCall{method, std::move(arguments)}),
                   wait.callback());
  const QByteArray reply = co_await wait;
  co_return method_codec::decodeReply(reply);
}

void MethodChannel::setMethodCallHandler(CallHandler handler) {
  if (!messenger_) return;
  if (!handler) {
    messenger_->setHandler(name_, {});
    return;
  }
  messenger_->setHandler(name_, [handler](const QByteArray& message, HostMessenger::Reply reply) {
    // Not awaited: a QCoro task starts at once, and answer sends the reply itself when the handler
    // finishes.
    answer(handler, message, std::move(reply));
  });
}
