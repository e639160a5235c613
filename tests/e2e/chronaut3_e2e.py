"""Chronaut3 end to end under a real X server: its one window "Chronaut2" opens centred, a
beginning and an end typed as a person types them give the Star Dates, the RBNs, the difference
and its split, and after closing the settings file holds the bookkeeping section alone."""

import os
import unittest

from calculator_steps import date_and_time
from xsession import Session, program, settings

CHRONAUT3 = program("E2E_CHRONAUT3")
CAPTION = "Chronaut2"


def centred(geometry):
    # Centred on the 1280x1024 screen; the window manager would place it at the top left.
    x, y, width, height = geometry
    return abs(x + width / 2 - 640) < 64 and abs(y + height / 2 - 512) < 64


class Chronaut3(unittest.TestCase):
    def test_centred_exact_outputs_and_no_placement_kept(self):
        with Session("chronaut3") as session:
            app = session.run(CHRONAUT3)
            win = app.window(CAPTION)
            self.assertTrue(centred(app.geometry(win)), app.geometry(win))

            # The focus starts in the beginning date; Tab follows 2, 4, 6, 8.
            date_and_time(app, win, "4/24/2011", "12:00")
            # The RBN is made from the Star Date (8 places) with one hundredth added, so it is
            # one above MakeRBN's 663,711,840,001.
            app.wait_field(CAPTION, "Real Big Number from Begin", "663,711,840,002")
            app.wait_field(CAPTION, "Beginning Star Date", "76818.5000001")

            date_and_time(app, win, "4/25/2011", "12:00")
            # The end's Star Date keeps 7 places: its fraction loses the hundredth, which the
            # one added gives back.
            app.wait_field(CAPTION, "Really Big Number from End", "663,720,480,001")
            app.wait_field(CAPTION, "Ending Star Date", "76819.5000001")
            # End minus beginning plus one: 8,640,000, one day exactly.
            app.key(win, "ctrl+r")
            app.wait_field(CAPTION, "Difference", "8,640,000")
            for name, value in (("Day Component", "1"), ("Hour Component", "0"),
                                ("Minute Component", "0"), ("Seconds Component", "0")):
                self.assertEqual(app.field(CAPTION, name).strip(), value, name)

            # Clearing the end time and accepting it leaves the outputs as they were.
            app.key(win, "shift+Tab")
            app.key(win, "ctrl+a", "BackSpace", "Tab")
            app.key(win, "ctrl+r")
            app.wait_field(CAPTION, "Difference", "8,640,000")
            app.wait_field(CAPTION, "Ending Star Date", "76819.5000001")

            # Moved, closed: nothing but the bookkeeping is kept, nothing written elsewhere.
            app.move(win, 40, 40)
            app.close(win)
            self.assertEqual(app.wait_exit(), 0)
            ini = os.path.join(session.config, "chronaut3", "chronaut3.ini")
            self.assertEqual(settings(ini), {"__Dont_Touch_Me__": {"Sectors": "0"}})
            self.assertEqual(os.listdir(app.cwd), [])
            self.assertEqual(sorted(os.listdir(os.path.dirname(ini))), ["chronaut3.ini"])

            # So the next start opens centred again, and keeps the file as it was.
            app = session.run(CHRONAUT3)
            win = app.window(CAPTION)
            self.assertTrue(centred(app.geometry(win)), app.geometry(win))
            app.close(win)
            self.assertEqual(app.wait_exit(), 0)
            self.assertEqual(settings(ini), {"__Dont_Touch_Me__": {"Sectors": "0"}})

    def test_whole_on_a_small_screen_with_its_widest_values(self):
        """On 800x600 the window stands whole on the screen, centred, and the most negative
        difference is read in full."""
        with Session("chronaut3_small", screen="800x600x24") as session:
            app = session.run(CHRONAUT3)
            win = app.window(CAPTION)
            x, y, width, height = app.geometry(win)
            self.assertTrue(x >= 0 and y >= 0 and x + width <= 800 and y + height <= 600,
                            (x, y, width, height))
            self.assertLess(abs(x + width / 2 - 400), 32, (x, width))
            date_and_time(app, win, "12/31/9999", "23:00")
            date_and_time(app, win, "1/1/0001", "1:00")
            app.wait_field(CAPTION, "Difference", "-31,553,789,039,998")
            app.close(win)
            self.assertEqual(app.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
