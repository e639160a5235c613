"""Rostera in a folder its user may not write, entered first or named with --folder: the people
file there opens read-only after the box that says so, the same both ways, and nothing in the
folder changes; a folder whose settings put the people on a server needs no people file."""

import os
import shutil
import signal
import subprocess
import tempfile
import unittest

from rostera_e2e import BROWSE, ROSTERA
from xsession import Session, program

MAKER = program("E2E_PEOPLE_MAKER")


def as_other_user():
    """The program and its first arguments for a run as an unprivileged user: root passes every
    folder mode."""
    if os.geteuid() != 0:
        return ROSTERA, []
    return shutil.which("setpriv"), ["--reuid=nobody", "--regid=nogroup", "--clear-groups", "--",
                                     ROSTERA]


def opened_read_only(pid, path):
    """Whether the process holds `path` open, and only for reading."""
    fds = f"/proc/{pid}/fd"
    try:
        for fd in os.listdir(fds):
            if os.readlink(os.path.join(fds, fd)) != path:
                continue
            with open(f"/proc/{pid}/fdinfo/{fd}") as info:
                flags = next(int(line.split()[1], 8) for line in info if line.startswith("flags:"))
            return flags & os.O_ACCMODE == os.O_RDONLY
    except (FileNotFoundError, ProcessLookupError):
        pass
    return False


def snapshot(folder):
    return {name: open(os.path.join(folder, name), "rb").read() for name in os.listdir(folder)}


class RosteraReadOnlyFolder(unittest.TestCase):
    def setUp(self):
        # Outside the session's private root, so that the other user reaches it.
        self.top = tempfile.mkdtemp(prefix="e2e_readonly_")
        os.chmod(self.top, 0o755)
        self.addCleanup(shutil.rmtree, self.top, ignore_errors=True)

    def folder(self, name, files):
        folder = os.path.join(self.top, name)
        os.mkdir(folder)
        for made in files:
            made(folder)
        for entry in os.listdir(folder):
            os.chmod(os.path.join(folder, entry), 0o444)
        os.chmod(folder, 0o555)
        self.addCleanup(os.chmod, folder, 0o755)
        return folder

    def roads(self, folder):
        """Started in the folder, and started elsewhere naming it."""
        return (("entered", folder, []), ("named", self.top, ["--folder", folder]))

    def start(self, session, cwd, args):
        command, first = as_other_user()
        env = None
        if first:
            # The other user's own runtime folder, in the test's: the session's is root's alone,
            # and without one Qt makes one in /tmp that outlives the test.
            runtime = os.path.join(self.top, "runtime")
            if not os.path.isdir(runtime):
                os.mkdir(runtime, 0o700)
                shutil.chown(runtime, "nobody", "nogroup")
            env = {"XDG_RUNTIME_DIR": runtime}
        return session.run(command, cwd=cwd, env=env, name="rostera", args=[*first, *args])

    def end(self, app):
        os.kill(app.pid, signal.SIGTERM)
        self.assertEqual(app.wait_exit(), 0, app.log())

    def test_a_people_file_opens_read_only_either_way(self):
        def people(folder):
            subprocess.run([MAKER, os.path.join(folder, "people.db"), "3"], check=True, timeout=60)
        folder = self.folder("club", [people])
        people_db = os.path.join(folder, "people.db")
        before = snapshot(folder)
        with Session("rostera_readonly", accessibility=False) as session:
            for road, cwd, args in self.roads(folder):
                with self.subTest(road=road):
                    app = self.start(session, cwd, args)
                    box = app.window("Access Denied")
                    app.key(box, "Return")
                    app.window(BROWSE)
                    session.wait_until(lambda: opened_read_only(app.pid, people_db),
                                       "the people file opened read-only")
                    self.end(app)
                    self.assertEqual(snapshot(folder), before)

    def test_settings_naming_a_server_need_no_people_file(self):
        def settings(folder):
            with open(os.path.join(folder, "Rostera.INI"), "w") as ini:
                # A socket folder that does not exist: the server is unreachable at once.
                ini.write(f"[Files]\nPeople=host={self.top}/no-server dbname=club\n")
        folder = self.folder("office", [settings])
        before = snapshot(folder)
        with Session("rostera_readonly_server", accessibility=False) as session:
            for road, cwd, args in self.roads(folder):
                with self.subTest(road=road):
                    app = self.start(session, cwd, args)
                    app.key(app.window("File Access Error"), "Return")
                    app.window(BROWSE)
                    self.end(app)
                    self.assertEqual(snapshot(folder), before)


if __name__ == "__main__":
    unittest.main()
