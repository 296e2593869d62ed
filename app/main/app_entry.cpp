/*
 * Attaches the host link and applies the service addresses before launching the application's
 * start-up task.
 */
#include "main/app_entry.h"

#include "base/uncaught.h"
#include "main/main.h"
#include "main/service_addresses.h"
#include "platform/host_messenger.h"

void qen_app_start(QWidget* window, HostMessenger* host) {
  Host::attach(host);
  service_addresses::apply();
  uncaught::launch(app_main::main(window));
}
