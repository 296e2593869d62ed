#pragma once
// What the host program hands the application code at start-up: one end of
// an in-process message link, carrying encoded method calls (method_codec)
// per named channel in both directions, on the UI thread.
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <functional>
#include <memory>

class HostMessenger {
 public:
  // Called once with the reply; an empty reply means that nobody handles
  // the channel on the other side.
  using Reply = std::function<void(const QByteArray& reply)>;
  using Handler = std::function<void(const QByteArray& message, Reply reply)>;

  virtual ~HostMessenger() = default;
  virtual void send(const QString& channel, const QByteArray& message, Reply reply) = 0;
  // An empty handler stops handling the channel.
  virtual void setHandler(const QString& channel, Handler handler) = 0;
};

// The two connected ends of a link in one process: what one end sends, the
// other end's handler for the channel receives. Header-only, so that the
// host program can make one without the application's libraries.
class HostLink {
 public:
  HostLink() : host_(std::make_shared<End>()), app_(std::make_shared<End>()) {
    host_->peer = app_;
    app_->peer = host_;
  }
  HostMessenger& hostEnd() { return *host_; }
  HostMessenger& appEnd() { return *app_; }

 private:
  class End : public HostMessenger {
   public:
    void send(const QString& channel, const QByteArray& message, Reply reply) override {
      const auto other = peer.lock();
      const Handler handler = other ? other->handlers.value(channel) : Handler();
      if (!handler) {
        reply(QByteArray());
        return;
      }
      handler(message, std::move(reply));
    }
    void setHandler(const QString& channel, Handler handler) override {
      if (handler)
        handlers.insert(channel, std::move(handler));
      else
        handlers.remove(channel);
    }
    QHash<QString, Handler> handlers;
    std::weak_ptr<End> peer;
  };

  std::shared_ptr<End> host_;
  std::shared_ptr<End> app_;
};

// The application's end of the link, kept for the run.
class Host {
 public:
  static void attach(HostMessenger* messenger) { messenger_ = messenger; }
  // None when the application runs without a host (tools, tests).
  static HostMessenger* messenger() { return messenger_; }

 private:
  static inline HostMessenger* messenger_ = nullptr;
};
