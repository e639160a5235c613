"""Two Rostera windows on one list, on a file and on a database server: what one adds, changes
and deletes through its forms shows in the other's list by itself, with the highlight kept on
the person it is on, while the other window is never activated (it greets no gain of focus and
never becomes the active window). The time from the write reaching the store to the other list
showing it is printed for each step (the list looks four times a second); the test itself waits
only for the sign, as a loaded machine may take longer."""

import time
import unittest

import dbus  # Debian's python3-dbus, as the harness reads fields with it

from rostera_e2e import BROWSE, Roster, club, people as file_people
from rostera_server_e2e import Server, copies_on, people as server_people
from xsession import Session

STATE_SELECTED = 23  # the accessibility bus's state bit of a selected item


def listed(roster):
    """The rows the browse shows, as (id, first, last, gender), and the highlighted row's id;
    None while the list is being shown anew (its rows vanish from the bus under the walk)."""
    try:
        items = [n for n in roster.app.nodes(BROWSE) if n.role == "tree item"]
    except dbus.DBusException:
        return None
    rows = [tuple(i.name for i in items[k:k + 4]) for k in range(0, len(items) - 3, 4)]
    selected = [items[k].name for k in range(0, len(items) - 3, 4)
                if items[k].states[STATE_SELECTED // 32] & (1 << STATE_SELECTED % 32)]
    return rows, (selected[0] if selected else None)


class Follow:
    """The writing copy, the watching copy, and the store both share."""

    def __init__(self, test, writer, watcher, stored):
        self.test, self.writer, self.watcher, self.stored = test, writer, watcher, stored
        self.session = writer.app.session

    def untouched(self):
        """The watcher has shown nothing but its browse and is not the active window."""
        self.test.assertEqual(set(self.watcher.app.windows()), {self.watcher.browse})
        self.test.assertFalse(self.watcher.active(), "the watching window was activated")

    def shows(self, rows, highlighted, what):
        """Waits for the write in the store, then for the watcher's list to show it."""
        self.session.wait_until(lambda: self.stored() == rows, f"{what} in the store")
        start = time.monotonic()
        want = [tuple(str(v) for v in row) for row in rows]
        self.session.wait_until(lambda: listed(self.watcher) == (want, highlighted),
                                f"{what} in the other list (it shows {listed(self.watcher)})")
        print(f"{what}: shown in the other list {time.monotonic() - start:.2f} s after the store"
              " had it (reading the list over the accessibility bus included)", flush=True)
        self.untouched()

    def run(self):
        w = self.writer
        form = w.form(["Insert"], "Record Will Be Added")
        w.fill(form, "Ada", "Lovelace", "F")
        w.ok(form)
        self.shows([(1, "Ada", "Lovelace", "F")], "1", "an insert")
        form = w.form(["Insert"], "Record Will Be Added")
        w.fill(form, "Alan", "Turing", "M")
        w.ok(form)
        self.shows([(1, "Ada", "Lovelace", "F"), (2, "Alan", "Turing", "M")], "1",
                   "a second insert")
        # The writer's highlight is on its new person: the change and the delete are of Alan,
        # while the watcher's highlight stays on Ada.
        form = w.form(["Return"], "Record Will Be Changed")
        w.fill(form, first="Alonzo", last="Church")
        w.ok(form)
        self.shows([(1, "Ada", "Lovelace", "F"), (2, "Alonzo", "Church", "M")], "1", "a change")
        w.app.key(w.browse, "Delete")
        w.box("Are you sure you want to delete the highlighted record?", "alt+y")
        self.shows([(1, "Ada", "Lovelace", "F")], "1", "a delete")
        # The person the watcher highlights goes: the nearest row takes the highlight.
        w.app.key(w.browse, "Delete")
        w.box("Are you sure you want to delete the highlighted record?", "alt+y")
        self.shows([], None, "the delete of the highlighted person")


def people_rows(stored):
    return lambda: [tuple(int(v) if i == 0 else v for i, v in enumerate(row)) for row in stored()]


class RosteraFollows(unittest.TestCase):
    def test_on_a_file(self):
        with Session("rostera_follow") as session:
            folder = club(session)
            watcher = Roster(session, folder)
            writer = Roster(session, folder)
            Follow(self, writer, watcher, lambda: file_people(folder)).run()
            self.assertEqual(writer.close(), 0)
            self.assertEqual(watcher.close(), 0)

    def test_on_the_server(self):
        server = Server()
        try:
            with Session("rostera_follow_server") as session:
                watcher, writer = copies_on(server, session, ("watcher", "writer"))
                Follow(self, writer, watcher, people_rows(lambda: server_people(server))).run()
                self.assertEqual(writer.close(), 0)
                self.assertEqual(watcher.close(), 0)
        finally:
            server.close()


if __name__ == "__main__":
    unittest.main()
