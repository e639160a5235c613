"""The two calculator programs as a person uses them under a real X server: each starts, its
windows open with their captions, typed dates and times give the expected outputs, and after
closing, the settings file holds exactly the sections that the program keeps."""

import os
import re
import unittest

from calculator_steps import date_and_time, open_test
from xsession import Session, program, settings

CHRONAUT2 = program("E2E_CHRONAUT2")
CHRONAUT3 = program("E2E_CHRONAUT3")
BOOKKEEPING = "__Dont_Touch_Me__"


def settings_of(session, name):
    path = os.path.join(session.config, name, f"{name}.ini")
    return settings(path)


class Chronaut3(unittest.TestCase):
    def test_compare_dates_from_end_to_end(self):
        with Session("chronaut3") as session:
            app = session.run(CHRONAUT3)
            win = app.window("Chronaut2")
            today = app.field("Chronaut2", "Beginning Date")
            self.assertRegex(today, r"^\d{1,2}/\d{1,2}/\d{2}$")
            self.assertEqual(app.field("Chronaut2", "End Date"), today)
            self.assertEqual(app.field("Chronaut2", "Difference").strip(), "0")

            # Beginning Date, Time, End Date (one day on with the arrow key), Time.
            app.key(win, "Tab")
            app.type(win, "11:59:59.99")
            app.key(win, "Tab", "Up", "Tab")
            app.type(win, "11:59:59.99")
            app.key(win, "Tab")
            app.wait_field("Chronaut2", "Difference", "8,640,001")
            self.assertEqual(app.field("Chronaut2", "Day Component").strip(), "1")
            self.assertEqual(app.field("Chronaut2", "Hour Component").strip(), "0")
            begin = int(app.field("Chronaut2", "Real Big Number from Begin").replace(",", ""))
            end = int(app.field("Chronaut2", "Really Big Number from End").replace(",", ""))
            self.assertEqual(end - begin, 8_640_000)
            self.assertRegex(app.field("Chronaut2", "Beginning Star Date").strip(),
                             re.compile(r"^\d+\.5000000$"))

            app.close(win)
            self.assertEqual(app.wait_exit(), 0)
            self.assertEqual(settings_of(session, "chronaut3"), {BOOKKEEPING: {"Sectors": "0"}})


class Chronaut2(unittest.TestCase):
    def test_frame_and_calculators_from_end_to_end(self):
        with Session("chronaut2") as session:
            app = session.run(CHRONAUT2)
            frame = app.window("Chronaut 2")

            # Make / Parse RBN: the decimal family.
            win = open_test(app, frame, "make_parse_rbn")
            date_and_time(app, win, "4/24/11", "12:00:00.00")
            app.wait_field("Chronaut2", "Real Big Number", "663,711,840,001")
            self.assertEqual(app.field("Chronaut2", "Star Date").strip(), "76818.5000001")
            self.assertEqual(app.field("Chronaut2", "Day Component").strip(), "76,818")
            self.assertEqual(app.field("Chronaut2", "Hour Component").strip(), "12")
            app.close(win)
            app.window_gone(win)

            # The Longs twin: the same instant wrapped in 32 bits.
            win = open_test(app, frame, "make_parse_rbn_longs")
            date_and_time(app, win, "4/24/11", "12:00:00.00")
            app.wait_field("Chronaut2", "Real Big Number", "-2,008,090,879")
            self.assertEqual(app.field("Chronaut2", "Day Component").strip(), "-232")
            app.close(win)
            app.window_gone(win)

            # Compare Dates stays open: closing the frame closes it too, and the program ends.
            win = open_test(app, frame, "compare_dates")
            app.key(win, "Tab")
            app.type(win, "11:59:59.99")
            app.key(win, "Tab", "Tab")
            app.type(win, "11:59:59.99")
            app.key(win, "Tab")
            app.wait_field("Chronaut2", "Difference", "1")
            app.close(frame)
            self.assertEqual(app.wait_exit(), 0)

            kept = settings_of(session, "chronaut2")
            self.assertEqual(sorted(kept), sorted(["MainFrame", "MakeParseRBN",
                                                   "MakeParseRBN_Longs", "CompareDates",
                                                   BOOKKEEPING]))
            for section in ("MainFrame", "MakeParseRBN", "MakeParseRBN_Longs", "CompareDates"):
                self.assertEqual(kept[section]["Maximize"], "No", section)
                self.assertIn("XPos", kept[section], section)
            self.assertEqual(kept[BOOKKEEPING], {"Sectors": "0"})


if __name__ == "__main__":
    unittest.main()
