"""Chronaut2 end to end under a headless Wayland compositor: the frame opens with the desktop
entry's app id, a box from the Help menu is answered, the Tests menu opens a calculator that
closes by its button; the size and the maximised state round trip through the settings file,
a minimised placement is asked of the compositor, and a position comes back as it was given."""

import os
import unittest

from calculator_steps import CALCULATOR, FRAME
from wlsession import WaylandSession, top_levels
from xsession import program, settings

CHRONAUT2 = program("E2E_CHRONAUT2")
DESKTOP_ID = "org.chronaut.chronaut2"
PACKAGING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging")
BOOKKEEPING = "__Dont_Touch_Me__"


def exit_by_menu(app):
    app.choose(FRAME, "File", "Exit")
    return app.wait_exit()


class Chronaut2Wayland(unittest.TestCase):
    def test_windows_menus_and_boxes(self):
        with WaylandSession("chronaut2_wl") as session:
            app = session.run(CHRONAUT2)
            app.window(FRAME)
            # The compositor knows the window by the desktop entry's id.
            shown = session.wait_until(lambda: [w for w in top_levels(session.protocol())
                                                if w.title == FRAME], "the frame's app id")
            self.assertEqual(shown[0].app_id, DESKTOP_ID)
            self.assertTrue(os.path.isfile(os.path.join(PACKAGING, f"{DESKTOP_ID}.desktop")))

            # Help opens the manual's contents in the desktop's browser.
            app.choose(FRAME, "Help", "Contents")
            self.assertTrue(session.wait_opened(1).endswith("/manual/index.html"))

            app.choose(FRAME, "Tests", "Compare Dates")
            win = app.window(CALCULATOR)
            self.assertEqual([f.name for f in app.fields(CALCULATOR)][:4],
                             ["Beginning Date", "Beginning time", "End Date", "End time"])
            app.set_text(CALCULATOR, "Beginning Date", "4/24/2011")
            app.set_text(CALCULATOR, "Beginning time", "12:00")
            app.wait_field(CALCULATOR, "Beginning Star Date", "76818.5000001")
            app.press(CALCULATOR, "Close")
            app.window_gone(win)
            self.assertEqual(exit_by_menu(app), 0)
            self.assertEqual({w.app_id for w in top_levels(session.protocol())}, {DESKTOP_ID})
            ini = os.path.join(session.config, "chronaut2", "chronaut2.ini")
            self.assertEqual(sorted(settings(ini)), sorted(["MainFrame", "CompareDates",
                                                            BOOKKEEPING]))

    def test_placement_as_far_as_the_compositor_tells(self):
        with WaylandSession("chronaut2_wl_place") as session:
            ini = os.path.join(session.config, "chronaut2", "chronaut2.ini")
            os.makedirs(os.path.dirname(ini))
            with open(ini, "w") as out:
                out.write("[MainFrame]\nMaximize=No\nMinimize=No\nXPos=100\nYPos=80\n"
                          "Width=420\nHeight=250\n"
                          "[CompareDates]\nMaximize=No\nMinimize=Yes\n"
                          "[MakeParseRBN]\nMaximize=Yes\nMinimize=No\n"
                          f"[{BOOKKEEPING}]\nSectors=0\n")
            app = session.run(CHRONAUT2)
            frame = app.window(FRAME)
            # 420 by 250 dialog units: about two pixels each, the menu and status bars below.
            width, height = app.size(frame)
            self.assertTrue(800 <= width <= 880 and 450 <= height <= 560, (width, height))

            app.choose(FRAME, "Tests", "Compare Dates")
            app.window(CALCULATOR)
            app.choose(FRAME, "Tests", "Make / Parse RBN")
            windows = session.wait_until(
                lambda: [w for w in top_levels(session.protocol()) if w.title == CALCULATOR
                         and "set_maximized" in w.requests and (1280, 1024) in w.configures],
                "the compositor to maximise Make / Parse RBN")
            self.assertEqual(len(windows), 1)
            session.wait_until(lambda: any("set_minimized" in w.requests
                                           for w in top_levels(session.protocol())
                                           if w.title == CALCULATOR),
                               "Compare Dates to ask to be minimised")
            self.assertEqual(exit_by_menu(app), 0)

            kept = settings(ini)
            # The size and the position come back as given (the compositor placed the window
            # where it chose, and never tells where).
            self.assertEqual({k: kept["MainFrame"][k] for k in ("XPos", "YPos", "Width",
                                                                 "Height")},
                             {"XPos": "100", "YPos": "80", "Width": "420", "Height": "250"})
            self.assertEqual(kept["MakeParseRBN"]["Maximize"], "Yes")
            # A compositor never tells a window that it is minimised: closed so, it is kept
            # as not minimised.
            self.assertEqual(kept["CompareDates"]["Minimize"], "No")


if __name__ == "__main__":
    unittest.main()
