#pragma once
// A stand-in for the host program's side of the launch channel: it keeps
// the requests the shell handed it, gives them all out on "take" and tells
// the application about new ones with "pending"; "associatePdf" answers
// associateReply, or fails when there is none.
#include <QCoro/QCoroTask>

#include "platform/host_messenger.h"
#include "platform/method_channel.h"
#include "task_outcome.h"

class TestHost {
 public:
  TestHost() : channel_(&link_.hostEnd(), QStringLiteral("qen/launch")) {
    Host::attach(&link_.appEnd());
    channel_.setMethodCallHandler([this](MethodCall call) -> QCoro::Task<MethodValue> {
      calls.append(call.method);
      if (call.method == QStringLiteral("associatePdf") && associateReply) co_return *associateReply;
      if (call.method != QStringLiteral("take")) throw MethodCallError("unknown", call.method);
      if (takeReply) co_return std::exchange(takeReply, std::nullopt).value();
      MethodList out = std::move(waiting);
      waiting.clear();
      co_return out;
    });
  }
  ~TestHost() { Host::attach(nullptr); }

  // What the application answers to "pending".
  std::shared_ptr<TaskOutcome<MethodValue>> sendPending() {
    return watch(channel_.invokeMethod(QStringLiteral("pending")));
  }
  MethodChannel& channel() { return channel_; }

  MethodList waiting;
  std::optional<MethodValue> takeReply;  // replaces the next reply when set
  std::optional<MethodValue> associateReply;
  QStringList calls;

 private:
  HostLink link_;
  MethodChannel channel_;
};
