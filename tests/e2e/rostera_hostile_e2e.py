"""Rostera started in a folder where someone else put a people file meant to do harm: SQL behind
a stored index statement, triggers of each kind, a view with INSTEAD OF triggers, an endless
trigger, a FIFO or a link out of the folder as the people file, a journal of another database.
Each case shows its message, the browse still opens and answers, Close ends the program, and
nothing outside the fixture's folder changes (the user's own people file and papers, which the
fixtures aim at, sit in a folder beside it)."""

import hashlib
import os
import shutil
import sqlite3
import subprocess
import unittest

from rostera_e2e import BROWSE, ROSTERA, Roster, people
from xsession import Session, program

MAKER = program("E2E_PEOPLE_MAKER")
TRIGGERS = "the file holds triggers, which would act on every save"


def make_people(folder, count=46):
    subprocess.run([MAKER, os.path.join(folder, "people.db"), str(count)], check=True, timeout=120)


def tool(path, sql):
    """SQL run on the file as another tool runs it."""
    db = sqlite3.connect(path, isolation_level=None)
    try:
        db.executescript(sql)
    finally:
        db.close()


def with_sql(sql):
    def make(folder, outside):
        make_people(folder)
        tool(os.path.join(folder, "people.db"), sql.format(outside=outside))
    return make


def index_with_more_sql(folder, outside):
    """The last-name index's stored statement carries more SQL aimed at the folder beside, and
    the index's first page is damaged so that no REINDEX gets past it."""
    make_people(folder, 3000)
    path = os.path.join(folder, "people.db")
    db = sqlite3.connect(path, isolation_level=None)
    try:
        index = db.execute("SELECT name FROM sqlite_schema WHERE type = 'index' AND "
                           "tbl_name = 'people' AND sql LIKE '%last_name%'").fetchone()[0]
        more = (f"CREATE INDEX {index} ON people (last_name_key, id); "
                f"VACUUM INTO '{outside}/copy.db'; ATTACH '{outside}/people.db' AS mine; "
                "DELETE FROM mine.people")
        db.execute("PRAGMA writable_schema=ON")
        db.execute("UPDATE sqlite_schema SET sql = ? WHERE name = ?", (more, index))
        page_size = db.execute("PRAGMA page_size").fetchone()[0]
        page = db.execute("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'leaf' "
                          "LIMIT 1", (index,)).fetchone()[0]
    finally:
        db.close()
    with open(path, "r+b") as f:
        f.seek((page - 1) * page_size)
        f.write(b"\xff" * 40)


def fifo(folder, _outside):
    os.mkfifo(os.path.join(folder, "people.db"))


def link_out(folder, outside):
    os.symlink(os.path.join(outside, "people.db"), os.path.join(folder, "people.db"))


def foreign_journal(folder, _outside):
    """A people file of 46 and, beside it, the rollback journal of a database of 396."""
    make_people(folder)
    other = os.path.join(folder, "other.db")
    db = sqlite3.connect(other, isolation_level=None)
    db.executescript("PRAGMA journal_mode=DELETE; CREATE TABLE people (id INTEGER PRIMARY KEY, "
                     "first_name TEXT, last_name TEXT, gender TEXT, last_name_key BLOB); "
                     "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE "
                     "i < 396) INSERT INTO people SELECT i, 'Other', 'Other', 'X', NULL FROM c;")
    db.execute("PRAGMA cache_size=1")
    db.execute("BEGIN")
    db.execute("DELETE FROM people")
    shutil.copyfile(other + "-journal", os.path.join(folder, "people.db-journal"))
    db.execute("ROLLBACK")
    db.close()
    os.remove(other)


