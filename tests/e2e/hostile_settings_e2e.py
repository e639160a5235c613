"""The three programs with a settings file that someone else put there: a FIFO, or a link to a
file outside the settings file's folder. Each program shows its window, says in its log why it
uses the defaults, ends normally, and leaves the FIFO and the link's target as they were."""

import os
import stat
import unittest

from calculator_steps import CALCULATOR, FRAME
from rostera_e2e import Roster
from xsession import Session, program

ROSTERA = program("E2E_ROSTERA")
CHRONAUT2 = program("E2E_CHRONAUT2")
CHRONAUT3 = program("E2E_CHRONAUT3")
VICTIM = "[Mine]\nKeep=1\n"


def run_rostera(session, folder):
    roster = Roster(session, folder)
    return roster.app, roster.close()


def run_chronaut2(session, folder):
    app = session.run(CHRONAUT2, cwd=folder)
    frame = app.window(FRAME)
    app.key(frame, "alt+f", "x")  # File > Exit
    return app, app.wait_exit()


def run_chronaut3(session, folder):
    app = session.run(CHRONAUT3, cwd=folder)
    app.close(app.window(CALCULATOR))
    return app, app.wait_exit()


class HostileSettings(unittest.TestCase):
    def test_each_program_shows_its_window_over_a_fifo_or_a_link_out_of_the_folder(self):
        with Session("hostile_settings") as session:
            victim = os.path.join(session.root, "victim.ini")
            for name, run, settings_at in (
                    ("rostera", run_rostera, lambda folder: os.path.join(folder, "Rostera.INI")),
                    ("chronaut2", run_chronaut2,
                     lambda _: os.path.join(session.config, "chronaut2", "chronaut2.ini")),
                    ("chronaut3", run_chronaut3,
                     lambda _: os.path.join(session.config, "chronaut3", "chronaut3.ini"))):
                for kind, logged in (("fifo", "is not a regular file"),
                                     ("link", "is a link to a file outside its folder")):
                    with self.subTest(program=name, fixture=kind):
                        folder = os.path.join(session.root, f"{name}_{kind}")
                        os.makedirs(folder)
                        ini = settings_at(folder)
                        os.makedirs(os.path.dirname(ini), exist_ok=True)
                        with open(victim, "w") as out:
                            out.write(VICTIM)
                        if kind == "fifo":
                            os.mkfifo(ini)
                        else:
                            os.symlink(victim, ini)
                        app, code = run(session, folder)
                        self.assertEqual(code, 0)
                        self.assertIn(logged, app.log())
                        with open(victim) as back:
                            self.assertEqual(back.read(), VICTIM)
                        if kind == "fifo":
                            self.assertTrue(stat.S_ISFIFO(os.lstat(ini).st_mode))
                        else:
                            self.assertTrue(os.path.islink(ini))
                        os.remove(ini)


if __name__ == "__main__":
    unittest.main()
