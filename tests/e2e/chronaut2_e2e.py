"""Chronaut2's placement end to end: a run that opens only some windows leaves exactly their
sections and the bookkeeping; the next run opens the frame and the moved calculator window
where they were left; File > Exit with a calculator still open ends the program cleanly; and the
frame's Edit menu copies and pastes in the field of the calculator the user works in."""

import os
import unittest

from calculator_steps import CALCULATOR, FRAME, choose_test, open_test
from xsession import Session, program, settings

CHRONAUT2 = program("E2E_CHRONAUT2")
BOOKKEEPING = "__Dont_Touch_Me__"
# A dialog unit is about two pixels across and down: a placement stored in units comes back to
# within a few pixels.
CLOSE_ENOUGH = 8


class Chronaut2Placement(unittest.TestCase):
    def assertNear(self, got, want):
        self.assertLessEqual(abs(got[0] - want[0]), CLOSE_ENOUGH, (got, want))
        self.assertLessEqual(abs(got[1] - want[1]), CLOSE_ENOUGH, (got, want))

    def test_sections_of_the_windows_opened_and_placement_taken_back(self):
        with Session("chronaut2") as session:
            ini = os.path.join(session.config, "chronaut2", "chronaut2.ini")
            app = session.run(CHRONAUT2)
            frame = app.window(FRAME)
            app.move(frame, 300, 200)
            frame_at = app.geometry(frame)
            win = open_test(app, frame, "compare_dates")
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
            win = open_test(app, frame, "compare_dates")
            self.assertNear(app.geometry(win), win_at)
            # A second Compare Dates beside the first: one more thread, one more window.
            second = open_test(app, frame, "compare_dates", known=(win,))
            self.assertNotEqual(second, win)
            app.key(frame, "alt+f", "x")  # calculators still open
            self.assertEqual(app.wait_exit(), 0)
            kept = settings(ini)
            self.assertEqual(sorted(kept), sorted(["MainFrame", "CompareDates", BOOKKEEPING]))
            self.assertEqual(kept[BOOKKEEPING], {"Sectors": "0"})
            self.assertEqual(sorted(os.listdir(os.path.dirname(ini))), ["chronaut2.ini"])

    def test_placements_minimised_far_off_and_at_the_same_place(self):
        """Damaged and far-off placements open the windows where the user can see them; a window
        closed minimised opens minimised; a second window of a kind placed where the first
        stands opens a title bar down and right of it."""
        with Session("chronaut2_place") as session:
            ini = os.path.join(session.config, "chronaut2", "chronaut2.ini")
            os.makedirs(os.path.dirname(ini))
            with open(ini, "w") as out:
                out.write("[MainFrame]\nMaximize=No\nMinimize=No\nXPos=-100000\n"
                          "YPos=2147483647\nWidth=2147483647\nHeight=200\n"
                          "[CompareDates]\nMaximize=No\nMinimize=Yes\n"
                          "[MakeParseRBN]\nMaximize=No\nMinimize=No\nXPos=60\nYPos=40\n"
                          f"[{BOOKKEEPING}]\nSectors=2147483647\n")
            app = session.run(CHRONAUT2)
            frame = app.window(FRAME)
            # On the screen and no larger than it (the window manager may shift it by its
            # frame once it decorates it).
            x, y, width, height = app.geometry(frame)
            self.assertTrue(0 <= x < 1280 - 100 and 0 <= y < 1024 - 100, (x, y))
            self.assertTrue(width <= 1280 and height <= 1024, (width, height))

            choose_test(app, frame, "compare_dates")
            session.wait_until(lambda: any(
                "Iconic" in session.x(["xprop", "-id", wid, "WM_STATE"], check=False)
                for wid in session.x(["xdotool", "search", "--all", "--pid", str(app.pid),
                                      "--name", f"^{CALCULATOR}$"], check=False).split()),
                "Compare Dates to open minimised")

            first = open_test(app, frame, "make_parse_rbn")
            second = open_test(app, frame, "make_parse_rbn", known=(first,))
            (x1, y1, _, _), (x2, y2, _, _) = app.geometry(first), app.geometry(second)
            self.assertEqual(x2 - x1, y2 - y1, ((x1, y1), (x2, y2)))
            self.assertTrue(10 <= x2 - x1 <= 40, ((x1, y1), (x2, y2)))  # one title bar

            app.key(frame, "alt+f", "x")
            self.assertEqual(app.wait_exit(), 0)
            self.assertLess(os.path.getsize(ini), 16 * 1024)


class Chronaut2EditMenu(unittest.TestCase):
    def test_the_frames_edit_menu_works_in_the_calculators_field(self):
        """A begin time typed in Compare Dates, copied with the frame's Ctrl+C and pasted into
        the end time with the mouse through the frame's Edit > Paste: the calculator computes
        from the pasted time as from a typed one."""
        with Session("chronaut2_edit") as session:
            app = session.run(CHRONAUT2)
            frame = app.window(FRAME)
            win = open_test(app, frame, "compare_dates")
            app.key(win, "Tab")  # the focus starts in the begin date
            app.type(win, "11:59:59.99")
            app.key(win, "ctrl+a")
            app.key(frame, "ctrl+c")
            # Once the begin time is taken, on to the end time, which the frame's Paste fills.
            app.key(win, "Tab")
            session.wait_until(
                lambda: app.field(CALCULATOR, "Real Big Number from Begin").strip() != "0",
                "the begin RBN to follow its time")
            app.key(win, "Tab")  # from the end date on to its time
            app.click_menu(FRAME, "Edit", "Paste")
            app.key(win, "Tab")
            app.wait_field(CALCULATOR, "Difference", "1")
            app.key(frame, "alt+f", "x")
            self.assertEqual(app.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
