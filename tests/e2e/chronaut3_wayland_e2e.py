"""Chronaut3 end to end under a headless Wayland compositor: its window opens with the desktop
entry's app id, dates and times put in by an assistive tool give the Star Dates and the RBNs,
the Close button ends the program, and nothing but the bookkeeping is kept."""

import os
import unittest

from calculator_steps import CALCULATOR
from wlsession import WaylandSession, top_levels
from xsession import program, settings

CHRONAUT3 = program("E2E_CHRONAUT3")
DESKTOP_ID = "org.chronaut.chronaut3"


class Chronaut3Wayland(unittest.TestCase):
    def test_opens_computes_and_closes(self):
        with WaylandSession("chronaut3_wl") as session:
            app = session.run(CHRONAUT3)
            win = app.window(CALCULATOR)
            shown = session.wait_until(lambda: [w for w in top_levels(session.protocol())
                                                if w.title == CALCULATOR], "the window's app id")
            self.assertEqual(shown[0].app_id, DESKTOP_ID)

            # The window is never active (the compositor has no seat): each text counts as
            # put in and left at once.
            for index, (date, time) in enumerate((("4/24/2011", "12:00"),
                                                  ("4/25/2011", "12:00"))):
                app.set_text(CALCULATOR, "Beginning Date" if index == 0 else "End Date", date)
                app.set_text(CALCULATOR, "Beginning time" if index == 0 else "End time", time)
            app.wait_field(CALCULATOR, "Real Big Number from Begin", "663,711,840,002")
            app.wait_field(CALCULATOR, "Beginning Star Date", "76818.5000001")
            app.wait_field(CALCULATOR, "Really Big Number from End", "663,720,480,001")
            app.wait_field(CALCULATOR, "Ending Star Date", "76819.5000001")

            app.press(CALCULATOR, "Close")
            app.window_gone(win)
            self.assertEqual(app.wait_exit(), 0)
            ini = os.path.join(session.config, "chronaut3", "chronaut3.ini")
            self.assertEqual(settings(ini), {"__Dont_Touch_Me__": {"Sectors": "0"}})
            self.assertEqual(os.listdir(app.cwd), [])


if __name__ == "__main__":
    unittest.main()
