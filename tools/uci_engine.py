"""A UCI engine driven over pipes, for the measurement scripts in tools/.

The engine's output is read in raw chunks and split into lines here, so a
wait can have a time limit (select on the pipe) without fighting Python's
own line buffering.
"""
import os
import select
import subprocess
import time


class UciEngine:
    def __init__(self, cmd, handshake=True):
        """Starts cmd (a list) with its standard error discarded; sends uci
        and waits for uciok unless handshake is False."""
        self.p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  bufsize=0)
        self._buf = b""
        if handshake:
            self.send("uci")
            if self.until("uciok", 30) is None:
                raise SystemExit("no uciok from %s" % " ".join(cmd))

    def send(self, line):
        self.p.stdin.write((line + "\n").encode())

    def until(self, prefix, timeout=None):
        """The lines read (stripped) up to and including the first that
        starts with prefix; None when the engine ends or timeout seconds
        pass first."""
        end = None if timeout is None else time.monotonic() + timeout
        lines = []
        while True:
            while b"\n" in self._buf:
                raw, self._buf = self._buf.split(b"\n", 1)
                line = raw.decode(errors="replace").strip()
                lines.append(line)
                if line.startswith(prefix):
                    return lines
            if end is not None:
                left = end - time.monotonic()
                if left <= 0 or not select.select([self.p.stdout], [], [], left)[0]:
                    return None
            chunk = os.read(self.p.stdout.fileno(), 65536)
            if not chunk:
                return None
            self._buf += chunk

    def ready(self):
        self.send("isready")
        if self.until("readyok", 60) is None:
            raise SystemExit("no readyok")

    def quit(self):
        self.send("quit")
        self.p.wait(10)
