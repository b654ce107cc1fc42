# What /proc says of a process, for bench/run and bench/profile-idle:
# proc_sample PID prints its schedstat ns, syscr and voluntary context switches.
proc_sample() {
  echo "$(awk '{ print $1 }' "/proc/$1/schedstat") $(awk '/^syscr:/ { print $2 }' "/proc/$1/io")" \
    "$(awk '/^voluntary_ctxt_switches:/ { print $2 }' "/proc/$1/status")"
}
