#include "main/app_entry.h"

#include "main/main.h"
#include "platform/host_messenger.h"
#include "base/uncaught.h"

void qen_app_start(QWidget* window, HostMessenger* host) {
  Host::attach(host);
  uncaught::launch(app_main::main(window));
}
