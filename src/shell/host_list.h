// korvane2 --hosts FILE: the host list instead of the node list, one line per
// host its exporter streams summaries from. It shows, and changes nothing.
#pragma once

#include "hosts/hosts_file.h"

// Logs in to every host, shows the list until the sysop quits; the process
// exit status (64 when a host's login files cannot be read).
int RunHostList(const HostsFile& hosts);
