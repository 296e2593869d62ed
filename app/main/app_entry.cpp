#include "main/app_entry.h"

#include "platform/host_messenger.h"

void qen_app_start(QWidget* /*window*/, HostMessenger* host) { Host::attach(host); }
