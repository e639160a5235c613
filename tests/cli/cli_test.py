"""The programs' command lines, each case a process in a sandbox: an empty current folder, and
HOME and the XDG folders in folders of their own, with no DISPLAY, no WAYLAND_DISPLAY and no
QT_QPA_PLATFORM, so that a case which touched the window system would fail. Each checks the exit
status, the output and what the run left in the sandbox."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

PROGRAMS = {name: os.environ[f"CLI_{name.upper()}"] for name in ("chronaut2", "chronaut3", "rostera")}
VERSION = os.environ["CLI_VERSION"]
XDG = ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR")


class Sandbox:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="cli-")
        # Open to all, so that a case run as another user reaches its folders.
        os.chmod(self.root, 0o755)
        self.cwd = self.folder("cwd")
        self.home = self.folder("home")
        self.env = {"PATH": "/usr/bin:/bin", "HOME": self.home, "LANG": "C.UTF-8"}
        for name in XDG:
            self.env[name] = self.folder(name.lower())
        os.chmod(self.env["XDG_RUNTIME_DIR"], 0o700)

    def folder(self, name):
        path = os.path.join(self.root, name)
        os.makedirs(path, exist_ok=True)
        return path

    def files(self):
        """Every file and folder under the sandbox that it did not start with."""
        found = []
        for top, dirs, names in os.walk(self.root):
            for name in dirs + names:
                found.append(os.path.relpath(os.path.join(top, name), self.root))
        skeleton = {"cwd", "home"} | {name.lower() for name in XDG}
        return sorted(set(found) - skeleton - self.made)

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def as_other_user():
    """A command prefix that runs as an unprivileged user, for root, whom no folder mode stops."""
    if os.geteuid() != 0:
        return []
    return ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"]


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        self.box = Sandbox()
        self.box.made = set()
        self.addCleanup(self.box.close)

    def run_program(self, program, args, prefix=(), env=None, cwd=None):
        return subprocess.run([*prefix, PROGRAMS[program], *args], cwd=cwd or self.box.cwd,
                              env=env or self.box.env, capture_output=True, text=True, timeout=60)

    def test_ends_at_once_leaving_nothing(self):
        box = self.box
        missing = os.path.join(box.root, "missing")
        plain_file = os.path.join(box.root, "plain")
        with open(plain_file, "w"):
            pass
        unwritable = os.path.join(box.root, "unwritable")
        os.mkdir(unwritable, 0o555)
        box.made = {"plain", "unwritable"}
        # Named or entered, a folder that holds no people file and cannot get one is refused
        # alike, before any window.
        no_people_file = (r"\Arostera: people.db cannot be created: the folder '"
                          + re.escape(unwritable) + r"' cannot be written\n\Z")
        usage = r"Usage: {p} \[options\]"
        unknown = r"\A{p}: Unknown option 'no-such'\.\nTry '{p} --help' for more information\.\n\Z"
        # program or "*" for each; arguments; status; the pattern stdout or stderr must match;
        # the folder it starts in, if not the sandbox's current folder.
        cases = [
            ("*", ["--help"], 0, "out", usage + r".*--version"),
            ("*", ["-h"], 0, "out", usage),
            ("*", ["--version"], 0, "out", r"\A{p} " + re.escape(VERSION) + r"\n\Z"),
            ("*", ["-v"], 0, "out", r"\A{p} " + re.escape(VERSION) + r"\n\Z"),
            # Qt's own options are no mistake, whichever way they are written.
            ("*", ["-platform", "offscreen", "-style=fusion", "--version"], 0, "out", r"\A{p} "),
            ("*", ["--no-such"], 2, "err", unknown),
            ("*", ["-no-such"], 2, "err", unknown),
            # --help and --version are answered whatever else the line holds: an option of Qt's
            # platform plug-in is no mistake, one the plug-in does not take is, once Qt has
            # taken its own.
            ("*", ["-visual", "0x21", "--version"], 0, "out", r"\A{p} " + re.escape(VERSION)),
            ("*", ["-platform", "offscreen", "-no-such", "-style", "fusion"], 2, "err", unknown),
            ("*", ["-platform", "offscreen", "-visual", "0x21"], 2, "err",
             r"\A{p}: Unknown option 'visual'\."),
            ("*", ["stray"], 2, "err", r"\A{p}: Unexpected argument 'stray'\."),
            # A mistake on the line does not keep the help from the one who asks for it.
            ("*", ["--no-such", "--help"], 0, "out", usage),
            ("chronaut2", ["--folder", box.cwd], 2, "err", r"Unknown option 'folder'"),
            ("rostera", ["--help"], 0, "out", r"--folder <folder>.*--data-folder"),
            ("rostera", ["--folder"], 2, "err", r"Missing value after '--folder'"),
            ("rostera", ["--folder", ""], 2, "err", r"--folder names no folder"),
            ("rostera", ["--folder", box.cwd, "--data-folder"], 2, "err", r"give one"),
            ("rostera", ["--folder", missing], 1, "err",
             r"\Arostera: the folder '" + re.escape(missing) + r"' does not exist\n\Z"),
            ("rostera", ["--folder", plain_file], 1, "err", r"is not a folder"),
            ("rostera", ["--folder", unwritable], 1, "err", no_people_file),
            ("rostera", [], 1, "err", no_people_file, unwritable),
        ]
        for program, args, status, stream, pattern, *cwd in cases:
            for name in PROGRAMS if program == "*" else [program]:
                with self.subTest(program=name, args=args, cwd=cwd):
                    prefix = as_other_user() if unwritable in args + cwd else []
                    done = self.run_program(name, args, prefix, cwd=cwd[0] if cwd else None)
                    text, other = (done.stdout, done.stderr) if stream == "out" else (done.stderr, done.stdout)
                    self.assertEqual(done.returncode, status, done.stderr)
                    self.assertRegex(text, re.compile(pattern.replace("{p}", name), re.S))
                    self.assertEqual(other, "")
                    self.assertEqual(box.files(), [])

    def test_a_refused_start_with_a_display_named_but_not_to_be_had_ends_at_once(self):
        # Its box falls back to no window at all, quietly: no abort, no wait, the one line.
        missing = os.path.join(self.box.root, "missing")
        for variable in ("DISPLAY", "WAYLAND_DISPLAY"):
            with self.subTest(variable=variable):
                env = dict(self.box.env, **{variable: "no-such-display-here:9"})
                done = self.run_program("rostera", ["--folder", missing], env=env)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertEqual(done.stderr,
                                 f"rostera: the folder '{missing}' does not exist\n")
                self.assertEqual(self.box.files(), [])

    def test_a_program_names_itself_whatever_it_is_started_as(self):
        for name, path in PROGRAMS.items():
            for args, stream, pattern in [(["--version"], "stdout", r"\A{p} "),
                                          (["--help"], "stdout", r"\AUsage: {p} \[options\]"),
                                          (["--no-such"], "stderr", r"\A{p}: .*Try '{p} --help'")]:
                with self.subTest(program=name, args=args):
                    done = subprocess.run(["renamed-copy", *args], executable=path, cwd=self.box.cwd,
                                          env=self.box.env, capture_output=True, text=True,
                                          timeout=60)
                    self.assertRegex(getattr(done, stream),
                                     re.compile(pattern.replace("{p}", name), re.S))
                    self.assertNotIn("renamed-copy", done.stdout + done.stderr)

    def test_the_programs_own_texts_follow_the_language(self):
        german = dict(self.box.env, LANG="de_DE.UTF-8")
        for args, stream, pattern in (
                (["--help"], "out", r"Zeigt die Versionsinformationen an\..*"
                                    r"Legt die Personendatei und die Einstellungsdatei in\s+<folder> ab"),
                (["stray"], "err", r"\Arostera: Unerwartetes Argument „stray“\.\n"
                                   r"Weitere Informationen mit „rostera --help“\.\n\Z"),
                # Qt's own words of the help and its errors, from Qt's catalogue.
                (["--help"], "out", r"\AAufruf: rostera \[Optionen\].*\nOptionen:\n"),
                (["--no-such"], "err", r"\Arostera: Unbekannte Option 'no-such'\.\n"),
                (["--folder", "/nowhere/at/all"], "err",
                 r"\Arostera: der Ordner „/nowhere/at/all“ existiert nicht\n\Z")):
            with self.subTest(args=args):
                done = self.run_program("rostera", args, env=german)
                self.assertRegex(done.stdout if stream == "out" else done.stderr,
                                 re.compile(pattern, re.S))
                self.assertEqual(self.box.files(), [])

    def start_rostera(self, args, folder, env=None):
        """Starts Rostera, waits for its people file to appear in `folder`, and ends it as the
        session does; returns what it left in the sandbox."""
        proc = subprocess.Popen([PROGRAMS["rostera"], *args], cwd=self.box.cwd, env=env or self.box.env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        try:
            people = os.path.join(folder, "people.db")
            deadline = time.monotonic() + 60
            while not os.path.exists(people):
                if proc.poll() is not None:
                    self.fail(f"rostera ended with {proc.returncode}: {proc.stdout.read()}")
                if time.monotonic() > deadline:
                    self.fail(f"rostera made no {people}")
                time.sleep(0.05)
            proc.send_signal(signal.SIGTERM)
            output = proc.communicate(timeout=60)[0]
            self.assertEqual(proc.returncode, 0, output)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        self.assertEqual(os.listdir(self.box.cwd), [], "the current folder is left as it was")
        return sorted(os.listdir(folder))

    def test_rostera_keeps_its_files_in_the_folder_named(self):
        good = self.box.folder("good")
        # -platform reaches the application object: there is no other way to a display here.
        self.assertIn("people.db", self.start_rostera(["-platform", "offscreen", "--folder", good], good))

    def test_rostera_from_the_menu_keeps_its_files_in_the_data_folder(self):
        env = dict(self.box.env, QT_QPA_PLATFORM="offscreen")
        data = os.path.join(self.box.env["XDG_DATA_HOME"], "rostera")
        self.assertIn("people.db", self.start_rostera(["--data-folder"], data, env))
        del env["XDG_DATA_HOME"]
        default = os.path.join(self.box.home, ".local", "share", "rostera")
        self.assertIn("people.db", self.start_rostera(["--data-folder"], default, env))
        self.assertEqual(os.stat(default).st_mode & 0o777, 0o700)


if __name__ == "__main__":
    unittest.main()
