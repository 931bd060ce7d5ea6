"""pp_sim on a pseudo-terminal for the module's tests. PP_SIM names the simulator; the module and
its library come from PYTHONPATH and KELVARION_PP_LIBRARY, as the test run sets them."""
import os
import queue
import re
import subprocess
import threading
import time

import pytest


class Sim:
    """pp_sim as a child: its pty device, its log (standard error) read as it comes, and
    commands on its standard input."""

    def __init__(self, *args):
        self.process = subprocess.Popen([os.environ["PP_SIM"], *args], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, bufsize=1)
        self.port = self.process.stdout.readline().strip()
        assert self.port.startswith("/dev/"), f"pp_sim printed {self.port!r}"
        # Read all along: a full pipe would stop the simulator in the middle of a frame.
        self.lines = queue.Queue()
        self._reader = threading.Thread(target=self._read_log, daemon=True)
        self._reader.start()

    def _read_log(self):
        try:
            for line in self.process.stderr:
                self.lines.put(line.rstrip("\n"))
        except ValueError:
            pass  # stop() closed the stream

    def say(self, command, until=None, timeout=5.0):
        """Sends a command line; with until, waits for a log line matching that regular
        expression and returns it."""
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        if until is None:
            return None
        pattern = re.compile(until)
        end = time.monotonic() + timeout
        while True:
            left = end - time.monotonic()
            if left <= 0:
                raise AssertionError(f"pp_sim never logged /{until}/ after {command!r}")
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                continue
            if pattern.search(line):
                return line

    def counter_state(self, address):
        """The simulator's own account of one counter (the state command's line)."""
        return self.say(f"@{address} state", rf"^addressed address {address} ")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._reader.join(timeout=5)
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            stream.close()


@pytest.fixture
def bus():
    """Four counters, addresses 1 to 4, serial numbers 100 to 103, on one line at 19200."""
    sim = Sim("--bus", "1,2,3,4", "--serial", "100", "--firmware", "v2.7", "--voltage", "24.5", "--seed", "1")
    yield sim
    sim.stop()
