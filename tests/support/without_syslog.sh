#!/usr/bin/env bash
# without_syslog.sh PROGRAM ARGS...: runs PROGRAM where the system log cannot
# be reached, whether or not this machine has one. Run it under
# `unshare -m --propagation private`: /dev/log, when there is one, is covered
# by /dev/null in that mount namespace only.
set -euo pipefail
if [ -e /dev/log ]; then mount --bind /dev/null /dev/log; fi
exec "$@"
