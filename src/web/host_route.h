// /api/host: the name of the host the exporter runs on, {"host": NAME}, for
// the page's header, so a sysop with pages of several hosts open tells them
// apart.
#pragma once

#include "feed/http_listener.h"

HttpRoute HostRoute();
