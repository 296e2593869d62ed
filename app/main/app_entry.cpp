#include "main/app_entry.h"

void qen_app_start(QWidget* /*window*/) {}
