"""What the history's tests share: the page tests' helpers (the built
programs, usernet-sim, a real korvane2-export on 127.0.0.1) and reading the
database the exporter writes."""

import os
import sqlite3
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web", "py"))

from webtest import (EXPORT, SIM, STATUS, Exporter, TempDirTest, free_port, make_fixture,  # noqa: E402,F401
                     require, sim, wait_until)


def rows(db, sql, *args):
    """Rows of the live database, read as any reader would: read-only."""
    if not os.path.exists(db):
        return []
    connection = sqlite3.connect(f"file:{db}?mode=ro", uri=True, timeout=10)
    try:
        return connection.execute(sql, args).fetchall()
    except sqlite3.OperationalError:
        return []  # not made yet
    finally:
        connection.close()
