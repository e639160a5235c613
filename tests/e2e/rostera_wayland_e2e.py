"""Rostera end to end under a headless Wayland compositor: the browse opens with the desktop
entry's app id, a person is inserted through the form, the question before a delete is
answered both ways, and a browse kept maximised opens maximised again."""

import os
import unittest

from rostera_e2e import BROWSE, club, people
from wlsession import WaylandSession, top_levels
from xsession import program, settings

ROSTERA = program("E2E_ROSTERA")
DESKTOP_ID = "org.chronaut.rostera"
ADD = "Record Will Be Added"
QUESTION = "Are you sure you want to delete the highlighted record?"


class RosteraWayland(unittest.TestCase):
    def test_insert_and_delete_through_the_form_and_the_box(self):
        with WaylandSession("rostera_wl") as session:
            folder = club(session)
            app = session.run(ROSTERA, cwd=folder)
            app.window(BROWSE)
            shown = session.wait_until(lambda: [w for w in top_levels(session.protocol())
                                                if w.title == BROWSE], "the browse's app id")
            self.assertEqual(shown[0].app_id, DESKTOP_ID)

            app.press(BROWSE, "Insert")
            form = app.window(ADD)
            for name, text in (("First Name", "Ada"), ("Last Name", "Lovelace"),
                               ("Gender", "F")):
                app.set_text(ADD, name, text)
            app.press(ADD, "OK")
            app.window_gone(form)
            session.wait_until(lambda: people(folder) == [(1, "Ada", "Lovelace", "F")],
                               "the person in the file")

            for answer, left in (("No", [(1, "Ada", "Lovelace", "F")]), ("Yes", [])):
                app.press(BROWSE, "Delete")
                app.answer(QUESTION, answer)
                session.wait_until(lambda: people(folder) == left, f"{left} in the file")

            app.press(BROWSE, "Close")
            self.assertEqual(app.wait_exit(), 0)
            self.assertEqual(settings(os.path.join(folder, "Rostera.INI"))["Main"]["Maximize"],
                             "No")

    def test_maximised_round_trips(self):
        with WaylandSession("rostera_wl_max") as session:
            folder = club(session)
            with open(os.path.join(folder, "Rostera.INI"), "w") as out:
                out.write("[Main]\nMaximize=Yes\nMinimize=No\n")
            app = session.run(ROSTERA, cwd=folder)
            app.window(BROWSE)
            session.wait_until(lambda: [w for w in top_levels(session.protocol())
                                        if w.title == BROWSE and "set_maximized" in w.requests
                                        and (1280, 1024) in w.configures],
                               "the compositor to maximise the browse")
            app.press(BROWSE, "Close")
            self.assertEqual(app.wait_exit(), 0)
            self.assertEqual(settings(os.path.join(folder, "Rostera.INI"))["Main"]["Maximize"],
                             "Yes")


if __name__ == "__main__":
    unittest.main()
