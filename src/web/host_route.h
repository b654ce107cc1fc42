// /api/host: the name of the host the exporter runs on, {"host": NAME}, for
// the page's header, so a sysop with pages of several hosts open tells them
// apart.
#pragma once

#include <string>

#include "net/http_listener.h"

HttpRoute HostRoute();

// The name of the host the exporter runs on; empty when the system gives none.
std::string HostName();
