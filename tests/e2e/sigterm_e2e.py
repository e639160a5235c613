"""The programs asked to end from outside (SIGTERM, as a session's end or a service manager
sends it; SIGINT from Ctrl+C in the terminal; SIGHUP as the terminal closes): the windows close
in order, their placement is stored, the process exits 0, and in
Rostera every confirmed write is in the file while nothing unconfirmed is left behind."""

import os
import signal
import unittest

from calculator_steps import FRAME, open_test
from chronaut2_e2e import CHRONAUT2, CLOSE_ENOUGH
from rostera_e2e import BOOKKEEPING, BROWSE, ROSTERA, Roster, club, people
from xsession import Session, settings


class RosteraEnd(unittest.TestCase):
    def test_sigterm_with_a_form_open_ends_in_order(self):
        with Session("rostera_end") as session:
            folder = club(session)
            roster = Roster(session, folder)
            form = roster.form(["Insert"], "Record Will Be Added")
            roster.fill(form, "Ada", "Lovelace", "F")
            roster.ok(form)
            roster.app.move(roster.browse, 300, 200)
            moved = roster.app.geometry(roster.browse)
            # A second insert is typed but not confirmed when the signal comes; its number is
            # reserved in the file meanwhile.
            form = roster.form(["Insert"], "Record Will Be Added")
            roster.fill(form, "Alan", "Turing")
            self.assertEqual([row[0] for row in people(folder)], [1, 2])

            os.kill(roster.app.pid, signal.SIGTERM)
            self.assertEqual(roster.app.wait_exit(), 0)

            self.assertEqual(people(folder), [(1, "Ada", "Lovelace", "F")])
            kept = settings(os.path.join(folder, "Rostera.INI"))
            self.assertEqual(sorted(kept), sorted(["Main", "Updatepeople", BOOKKEEPING]))
            self.assertEqual(kept["Main"]["Maximize"], "No")

            # The stored placement is where the window was moved to. The signal now comes while
            # the browse's greeting box waits for an answer: the box goes, and so does the program.
            app = session.run(ROSTERA, cwd=folder)
            browse = app.window(BROWSE)
            app.new_window(known=(browse,))
            at = app.geometry(browse)
            for got, want in zip(at[:2], moved[:2]):
                self.assertLessEqual(abs(got - want), CLOSE_ENOUGH, (at, moved))
            os.kill(app.pid, signal.SIGTERM)
            self.assertEqual(app.wait_exit(), 0)

class Chronaut2End(unittest.TestCase):
    def test_every_end_signal_with_a_calculator_open_stores_both_placements(self):
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=number.name), Session(f"chronaut2_{number.name}") as session:
                ini = os.path.join(session.config, "chronaut2", "chronaut2.ini")
                app = session.run(CHRONAUT2)
                frame = app.window(FRAME)
                app.move(frame, 240, 160)
                at = app.geometry(frame)
                open_test(app, frame, "compare_dates")  # on a thread of its own
                os.kill(app.pid, number)
                self.assertEqual(app.wait_exit(), 0)
                kept = settings(ini)
                self.assertEqual(sorted(kept), sorted(["MainFrame", "CompareDates", BOOKKEEPING]))
                self.assertEqual(kept["MainFrame"]["Maximize"], "No")
                self.assertEqual(kept["CompareDates"]["Minimize"], "No")
                # The frame comes back where it was when the signal came.
                app = session.run(CHRONAUT2)
                back = app.geometry(app.window(FRAME))
                for got, want in zip(back[:2], at[:2]):
                    self.assertLessEqual(abs(got - want), CLOSE_ENOUGH, (back, at))
                app.key(app.window(FRAME), "alt+f", "x")
                self.assertEqual(app.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
