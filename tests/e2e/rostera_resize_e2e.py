"""Rostera's browse resized under a real X server: on a file of 200 people, the list shows at
once the rows its new height holds, from the same first person, when the window is enlarged
by the window manager (as a person drags its corner); no key press or scroll is needed."""

import os
import subprocess
import unittest

from rostera_e2e import BROWSE, Roster, club
from xsession import Session, program

MAKER = program("E2E_PEOPLE_MAKER")


class RosteraResize(unittest.TestCase):
    def test_an_enlarged_browse_shows_the_rows_its_height_holds(self):
        with Session("rostera_resize") as session:
            folder = club(session)
            subprocess.run([MAKER, os.path.join(folder, "people.db"), "200"], check=True,
                           timeout=60)
            roster = Roster(session, folder)
            app = roster.app

            def shown_ids():
                cells = [n.name for n in app.nodes(BROWSE) if n.role == "tree item"]
                return cells[0::4]  # the Id column of each row

            before = shown_ids()
            self.assertGreater(len(before), 5)
            self.assertEqual(before, [str(i) for i in range(1, len(before) + 1)])

            _, _, width, height = app.geometry(roster.browse)
            session.x(["xdotool", "windowsize", str(int(roster.browse)), str(width),
                       str(height * 2)])
            after = session.wait_until(
                lambda: (lambda ids: ids if len(ids) > len(before) + 5 else None)(shown_ids()),
                "the enlarged list to show more rows")
            self.assertEqual(after, [str(i) for i in range(1, len(after) + 1)])
            self.assertEqual(roster.close(), 0)


if __name__ == "__main__":
    unittest.main()
