"""Rostera end to end under a real X server, the keys people press and what a long start shows:
Escape in the form, the keyboard focus drawn on the form's buttons, a double-click on a row that
is not highlighted, the menu key's popup at the highlighted row; the one-time making of an
earlier file's keys shown in a progress window, whose Cancel leaves the file as it was; a start
refused for its folder says why in a box."""

import hashlib
import os
import sqlite3
import subprocess
import time
import unittest

from rostera_e2e import BROWSE, ROSTERA, TITLE, Roster, club
from xsession import Session

FORM = "Record Will Be Changed"
STATE_FOCUSED = 12  # the accessibility bus's state bit of the keyboard focus


def focused(node):
    return bool(node.states[STATE_FOCUSED // 32] & (1 << STATE_FOCUSED % 32))


def earlier_file(folder, people):
    """A people file of the earlier shape (the last-name key its upper case as text) of
    `people` people, made by SQL alone."""
    db = sqlite3.connect(os.path.join(folder, "people.db"))
    db.executescript(
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE people (id INTEGER PRIMARY KEY, first_name TEXT, last_name TEXT,"
        " gender TEXT, last_name_key TEXT);"
        "CREATE INDEX people_by_last_name_key ON people (last_name_key, id);"
        f"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT {people}),"
        " named(i, name) AS (SELECT i, CASE i % 5 WHEN 0 THEN 'Álvarez' WHEN 1 THEN 'Élan'"
        " WHEN 2 THEN 'Öberg' WHEN 3 THEN 'Łukasiewicz' ELSE 'Zulu' END || i FROM n)"
        " INSERT INTO people SELECT i, 'P' || i, name, 'X', upper(name) FROM named;")
    db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    db.close()


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def differ(session, a, b):
    """How many pixels two screenshots of one window differ in."""
    done = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True,
                          text=True, timeout=60)
    return int(float(done.stderr.split()[0]))


class RosteraKeys(unittest.TestCase):
    def test_escape_focus_frames_double_click_and_the_menu_key(self):
        with Session("rostera_keys") as session:
            folder = club(session)
            earlier_file(folder, 3)
            roster = Roster(session, folder)
            app = roster.app

            # Escape in the form does what Cancel does: the form closes, nothing is written.
            form = roster.form(["Return"], FORM)
            app.key(form, "Escape")
            app.window_gone(form)
            roster.greeting()

            # Every button draws the keyboard focus: OK and Cancel, each with the focus in turn,
            # look different, and the focus is on the one tabbed to.
            form = roster.form(["Return"], FORM)
            shots = {}
            for _ in range(12):
                app.key(form, "Tab")
                now = [n for n in app.nodes(FORM) if n.role == "push button" and focused(n)]
                name = now[0].name.replace("&", "") if now else ""
                if name in ("OK", "Cancel") and name not in shots:
                    shot = os.path.join(session.root, f"form_{name}.png")
                    app.screenshot(form, shot)
                    shots[name] = shot
                if len(shots) == 2:
                    break
            self.assertEqual(sorted(shots), ["Cancel", "OK"])
            self.assertGreater(differ(session, shots["OK"], shots["Cancel"]), 20,
                               "the focus on OK and on Cancel look the same")
            app.key(form, "Escape")
            app.window_gone(form)
            roster.greeting()

            # A double-click on the third row, not the highlighted first, opens the third.
            x, y, width, height = app.geometry(roster.browse)
            cell = app._find(app._node(*app._application())[0],
                             lambda role, label: label == "P3")
            self.assertIsNotNone(cell, "the third row's first name on the accessibility bus")
            cx, cy, cw, ch = (int(v) for v in cell.GetExtents(
                0, dbus_interface="org.a11y.atspi.Component"))
            session.x(["xdotool", "mousemove", "--sync", str(cx + cw // 2), str(cy + ch // 2),
                       "click", "--repeat", "2", "--delay", "80", "1"])
            form = app.window(FORM)
            self.assertEqual(app.field(FORM, "First Name").strip(), "P3")
            app.key(form, "Escape")
            app.window_gone(form)
            roster.greeting()

            # The menu key opens the popup at the highlighted row (the first again), not at the
            # pointer, which rests in a corner of the screen.
            session.x(["xdotool", "mousemove", "--sync", "5", "5"])
            app.key(roster.browse, "Home")
            first = app._find(app._node(*app._application())[0],
                              lambda role, label: label == "P1")
            fx, fy, fw, fh = (int(v) for v in first.GetExtents(
                0, dbus_interface="org.a11y.atspi.Component"))
            app.key(roster.browse, "Menu")
            popup = app.new_window(known=(roster.browse,))
            px, py, _, _ = app.geometry(popup)
            self.assertTrue(x <= px <= x + width, (px, x, width))
            self.assertTrue(fy <= py <= fy + 3 * fh, (py, fy, fh))
            app.screenshot("root", os.path.join(session.root, "menu_key.png"))
            session.x(["xdotool", "key", "Escape"])  # a menu takes no activation
            app.window_gone(popup)
            self.assertEqual(roster.close(), 0)

    def test_a_long_first_open_shows_its_progress_and_cancel_leaves_the_file(self):
        with Session("rostera_progress") as session:
            folder = club(session)
            earlier_file(folder, 2_000_000)
            path = os.path.join(folder, "people.db")
            before = digest(path)
            started = time.monotonic()
            app = session.run(ROSTERA, cwd=folder)
            progress = app.window(TITLE)
            shown = time.monotonic() - started
            print(f"progress window shown {shown:.2f} s after the start", flush=True)
            texts = [n.name for n in app.nodes(None) if "people.db" in n.name]
            self.assertTrue(any(path in t for t in texts), texts)
            # The bar moves.
            first = os.path.join(session.root, "progress_1.png")
            app.screenshot(progress, first)
            moved = session.wait_until(
                lambda: (app.screenshot(progress, os.path.join(session.root, "progress_2.png"))
                         or differ(session, first, os.path.join(session.root, "progress_2.png"))
                         > 0), "the bar to move")
            self.assertTrue(moved)
            self.assertNotIn(BROWSE, app.windows().values())
            # Closing it asks; No goes on.
            app.key(progress, "Escape")
            ask = app.new_window(known=(progress,))
            app.key(ask, "alt+n")
            app.window_gone(ask)
            self.assertIn(progress, app.windows())
            # Closed by the window manager it asks again; Yes stops, and the program ends with
            # the file as it was.
            app.close(progress)
            ask = app.new_window(known=(progress,))
            session.wait_until(lambda: [n for n in app.nodes(None) if "Stop now?" in n.name],
                               "the question whether to stop")
            app.screenshot("root", os.path.join(session.root, "progress_ask.png"))
            app.key(ask, "alt+y")
            app.wait_exit(timeout=120)
            self.assertEqual(digest(path), before, "the file is as it was")
            self.assertFalse(os.path.exists(path + "-wal"))

    def test_a_start_refused_for_its_folder_says_why_in_a_box(self):
        with Session("rostera_refused") as session:
            missing = os.path.join(session.root, "no such folder")
            app = session.run(ROSTERA, args=("--folder", missing))
            box = app.window(TITLE)
            session.wait_until(
                lambda: [n for n in app.nodes(None) if "does not exist" in n.name],
                "the reason in the box")
            app.screenshot(box, os.path.join(session.root, "refused.png"))
            app.key(box, "Return")
            self.assertEqual(app.wait_exit(), 1)
            self.assertIn("does not exist", app.log())


if __name__ == "__main__":
    unittest.main()
