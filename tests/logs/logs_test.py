"""Rostera started on a people file that is no database, under Qt's offscreen platform: the box
it shows is logged as a warning with its title and text, and the store's detail of the fault only
where the logging rules turn it on. Each run is a process in a folder of its own, with no logging
rules but the case's and no message pattern of the machine's."""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

ROSTERA = os.environ["LOGS_ROSTERA"]


class LogsTest(unittest.TestCase):
    def run_until(self, rules, wanted):
        """Starts Rostera under `rules`, reads its output until the line `wanted` (the positive
        sign that it has logged the fault), ends it as the session does; returns the lines read
        up to that one."""
        root = tempfile.mkdtemp(prefix="logs-")
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        folder = os.path.join(root, "work")
        os.mkdir(folder)
        with open(os.path.join(folder, "people.db"), "w") as f:
            f.write("a list of people kept as plain text, which no database can read\n")
        env = {"PATH": "/usr/bin:/bin", "HOME": root, "LANG": "C.UTF-8", "QT_QPA_PLATFORM": "offscreen"}
        for name in ("XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"):
            env[name] = os.path.join(root, name.lower())
            os.mkdir(env[name], 0o700)
        if rules is not None:
            env["QT_LOGGING_RULES"] = rules
        proc = subprocess.Popen([ROSTERA], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        lines = []
        try:
            wanted = wanted.replace("{folder}", folder)
            deadline = time.monotonic() + 120
            for line in proc.stdout:
                lines.append(line.rstrip("\n"))
                if lines[-1] == wanted or time.monotonic() > deadline:
                    break
            self.assertIn(wanted, lines)
            proc.send_signal(signal.SIGTERM)
            proc.communicate(timeout=60)
            self.assertEqual(proc.returncode, 0)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        return lines

    def test_the_rules_switch_the_store_detail_and_the_box_is_always_logged(self):
        shown = ("suite.classes: File Access Error: File {folder}/people.db could not be opened.  "
                 "Error: file is not a database (26).")
        detail = "suite.store: people.db: file is not a database (26)"
        # The rules; whether the store's detail comes before the box's warning.
        cases = [
            (None, False),
            ("suite.store.debug=true", True),
            ("suite.*.debug=true", True),
            ("suite.classes.debug=true", False),
        ]
        for rules, with_detail in cases:
            with self.subTest(rules=rules):
                lines = self.run_until(rules, shown)
                logged = [line for line in lines if line.startswith("suite.")]
                self.assertEqual(logged[:-1], [detail] if with_detail else [], lines)


if __name__ == "__main__":
    unittest.main()
