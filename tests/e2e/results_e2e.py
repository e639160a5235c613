"""What a person types and what the calculators hand back, under a real X server: a time typed as
the field shows it means what it says, while an untouched one accepted by Enter keeps the
seconds the field leaves out; a result selected with the mouse is copied by Ctrl+C and by the
frame's Edit > Copy, and another program pastes it whole; assistive tools find a right-aligned
number's characters where they are drawn, and a refused time marked invalid."""

import unittest

import dbus

from calculator_steps import CALCULATOR, FRAME, date_and_time, open_test
from xsession import Session, program

CHRONAUT2 = program("E2E_CHRONAUT2")
RBN = "Real Big Number"
TEXT = "org.a11y.atspi.Text"
PROPERTIES = "org.freedesktop.DBus.Properties"


class TypedTimesAndCopiedResults(unittest.TestCase):
    def test_typed_time_untouched_time_and_the_results_copied(self):
        with Session("results") as session:
            app = session.run(CHRONAUT2)
            frame = app.window(FRAME)
            win = open_test(app, frame, "make_parse_rbn")

            # 12:00:59.99 shows as 12:00 PM; its RBN keeps the 59.99 seconds.
            date_and_time(app, win, "4/24/2011", "12:00:59.99")
            app.wait_field(CALCULATOR, RBN, "663,711,846,000")
            self.assertEqual(app.field(CALCULATOR, "Test Time").strip(), "12:00 PM")
            self.assertEqual(app.field(CALCULATOR, "Minute Component").strip(), "1")

            # Typed as it shows: twelve o'clock.
            app.key(win, "shift+Tab", "ctrl+a")  # from Close back into the time
            app.type(win, "12:00 PM")
            app.key(win, "Tab")
            app.wait_field(CALCULATOR, RBN, "663,711,840,001")
            self.assertEqual(app.field(CALCULATOR, "Minute Component").strip(), "0")

            # Untouched and Enter: the exact value stands, with the next day's date.
            app.key(win, "Tab")  # from Close round to the date
            date_and_time(app, win, "4/24/2011", "12:00:59.99")
            app.wait_field(CALCULATOR, RBN, "663,711,846,000")
            app.key(win, "shift+Tab", "shift+Tab", "ctrl+a")
            app.type(win, "4/25/2011")
            app.key(win, "Tab", "Return")
            app.wait_field(CALCULATOR, RBN, "663,720,486,000")

            # Assistive tools find the right-aligned number's digits where they are drawn.
            x, y, width, height = app.field_extents(CALCULATOR, RBN)
            node = app.field_node(CALCULATOR, RBN)
            count = int(node.GetCharacterCount(dbus_interface=TEXT))
            first = node.GetCharacterExtents(0, dbus.UInt32(0), dbus_interface=TEXT)
            last = node.GetCharacterExtents(count - 1, dbus.UInt32(0), dbus_interface=TEXT)
            self.assertGreater(int(first[0]), x + width // 3, (first, (x, y, width, height)))
            self.assertLessEqual(int(last[0]) + int(last[2]), x + width)
            self.assertGreater(int(last[0]) + int(last[2]), x + width - 12)

            # A double-click selects the whole number; Ctrl+C copies it, not the focused input.
            app.activate(win)
            session.x(["xdotool", "mousemove", "--sync", str(x + width * 3 // 4),
                       str(y + height // 2), "click", "--repeat", "2", "--delay", "80", "1"])
            app.key(win, "ctrl+c")
            session.wait_until(lambda: app.clipboard() == "663,720,486,000",
                               "the clipboard to hold the Real Big Number")

            # The frame's Edit > Copy copies what is selected in the calculator's output.
            x, y, width, height = app.field_extents(CALCULATOR, "Day Component")
            app.activate(win)
            session.x(["xdotool", "mousemove", "--sync", str(x + width * 3 // 4),
                       str(y + height // 2), "click", "--repeat", "2", "--delay", "80", "1"])
            app.click_menu(FRAME, "Edit", "Copy")
            session.wait_until(lambda: app.clipboard() == "76,819",
                               "the clipboard to hold the Day Component")

            # A refused time is an invalid entry to assistive tools, saying what it expects.
            app.key(win, "shift+Tab", "shift+Tab", "ctrl+a")  # from Close back into the time
            app.type(win, "25:99")
            app.key(win, "Tab")
            time = app.field_node(CALCULATOR, "Test Time")
            session.wait_until(
                lambda: time.GetAttributes(0, dbus_interface=TEXT)[0].get("invalid") == "true",
                "the refused time to be marked invalid")
            self.assertIn("Expected", str(time.Get("org.a11y.atspi.Accessible", "Description",
                                                    dbus_interface=PROPERTIES)))

            app.key(frame, "alt+f", "x")
            self.assertEqual(app.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
