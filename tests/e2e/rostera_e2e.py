"""Rostera end to end under a real X server: started in an empty folder it creates the people
file and Rostera.INI there; a person is inserted, changed, viewed and deleted through the real
windows; two copies in one folder both insert without a clash.

The pattern for further scenarios: the browse greets every gain of the focus with a message box
("Event:GainFocus"), so each step that gives the browse the focus back (its start, a form
closing, activating it from another window) is followed by `greeting()`; what the program did
is read from the people file with sqlite3 and from the fields over the accessibility bus."""

import os
import re
import sqlite3
import unittest

from xsession import Session, program, settings

ROSTERA = program("E2E_ROSTERA")
BROWSE = "Browse the people file"
# What the program leaves untitled (the greeting's box) is titled with its name, in any language.
TITLE = "Rostera"
GERMAN = {"LANG": "de_DE.UTF-8", "LANGUAGE": "de"}
BOOKKEEPING = "__Dont_Touch_Me__"


ATSPI_READ_ONLY = 43  # the accessibility bus's state bit for a read-only control


def read_only(node):
    return bool(node.states[ATSPI_READ_ONLY // 32] & (1 << ATSPI_READ_ONLY % 32))


def transient_for(session, wid):
    """The window that the window manager keeps `wid` above, as a number; None if none."""
    out = session.x(["xprop", "-id", wid, "WM_TRANSIENT_FOR"], check=False)
    found = re.search(r"window id # (0x[0-9a-fA-F]+)", out)
    return int(found.group(1), 16) if found else None


def club(session):
    """A new empty folder of the session for the people file, as a club keeps its own."""
    folder = os.path.join(session.root, "club")
    os.makedirs(folder)
    return folder


def loaded(app):
    """The file names of the libraries mapped into the program."""
    with open(f"/proc/{app.pid}/maps") as maps:
        return {os.path.basename(line.split()[-1]) for line in maps if "/" in line}


def people(folder):
    """The people file as (id, first name, last name, gender) rows, read as any tool reads it."""
    db = sqlite3.connect(f"file:{os.path.join(folder, 'people.db')}?mode=ro", uri=True)
    try:
        return db.execute("SELECT id, first_name, last_name, gender FROM people ORDER BY id"
                          ).fetchall()
    finally:
        db.close()  # an open reader would keep the journal files in the folder


class Roster:
    """One running copy of Rostera and the windows it has shown."""

    def __init__(self, session, cwd, env=None, browse=BROWSE, greets="Event:GainFocus"):
        self.app = session.run(ROSTERA, cwd=cwd, env=env)
        self.browse = self.app.window(browse)
        self.greets = greets
        self.greeting()

    def box(self, text, key="Return", over=(), title=None):
        """Waits for the message box showing `text` (over the browse, or over the windows
        `over` too), titled `title` if given, answers it with `key`."""
        box = self.app.new_window(known=(self.browse, *over))
        if title is not None:
            shown = self.app.windows().get(box)
            assert shown == title, f"the box is titled {shown!r}, not {title!r}"
        # The box's text is a label of its own on the accessibility bus.
        texts = self.app.session.wait_until(
            lambda: [n.name for n in self.app.nodes(None) if text in n.name],
            f"a box saying {text!r}")
        assert texts, text
        self.app.key(box, key)
        self.app.window_gone(box)

    def greeting(self):
        self.box(self.greets, title=TITLE)

    def active(self):
        return self.app.session.x(["xdotool", "getactivewindow"],
                                  check=False).strip() == str(int(self.browse))

    def focus(self):
        """Gives the browse the focus, as a click on it would, and answers its greeting."""
        if not self.active():
            self.app.activate(self.browse, wait=False)
            self.greeting()

    def focus_back(self):
        """Waits until the window manager has handed the focus back to the browse, without
        asking for it."""
        self.app.session.wait_until(self.active, "the focus back on the browse")

    def form(self, keys, caption):
        """Presses `keys` in the browse and waits for the form with this caption."""
        self.app.key(self.browse, *keys)
        return self.app.window(caption)

    def fill(self, form, first=None, last=None, gender=None):
        for access, text in (("alt+f", first), ("alt+l", last), ("alt+g", gender)):
            if text is not None:
                self.app.key(form, access, "ctrl+a")
                self.app.type(form, text)

    def ok(self, form, greeted=None):
        """Presses OK; the window that the focus falls back to greets (this browse, unless the
        window manager hands the focus to another copy's: give those in `greeted`)."""
        self.app.key(form, "Return")  # OK is the form's default button
        self.app.window_gone(form)
        copies = greeted or (self,)
        greeter = self.app.session.wait_until(
            lambda: next((c for c in copies if set(c.app.windows()) - {c.browse}), None),
            "a browse to greet its focus")
        greeter.greeting()

    def close(self):
        self.focus()
        self.app.close(self.browse)
        return self.app.wait_exit()


class Rostera(unittest.TestCase):
    def test_insert_change_view_delete_in_an_empty_folder(self):
        with Session("rostera") as session:
            folder = club(session)
            roster = Roster(session, folder)
            app = roster.app
            self.assertTrue(os.path.exists(os.path.join(folder, "people.db")))
            self.assertEqual(people(folder), [])
            # No server named, so neither the server's driver nor its client library is loaded.
            libraries = loaded(app)
            self.assertFalse({n for n in libraries if "suite_store_pg" in n or "libpq." in n},
                             libraries)
            # The list is named for assistive tools.
            self.assertIn("Browsing the people file",
                          [n.name for n in app.nodes(BROWSE) if n.role == "tree"])

            # Closing the greeting hands the focus back to the browse: no greeting again. The
            # browse takes its events in order, so a greeting for that return would come before
            # the form of the Insert pressed after it.
            roster.focus_back()
            form = roster.form(["Insert"], "Record Will Be Added")
            self.assertEqual(set(app.windows()), {roster.browse, form})
            # The form belongs to the browse, its entries can be typed into.
            self.assertEqual(transient_for(session, form), int(roster.browse))
            self.assertFalse([f for f in app.fields("Record Will Be Added") if read_only(f)])
            # The identifier is taken before the user types: a blank record holds it.
            self.assertEqual([tuple(str(v).strip() for v in row) for row in people(folder)],
                             [("1", "", "", "")])
            roster.fill(form, "Ada", "Lovelace", "F")
            roster.ok(form)
            self.assertEqual(people(folder), [(1, "Ada", "Lovelace", "F")])

            form = roster.form(["Return"], "Record Will Be Changed")  # Change: default button
            self.assertEqual(app.field("Record Will Be Changed", "Last Name").strip(), "Lovelace")
            roster.fill(form, last="Byron")
            roster.ok(form)
            self.assertEqual(people(folder), [(1, "Ada", "Byron", "F")])

            form = roster.form(["shift+Return"], "View Record")
            self.assertEqual(app.field("View Record", "Last Name").strip(), "Byron")
            # View mode: the entries are read-only, the identifier reads as its value.
            entries = app.fields("View Record")
            self.assertEqual([f.name for f in entries if read_only(f)],
                             ["First Name", "Last Name", "Gender"])
            self.assertIn(("Id", "1"), [(n.name, n.text.strip())
                                        for n in app.nodes("View Record") if n.role == "label"])
            app.close(form)
            app.window_gone(form)
            roster.greeting()
            self.assertEqual(people(folder), [(1, "Ada", "Byron", "F")])

            # Delete shows no form, only the question; No keeps the person, Yes deletes.
            question = "Are you sure you want to delete the highlighted record?"
            app.key(roster.browse, "Delete")
            # A box belongs to the window that asks.
            box = app.new_window(known=(roster.browse,))
            self.assertEqual(transient_for(session, box), int(roster.browse))
            roster.box(question, "alt+n")
            self.assertEqual(people(folder), [(1, "Ada", "Byron", "F")])
            app.key(roster.browse, "Delete")
            roster.box(question, "alt+y")
            # The box is gone before the delete is on the disk.
            session.wait_until(lambda: people(folder) == [], "the person deleted in the file")

            self.assertEqual(roster.close(), 0)
            kept = settings(os.path.join(folder, "Rostera.INI"))
            self.assertEqual(sorted(kept), sorted(["Main", "Updatepeople", BOOKKEEPING]))
            self.assertEqual(kept[BOOKKEEPING], {"Sectors": "0"})
            self.assertEqual(kept["Main"]["Maximize"], "No")
            # Nothing else is left in the folder (the journal goes with the last connection).
            self.assertEqual(sorted(os.listdir(folder)), ["Rostera.INI", "people.db"])

    def test_in_german_the_untitled_box_still_shows_the_programs_name(self):
        with Session("rostera_german") as session:
            roster = Roster(session, club(session), env=GERMAN,
                            browse="Personendatei durchblättern",
                            greets="Ereignis: Fokus erhalten")
            self.assertEqual(roster.close(), 0)

    def test_typing_not_left_counts_at_a_close_and_at_ok(self):
        with Session("rostera_typed") as session:
            folder = club(session)
            roster = Roster(session, folder)
            app = roster.app
            form = roster.form(["Insert"], "Record Will Be Added")
            # Typed into the last field and closed by the window manager at once: the field is
            # never left, and the question still comes.
            app.key(form, "alt+g")
            app.type(form, "F")
            app.close(form)
            roster.box("Are you sure you want to cancel?", "alt+n", over=(form,))
            self.assertIn(form, app.windows())

            roster.fill(form, "Ada", "Lovelace")
            app.key(form, "alt+g", "ctrl+a")
            app.type(form, "M")
            # OK pressed straight after typing, as an assistive tool presses it.
            app.press("Record Will Be Added", "OK")
            app.window_gone(form)
            roster.greeting()
            self.assertEqual(people(folder), [(1, "Ada", "Lovelace", "M")])
            self.assertEqual(roster.close(), 0)

    def test_an_earlier_file_lists_alphabetically_and_accented_letters_find_names(self):
        with Session("rostera_alphabet") as session:
            folder = club(session)
            # A file as an earlier Rostera wrote it: its last-name key the upper case as text.
            db = sqlite3.connect(os.path.join(folder, "people.db"))
            db.executescript(
                "PRAGMA journal_mode=WAL;"
                "CREATE TABLE people (id INTEGER PRIMARY KEY, first_name TEXT, last_name TEXT,"
                " gender TEXT, last_name_key TEXT);"
                "CREATE INDEX people_by_last_name_key ON people (last_name_key, id);")
            for row in ((1, "Zimmer"), (2, "Öberg"), (3, "Oberg"), (4, "Álvarez"),
                        (5, "Łukasz")):
                db.execute("INSERT INTO people VALUES (?, 'P', ?, 'X', ?)",
                           (row[0], row[1], row[1].upper()))
            db.commit()
            db.close()
            roster = Roster(session, folder)
            app = roster.app
            app.key(roster.browse, "alt+2")  # by last name
            # A typed ö goes first to the name that begins with ö itself, and ł to Łukasz.
            for typed, name in (("odiaeresis", "Öberg"), ("lstroke", "Łukasz")):
                app.key(roster.browse, typed)
                form = roster.form(["Return"], "Record Will Be Changed")
                self.assertEqual(app.field("Record Will Be Changed", "Last Name").strip(), name)
                app.key(form, "alt+c")
                app.window_gone(form)
                roster.greeting()
            self.assertEqual(roster.close(), 0)
            # The keys were made again, once, under the collation the file now records.
            db = sqlite3.connect(f"file:{os.path.join(folder, 'people.db')}?mode=ro", uri=True)
            try:
                self.assertEqual(db.execute("SELECT collation FROM people_collation").fetchall(),
                                 [("root",)])
                self.assertEqual(db.execute("SELECT last_name FROM people"
                                            " ORDER BY last_name_key, id").fetchall(),
                                 [("Álvarez",), ("Łukasz",), ("Oberg",), ("Öberg",),
                                  ("Zimmer",)])
            finally:
                db.close()

    def test_two_copies_in_one_folder_both_insert(self):
        with Session("rostera_two") as session:
            folder = club(session)
            first = Roster(session, folder)
            second = Roster(session, folder)
            # The second browse opens a title bar aside, not exactly over the first.
            x1, y1, _, _ = first.app.geometry(first.browse)
            x2, y2, _, _ = second.app.geometry(second.browse)
            self.assertTrue(10 <= x2 - x1 <= 40 and 10 <= y2 - y1 <= 40, ((x1, y1), (x2, y2)))
            # Both forms open at once: each copy has reserved its own identifier.
            first.focus()
            first_form = first.form(["Insert"], "Record Will Be Added")
            second.focus()
            second_form = second.form(["Insert"], "Record Will Be Added")
            self.assertEqual([row[0] for row in people(folder)], [1, 2])
            second.fill(second_form, "Alan", "Turing", "M")
            second.ok(second_form)
            first.fill(first_form, "Ada", "Lovelace", "F")
            first.ok(first_form, greeted=(first, second))
            self.assertEqual(people(folder), [(1, "Ada", "Lovelace", "F"),
                                              (2, "Alan", "Turing", "M")])
            self.assertEqual(first.close(), 0)
            self.assertEqual(second.close(), 0)


if __name__ == "__main__":
    unittest.main()
