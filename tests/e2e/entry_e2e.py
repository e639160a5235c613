"""Completing entry in the calculators under a real X server, in Chronaut3's window and in a
Compare Dates opened from Chronaut2's Tests menu: a changed end date counts once the end time is
accepted again, by retyping it as it stands or by Enter in it, also after a step of the spin box;
passing through the untouched time with Tab leaves the outputs as they were."""

import unittest

from calculator_steps import open_test
from xsession import Session, program

CHRONAUT2 = program("E2E_CHRONAUT2")
CHRONAUT3 = program("E2E_CHRONAUT3")
CAPTION = "Chronaut2"
END_RBN = "Really Big Number from End"
BEGIN_RBN = "Real Big Number from Begin"
DAY = 8_640_000


def rbn(day):
    """The end RBN shown for 4/24/2011 + day at noon."""
    return f"{663_711_840_001 + day * DAY:,}"


class Entry:
    """The Compare Dates window with the focus on a known control; the Tab order is begin date,
    begin time, end date, end time, Close."""

    def __init__(self, test, app, win):
        self.test, self.app, self.win = test, app, win

    def keys(self, *keys):
        self.app.key(self.win, *keys)

    def type(self, text):
        self.app.type(self.win, text)

    def end_rbn(self, expected):
        self.app.wait_field(CAPTION, END_RBN, expected)

    def marker(self, time):
        """From Close back to the begin time, through the untouched end fields, and a time
        typed there: once its RBN shows, everything typed before has been handled."""
        before = self.app.field(CAPTION, BEGIN_RBN).strip()
        self.keys("shift+Tab", "shift+Tab", "shift+Tab", "ctrl+a")
        self.type(time)
        self.keys("Tab")  # on to the end date
        self.app.session.wait_until(
            lambda: self.app.field(CAPTION, BEGIN_RBN).strip() not in ("0", before),
            "the begin RBN to follow its time")

    def run(self):
        # The focus starts in the begin date: on to the end date, and the end at noon.
        self.keys("Tab", "Tab", "ctrl+a")
        self.type("4/24/2011")
        self.keys("Tab")
        self.type("12:00")
        self.keys("Tab")
        self.end_rbn(rbn(0))

        # The date changed, the time retyped exactly as it shows.
        shown = self.app.field(CAPTION, "End time").strip()
        self.keys("shift+Tab", "shift+Tab", "ctrl+a")
        self.type("4/25/2011")
        self.keys("Tab", "ctrl+a")
        self.type(shown)
        self.keys("Tab")
        self.end_rbn(rbn(1))

        # Tab through the untouched time: the outputs stay.
        self.keys("shift+Tab", "shift+Tab", "ctrl+a")
        self.type("4/26/2011")
        self.keys("Tab", "Tab")
        self.marker("1:00")
        self.test.assertEqual(self.app.field(CAPTION, "End Date").strip(), "4/26/11")
        self.test.assertEqual(self.app.field(CAPTION, END_RBN).strip(), rbn(1))

        # Enter in the untouched time (the focus is in the end date after the marker).
        self.keys("Tab", "Return")
        self.end_rbn(rbn(2))

        # A step of the spin box, then leaving through the untouched time: the outputs stay;
        # Enter in the time then counts the stepped date.
        self.keys("shift+Tab", "Up")
        self.app.wait_field(CAPTION, "End Date", "4/27/11")
        self.keys("Tab", "Tab")
        self.marker("2:00")
        self.test.assertEqual(self.app.field(CAPTION, END_RBN).strip(), rbn(2))
        self.keys("Tab", "Return")
        self.end_rbn(rbn(3))


class AcceptingEntries(unittest.TestCase):
    def test_chronaut3(self):
        with Session("entry_chronaut3") as session:
            app = session.run(CHRONAUT3)
            win = app.window(CAPTION)
            Entry(self, app, win).run()
            app.close(win)
            self.assertEqual(app.wait_exit(), 0)

    def test_compare_dates_from_the_chronaut2_tests_menu(self):
        with Session("entry_chronaut2") as session:
            app = session.run(CHRONAUT2)
            frame = app.window("Chronaut 2")
            win = open_test(app, frame, "compare_dates")
            Entry(self, app, win).run()
            app.close(win)
            app.window_gone(win)
            app.close(frame)
            self.assertEqual(app.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
