"""Starts `jevhost serve` for a test and finds the port it listens on (it prints the address)."""
import re
import subprocess
import time


def start_jevhost(command, log, environment=None):
    """Runs COMMAND (jevhost serve with its options, --port 0 among them) with its standard error
    in the open file LOG; returns the process and its port once it serves, or raises with what
    it printed."""
    process = subprocess.Popen(command, stderr=log, env=environment)
    for _ in range(400):
        log.seek(0)
        found = re.search(r"on http://127\.0\.0\.1:(\d+)/", log.read())
        if found:
            return process, int(found.group(1))
        if process.poll() is not None:
            break
        time.sleep(0.05)
    log.seek(0)
    raise RuntimeError("jevhost did not start: " + log.read())
