"""The harness itself, against the bare Qt program: a window appears under a real X server with
a window manager, is activated, read, photographed and closed by Alt+F4, and the session leaves
no process behind, also when a step fails."""

import os
import re
import unittest

from xsession import E2EError, Session, program

BARE = program("E2E_BARE_WINDOW")


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie has ended; only its exit status is left for its parent.
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().split(")")[-1].split()[0] != "Z"


class BareWindow(unittest.TestCase):
    def test_window_opens_is_read_and_closes_by_alt_f4(self):
        with Session("bare") as session:
            shown_file = os.path.join(session.root, "shown.txt")
            app = session.run(BARE, env={"SUITE_REPORT_SHOWN": shown_file})
            win = app.window("Bare Window")
            app.activate(win)
            self.assertEqual(app.fields("Bare Window"), [])  # on the bus, and no fields
            shot = os.path.join(session.root, "bare.png")
            app.screenshot(win, shot)
            with open(shot, "rb") as png:
                self.assertEqual(png.read(8), b"\x89PNG\r\n\x1a\n")
            app.close(win)
            self.assertEqual(app.wait_exit(), 0)
            with open(shown_file) as shown:
                self.assertRegex(shown.read(), re.compile(r"^shown \d+\n$"))
            self.assertEqual(os.listdir(app.cwd), [])

    def test_failure_still_tears_everything_down(self):
        started = []
        with self.assertRaises(E2EError):
            with Session("bare_fail") as session:
                app = session.run(BARE)
                app.window("Bare Window")
                started = [p.pid for p in session._procs] + [app.pid]
                root = session.root
                app.window("No Such Window", timeout=1)
        self.assertEqual(len(started), 4)  # Xvfb, the bus, openbox, the program
        self.assertEqual([pid for pid in started if alive(pid)], [])
        self.assertFalse(os.path.exists(root))

    def test_program_that_ends_early_is_reported_at_once(self):
        with Session("bare_early") as session:
            app = session.run("/bin/true")
            with self.assertRaisesRegex(E2EError, "ended with exit code 0"):
                app.window("Bare Window")


if __name__ == "__main__":
    unittest.main()
