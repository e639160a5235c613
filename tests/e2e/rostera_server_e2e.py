"""Rostera end to end with its people on a database server: a private server started for the
test (pg_test_server: initdb in a temporary folder, a socket there only), two copies in
folders of their own whose Rostera.INI points at it. One inserts and changes a person, the other
shows it at its next action; a change of the same person by both gives the second saver the
"Record Was Not Updated" road. A backend that stops answering ends its wait within the bound
with the message, and a Close given meanwhile still ends the program."""

import os
import signal
import subprocess
import time
import unittest

from rostera_e2e import Roster, loaded
from xsession import Session, program

SERVER = program("E2E_PG_SERVER")


class Server:
    """The private server, and SQL run on it as any tool runs it."""

    def __init__(self):
        self.proc = subprocess.Popen([SERVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True)
        line = self.proc.stdout.readline().strip()
        if not line.startswith("ready "):
            raise AssertionError(f"the test server did not start: {line}")
        self.conn = line[len("ready "):]

    def rows(self, sql):
        self.proc.stdin.write(sql + "\n")
        self.proc.stdin.flush()
        out = []
        while True:
            line = self.proc.stdout.readline().rstrip("\n")
            if line == "done":
                return out
            if not line.startswith("row "):
                raise AssertionError(f"{sql}: {line}")
            out.append(tuple(line[4:].split("|")))

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=60)
        self.proc.stdout.close()


def people(server):
    return server.rows("SELECT id, first_name, last_name, gender FROM people ORDER BY id")


def copies_on(server, session, names):
    """A copy of Rostera for each name, in a folder of that name whose Rostera.INI points at
    the server."""
    copies = []
    for name in names:
        folder = os.path.join(session.root, name)
        os.makedirs(folder)
        with open(os.path.join(folder, "Rostera.INI"), "w") as ini:
            ini.write(f"[Files]\nPeople={server.conn}\n")
        copies.append(Roster(session, folder))
    return copies


class RosteraOnServer(unittest.TestCase):
    def test_two_copies_share_the_people_on_the_server(self):
        server = Server()
        try:
            with Session("rostera_server") as session:
                front, back = copies_on(server, session, ("front", "back"))
                # The server's driver is loaded with its client library, since the settings
                # name a server.
                libraries = loaded(front.app)
                self.assertIn("libsuite_store_pg.so", libraries)
                self.assertTrue([n for n in libraries if n.startswith("libpq.so")], libraries)
                for folder in ("front", "back"):
                    self.assertFalse(os.path.exists(os.path.join(session.root, folder,
                                                                 "people.db")))

                front.focus()
                form = front.form(["Insert"], "Record Will Be Added")
                front.fill(form, "Ada", "Lovelace", "F")
                front.ok(form, greeted=(front, back))
                self.assertEqual(people(server), [("1", "Ada", "Lovelace", "F")])
                form = front.form(["Return"], "Record Will Be Changed")
                front.fill(form, last="Byron")
                front.ok(form, greeted=(front, back))
                self.assertEqual(people(server), [("1", "Ada", "Byron", "F")])

                # The other copy's next action (back to the top of its list) shows the person as
                # changed.
                back.focus()
                form = back.form(["ctrl+Home", "Return"], "Record Will Be Changed")
                self.assertEqual(back.app.field("Record Will Be Changed", "Last Name").strip(),
                                 "Byron")
                # Meanwhile the first copy changes the same person and saves first.
                front.focus()
                theirs = front.form(["Return"], "Record Will Be Changed")
                front.fill(theirs, first="Augusta")
                front.ok(theirs, greeted=(front, back))
                self.assertEqual(people(server), [("1", "Augusta", "Byron", "F")])
                back.app.activate(form, wait=False)
                back.fill(form, gender="X")
                back.app.key(form, "Return")
                back.box("This record was changed by another station", over=(form,))
                # Nothing of the overtaken change was written.
                self.assertEqual(people(server), [("1", "Augusta", "Byron", "F")])
                self.assertEqual(back.app.field("Record Will Be Changed", "First Name").strip(),
                                 "Augusta")
                back.app.key(form, "Escape")
                self.assertEqual(front.close(), 0)
        finally:
            server.close()

    def test_a_stopped_backend_ends_its_wait_and_close_ends_the_program(self):
        server = Server()
        stopped = []
        try:
            with Session("rostera_server_stopped") as session:
                (desk,) = copies_on(server, session, ("desk",))
                desk.focus()
                form = desk.form(["Insert"], "Record Will Be Added")
                desk.fill(form, "Ada", "Lovelace", "F")
                desk.ok(form)
                self.assertEqual(people(server), [("1", "Ada", "Lovelace", "F")])

                # Rostera's backend (every one but the test's own) stops answering.
                stopped = [int(pid) for (pid,) in server.rows(
                    "SELECT pid FROM pg_stat_activity WHERE backend_type = 'client backend'"
                    " AND pid <> pg_backend_pid()")]
                self.assertEqual(len(stopped), 1, stopped)
                for pid in stopped:
                    os.kill(pid, signal.SIGSTOP)
                started = time.monotonic()
                desk.app.key(desk.browse, "Insert")
                desk.app.close(desk.browse)
                # The lock wait (2 s), the answer wait (10 s) and the cancel's (2 s).
                desk.box("did not answer within 12 seconds")
                self.assertLess(time.monotonic() - started, 14 + 6)
                self.assertEqual(desk.app.wait_exit(), 0)
                self.assertLess(time.monotonic() - started, 14 + 12)
        finally:
            for pid in stopped:
                os.kill(pid, signal.SIGCONT)
            server.close()


if __name__ == "__main__":
    unittest.main()
