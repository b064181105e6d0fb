"""A program run on a terminal of its own (a pty), for the shell's interactive tests: what it
writes is read until a condition holds, and lines are typed only once the line editor reads
the terminal raw. Nothing waits on a clock (the test's own timeout is the only limit), so a
loaded machine only slows it."""

import os
import pty
import termios
import time


class Terminal:
    def __init__(self, program):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execv(program, [program])
        self.output = b""

    def read_until(self, done):
        """Reads until done() holds or the program closes the terminal."""
        while not done():
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:  # EIO: the program has exited and closed the terminal
                return
            if not chunk:
                return
            self.output += chunk

    def type_in(self, data):
        """Types once the line editor reads the terminal raw (the prompt can show before the
        mode changes): typed while the terminal is still canonical, a line is echoed twice and
        an end of input (^D) is swallowed by the line discipline."""
        while termios.tcgetattr(self.fd)[3] & termios.ICANON:
            time.sleep(0.01)
        os.write(self.fd, data)

    def finish(self):
        """Reads to the end; returns the exit status."""
        self.read_until(lambda: False)
        _, status = os.waitpid(self.pid, 0)
        os.close(self.fd)
        return os.waitstatus_to_exitcode(status)
