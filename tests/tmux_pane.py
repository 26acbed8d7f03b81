"""A program in a real terminal for the tests: a tmux server of the test's own, a pane of a given
size running one command at a time, and what a test asks of it (keys, the pane's text, how the
program ended and whether the terminal was given back).

The shell in the pane outlives the program (a caught SIGINT, which the program gets back at its
exec as the default action) to note its exit status in a file. A session that lives through the
whole test keeps the one tmux server: without it the server exits with the last session, and the
next session may reach it while it dies.
"""
import os
import subprocess
import tempfile
import time


class TmuxPane:
    def __init__(self, session, fail):
        self.session = session
        self.fail = fail
        self._folder = tempfile.TemporaryDirectory()
        self.folder = self._folder.name
        self._socket = os.path.join(self.folder, "tmux")
        self._env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self._env.pop("TMUX", None)
        self.tmux("new-session", "-d", "-s", "keep", "sleep 600")

    def close(self):
        subprocess.run(["tmux", "-S", self._socket, "kill-server"], env=self._env,
                       capture_output=True)
        self._folder.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def tmux(self, *args):
        run = subprocess.run(["tmux", "-u", "-S", self._socket, *args], env=self._env,
                             capture_output=True, text=True)
        if run.returncode != 0:
            raise RuntimeError(f"tmux {' '.join(args)}: exit {run.returncode}: {run.stderr}")
        return run.stdout

    def start(self, name, command, columns=80, rows=25):
        """Runs `command` (a shell command line whose last word execs the program) in a new pane;
        returns the file its exit status will be written to. The program's process id is written to
        that file's name + ".pid" as it starts."""
        exit_file = os.path.join(self.folder, name + ".exit")
        line = (f"trap : INT; sh -c 'echo $$ > {exit_file}.pid; exec {command}'; "
                f"echo $? > {exit_file}; sleep 60")
        self.tmux("new-session", "-d", "-s", self.session, "-x", str(columns), "-y", str(rows),
                  line)
        return exit_file

    def capture(self, escapes=False):
        return self.tmux("capture-pane", "-p", *(["-e"] if escapes else []), "-t", self.session)

    def keys(self, *keys):
        self.tmux("send-keys", "-t", self.session, *keys)

    def resize(self, columns, rows):
        self.tmux("resize-window", "-t", self.session, "-x", str(columns), "-y", str(rows))

    def finish(self, name, exit_file, expected_code):
        """Waits (up to 5 s) for the program to end; fails unless it ended with `expected_code` and
        gave the terminal back (main screen, cursor shown). Closes the pane."""
        deadline = time.time() + 5
        while time.time() < deadline and not os.path.exists(exit_file):
            time.sleep(0.1)
        time.sleep(0.1)
        if not os.path.exists(exit_file):
            self.fail(f"{name}: the program did not end")
        else:
            code = open(exit_file).read().strip()
            if code != str(expected_code):
                self.fail(f"{name}: exit code {code}, expected {expected_code}")
        state = self.tmux("display-message", "-p", "-t", self.session,
                          "#{alternate_on} #{cursor_flag}").strip()
        if state != "0 1":
            self.fail(f"{name}: the terminal was not given back (alternate screen, cursor: {state})")
        self.tmux("kill-session", "-t", self.session)
