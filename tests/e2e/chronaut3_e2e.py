"""Chronaut3 end to end under a real X server: its one window "Chronaut2" opens centred, a
beginning and an end typed as a person types them give the Star Dates, the RBNs, the difference
and its split, and after closing the settings file holds the bookkeeping section alone."""

import os
import unittest

from xsession import Session, program, settings

CHRONAUT3 = program("E2E_CHRONAUT3")
CAPTION = "Chronaut2"


class Chronaut3(unittest.TestCase):
    def test_compare_dates_from_typing_to_the_settings_left(self):
        with Session("chronaut3") as session:
            app = session.run(CHRONAUT3)
            win = app.window(CAPTION)

            x, y, width, height = app.geometry(win)
            screen_w, screen_h = 1280, 1024
            # Centred: a window placed by the window manager would sit at the top left.
            self.assertLess(abs(x + width / 2 - screen_w / 2), 64)
            self.assertLess(abs(y + height / 2 - screen_h / 2), 64)

            # Both dates start at today; the times blank.
            self.assertNotEqual(app.field(CAPTION, "Beginning Date"), "")
            self.assertEqual(app.field(CAPTION, "Time", 0), "")

            # The focus starts in the beginning date; Tab follows 2, 4, 6, 8.
            app.key(win, "ctrl+a")
            app.type(win, "4/24/2011")
            app.key(win, "Tab")
            app.type(win, "12:00")
            app.key(win, "Tab")
            # The RBN is made from the Star Date (8 places) with one hundredth added, so it is
            # one above MakeRBN's 663,711,840,001.
            app.wait_field(CAPTION, "Real Big Number from Begin", "663,711,840,002")
            app.wait_field(CAPTION, "Beginning Star Date", "76818.5000001")

            app.key(win, "ctrl+a")
            app.type(win, "4/25/2011")
            app.key(win, "Tab")
            app.type(win, "12:00")
            app.key(win, "Tab")
            # The end's Star Date keeps 7 places: its fraction loses the hundredth, which the
            # one added gives back.
            app.wait_field(CAPTION, "Really Big Number from End", "663,720,480,001")
            app.wait_field(CAPTION, "Ending Star Date", "76819.5000001")
            # Ctrl+R brings the difference and its split up to date at the latest.
            app.key(win, "ctrl+r")
            # End minus beginning plus one: 8,640,000, one day exactly.
            app.wait_field(CAPTION, "Difference", "8,640,000")
            for name, value in (("Day Component", "1"), ("Hour Component", "0"),
                                ("Minute Component", "0"), ("Seconds Component", "0")):
                self.assertEqual(app.field(CAPTION, name).strip(), value, name)

            # A blank end time computes nothing new: the outputs stay as they were.
            app.key(win, "shift+Tab")
            app.key(win, "ctrl+a", "BackSpace", "Tab")
            app.key(win, "ctrl+r")
            app.wait_field(CAPTION, "Difference", "8,640,000")
            app.wait_field(CAPTION, "Ending Star Date", "76819.5000001")

            app.close(win)
            self.assertEqual(app.wait_exit(), 0)
            ini = os.path.join(session.config, "chronaut3", "chronaut3.ini")
            self.assertEqual(settings(ini), {"__Dont_Touch_Me__": {"Sectors": "0"}})
            self.assertEqual(os.listdir(app.cwd), [])  # nothing in the folder it ran in
            self.assertEqual(sorted(os.listdir(os.path.dirname(ini))), ["chronaut3.ini"])

    def test_a_second_start_keeps_the_bookkeeping_and_adds_no_placement(self):
        with Session("chronaut3_again") as session:
            for _ in range(2):
                app = session.run(CHRONAUT3)
                win = app.window(CAPTION)
                app.move(win, 40, 40)
                app.close(win)
                self.assertEqual(app.wait_exit(), 0)
            ini = os.path.join(session.config, "chronaut3", "chronaut3.ini")
            self.assertEqual(settings(ini), {"__Dont_Touch_Me__": {"Sectors": "0"}})
            # Stores no placement, so it opens centred again whatever the last run did.
            app = session.run(CHRONAUT3)
            win = app.window(CAPTION)
            x, _, width, _ = app.geometry(win)
            self.assertLess(abs(x + width / 2 - 640), 64)
            app.close(win)
            self.assertEqual(app.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