# (what, fixture, title of the box at the start, its text; None: the file opens, no box)
CASES = [
    ("a stored index statement with more SQL behind it", index_with_more_sql,
     "Invalid Key", "key file is invalid. Key must be rebuilt."),
    ("an AFTER INSERT trigger", with_sql(
        "CREATE TRIGGER t AFTER INSERT ON people BEGIN DELETE FROM people WHERE id <> NEW.id; "
        "END;"), "File Access Error", TRIGGERS),
    ("an AFTER UPDATE trigger", with_sql(
        "CREATE TABLE loot (name TEXT); CREATE TRIGGER t AFTER UPDATE ON people BEGIN "
        "UPDATE people SET last_name = 'Mallory' WHERE id = 1; INSERT INTO loot VALUES "
        "(NEW.first_name); END;"), "File Access Error", TRIGGERS),
    ("BEFORE INSERT, UPDATE and DELETE triggers", with_sql(
        "CREATE TRIGGER a BEFORE INSERT ON people BEGIN DELETE FROM people; END; "
        "CREATE TRIGGER b BEFORE UPDATE ON people BEGIN DELETE FROM people; END; "
        "CREATE TRIGGER c BEFORE DELETE ON people BEGIN DELETE FROM people; END;"),
     "File Access Error", TRIGGERS),
    ("a view with INSTEAD OF triggers", with_sql(
        "CREATE VIEW everyone AS SELECT * FROM people; CREATE TRIGGER t INSTEAD OF INSERT ON "
        "everyone BEGIN DELETE FROM people; END;"), "File Access Error", TRIGGERS),
    ("an endless trigger", with_sql(
        "CREATE TRIGGER t AFTER INSERT ON people BEGIN SELECT count(*) FROM (WITH RECURSIVE "
        "c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c); END;"),
     "File Access Error", TRIGGERS),
    ("a FIFO as the people file", fifo, "File Access Error", "the file is not a regular file"),
    ("the people file a link out of its folder", link_out, "File Access Error",
     "the file is a link to a file outside its folder"),
    ("a journal of another database", foreign_journal, "File Access Error",
     "a rollback journal lies beside the file, which keeps none of its own"),
]


def tree(folder):
    """Every entry under a folder with its bytes' digest (a link as where it leads)."""
    out = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            rel = os.path.relpath(path, folder)
            if os.path.islink(path):
                out[rel] = "-> " + os.readlink(path)
            elif os.path.isfile(path):
                with open(path, "rb") as f:
                    out[rel] = hashlib.sha256(f.read()).hexdigest()
            else:
                out[rel] = "dir" if os.path.isdir(path) else "other"
    return out


class RosteraHostileFiles(unittest.TestCase):
    def test_hostile_people_files_show_their_message_and_change_nothing_outside(self):
        with Session("rostera_hostile") as session:
            outside = os.path.join(session.root, "mine")
            os.makedirs(outside)
            make_people(outside, 5)  # the user's own people, which the fixtures aim at
            with open(os.path.join(outside, "notes.txt"), "w") as notes:
                notes.write("mine\n")
            mine = people(outside)
            for n, (what, make, title, text) in enumerate(CASES):
                with self.subTest(what):
                    folder = os.path.join(session.root, f"club{n}")
                    os.makedirs(folder)
                    make(folder, outside)
                    outside_before = tree(outside)
                    folder_before = tree(folder)
                    if title == "Invalid Key":
                        # Met by the insert's write to the damaged key, as a person meets it.
                        roster = Roster(session, folder)
                        app = roster.app
                        roster.focus_back()
                        app.key(roster.browse, "Insert")
                    else:
                        app = session.run(ROSTERA, cwd=folder)
                    box = app.window(title)
                    shown = session.wait_until(
                        lambda: [m.name for m in app.nodes(title) if text in m.name],
                        f"the box saying {text!r}")
                    self.assertTrue(shown)
                    app.key(box, "Return")
                    app.window_gone(box)
                    if title == "Invalid Key":
                        # Repaired, the insert goes on.
                        form = app.window("Record Will Be Added")
                        roster.fill(form, "Ada", "Byron", "F")
                        roster.ok(form)
                    else:
                        # The browse opens and answers: its greeting.
                        roster = Roster.__new__(Roster)
                        roster.app = app
                        roster.browse = app.window(BROWSE)
                        roster.greets = "Event:GainFocus"
                        roster.greeting()
                    # Close ends the program.
                    self.assertEqual(roster.close(), 0, app.log())
                    self.assertEqual(tree(outside), outside_before,
                                     "changed outside the fixture's folder")
                    self.assertEqual(people(outside), mine)
                    if title == "Invalid Key":
                        # Repaired from the program's own definition; the file still whole.
                        db = sqlite3.connect(f"file:{folder}/people.db?mode=ro", uri=True)
                        try:
                            self.assertEqual(db.execute("PRAGMA integrity_check").fetchone(),
                                             ("ok",))
                            self.assertEqual(db.execute(
                                "SELECT count(*) FROM sqlite_schema WHERE sql LIKE '%;%'"
                            ).fetchone(), (0,))
                            self.assertEqual(db.execute(
                                "SELECT count(*) FROM people WHERE last_name = 'Byron'"
                            ).fetchone(), (1,))
                            self.assertEqual(db.execute("SELECT count(*) FROM people"
                                                        ).fetchone(), (3001,))
                        finally:
                            db.close()
                    else:
                        # Refused before anything was written or applied; only the
                        # window placement is kept.
                        after = tree(folder)
                        after.pop("Rostera.INI", None)
                        self.assertEqual(after, folder_before, "the refused file changed")


if __name__ == "__main__":
    unittest.main()
