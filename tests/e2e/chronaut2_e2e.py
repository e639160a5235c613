"""Chronaut2's placement end to end: a run that opens only some windows leaves exactly their
sections and the bookkeeping; the next run opens the frame and the moved calculator window
where they were left; and File > Exit with a calculator still open ends the program cleanly."""

import os
import unittest

from xsession import Session, program, settings

CHRONAUT2 = program("E2E_CHRONAUT2")
FRAME, CALCULATOR = "Chronaut 2", "Chronaut2"
BOOKKEEPING = "__Dont_Touch_Me__"
# A dialog unit is about two pixels across and down: a placement stored in units comes back to
# within a few pixels.
CLOSE_ENOUGH = 8


class Chronaut2Placement(unittest.TestCase):
    def assertNear(self, got, want):
        self.assertLessEqual(abs(got[0] - want[0]), CLOSE_ENOUGH, (got, want))
        self.assertLessEqual(abs(got[1] - want[1]), CLOSE_ENOUGH, (got, want))

    def open_compare_dates(self, app, frame, known=()):
        app.key(frame, "alt+t", "Down", "Down", "Return")
        return app.window(CALCULATOR, exclude=known)

    def test_sections_of_the_windows_opened_and_placement_taken_back(self):
        with Session("chronaut2") as session:
            ini = os.path.join(session.config, "chronaut2", "chronaut2.ini")
            app = session.run(CHRONAUT2)
            frame = app.window(FRAME)
            app.move(frame, 300, 200)
            frame_at = app.geometry(frame)
            win = self.open_compare_dates(app, frame)
            app.move(win, 120, 500)
            win_at = app.geometry(win)
            app.close(win)
            app.window_gone(win)
            # The section is written when the window closes, not when the program ends.
            self.assertIn("CompareDates", settings(ini))
            app.key(frame, "alt+f", "x")  # File > Exit
            self.assertEqual(app.wait_exit(), 0)

            kept = settings(ini)
            self.assertEqual(sorted(kept), sorted(["MainFrame", "CompareDates", BOOKKEEPING]))
            for section in ("MainFrame", "CompareDates"):
                self.assertEqual(kept[section]["Maximize"], "No", section)
                self.assertEqual(kept[section]["Minimize"], "No", section)
                int(kept[section]["XPos"]), int(kept[section]["YPos"])
            self.assertEqual(kept[BOOKKEEPING], {"Sectors": "0"})

            app = session.run(CHRONAUT2)
            frame = app.window(FRAME)
            self.assertNear(app.geometry(frame), frame_at)
            win = self.open_compare_dates(app, frame)
            self.assertNear(app.geometry(win), win_at)
            # A second Compare Dates beside the first: one more thread, one more window.
            second = self.open_compare_dates(app, frame, known=(win,))
            self.assertNotEqual(second, win)
            app.key(frame, "alt+f", "x")  # calculators still open
            self.assertEqual(app.wait_exit(), 0)
            kept = settings(ini)
            self.assertEqual(sorted(kept), sorted(["MainFrame", "CompareDates", BOOKKEEPING]))
            self.assertEqual(kept[BOOKKEEPING], {"Sectors": "0"})
            self.assertEqual(sorted(os.listdir(os.path.dirname(ini))), ["chronaut2.ini"])


if __name__ == "__main__":
    unittest.main()
