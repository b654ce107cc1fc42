# Ports for the shell tests' servers, all on 127.0.0.1.

# A free port below the kernel's range of automatic ports: the page tests'
# choice, so that no client's local end can take it first.
free_port() {
  /usr/bin/python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); from webtest import free_port; print(free_port())' \
    "$(dirname "${BASH_SOURCE[0]}")/../web/py"
}

# listening PORT: whether something accepts connections on it.
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
