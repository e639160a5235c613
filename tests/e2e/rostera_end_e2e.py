"""Rostera asked to end from outside (SIGTERM, as a session's end or a service manager sends
it): the windows close in order, the placement is stored, the process exits 0, and every
confirmed write is in the file while nothing unconfirmed is left behind."""

import os
import signal
import unittest

from rostera_e2e import BOOKKEEPING, BROWSE, ROSTERA, Roster, people
from xsession import Session, settings


class RosteraEnd(unittest.TestCase):
    def test_sigterm_with_a_form_open_ends_in_order(self):
        with Session("rostera_end") as session:
            folder = os.path.join(session.root, "club")
            os.makedirs(folder)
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
                self.assertLessEqual(abs(got - want), 2, (at, moved))
            os.kill(app.pid, signal.SIGTERM)
            self.assertEqual(app.wait_exit(), 0)

if __name__ == "__main__":
    unittest.main()
