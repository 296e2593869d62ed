#pragma once

#include <functional>
#include <memory>
#include <utility>

// Makes the platform's device of one kind (Standard), unless a test has put its own maker in place.
template <class Device, class Standard>
class DeviceFactory {
 public:
  using Maker = std::function<std::unique_ptr<Device>()>;

  std::unique_ptr<Device> make() const { return replaced_ ? replaced_() : std::make_unique<Standard>(); }
  void replace(Maker maker) { replaced_ = std::move(maker); }
  void reset() { replaced_ = nullptr; }

 private:
  Maker replaced_;
};
