"""Starts each installed program once from its menu entry, as a person does from the desktop's
menu, in the end-to-end tests' desktop session (Xvfb, openbox, a session bus): waits for its
window, answers any message box it shows, closes the window with Alt+F4 and expects the program
to end well, leaving its settings and people files where the README says they live.

    /usr/bin/python3 packaging/run_installed.py SCREENSHOT_DIR ENTRY.desktop ...
"""

import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from xsession import E2EError, Session  # noqa: E402

# Files each program leaves behind once its window has closed: "config" is the session's
# XDG_CONFIG_HOME, "data" its XDG_DATA_HOME (the default, under HOME). The folder a program is
# started from is the home folder of a menu's start: it is left as it was.
LEAVES = {
    "chronaut2": [("config", "chronaut2/chronaut2.ini")],
    "chronaut3": [("config", "chronaut3/chronaut3.ini")],
    "rostera": [("data", "rostera/people.db"), ("data", "rostera/Rostera.INI")],
}


def entry_values(path):
    """The keys of a desktop entry's [Desktop Entry] group."""
    values, group = {}, None
    with open(path, encoding="utf-8") as text:
        for line in text:
            line = line.rstrip("\n")
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                values.setdefault(key.strip(), value.strip())
    return values


def run_entry(session, desktop, screens):
    entry_id = os.path.basename(desktop)[: -len(".desktop")]
    entry = entry_values(desktop)
    words = entry["Exec"].split()
    # Plain words only: a field code, a quote or an escape would need a launcher to expand.
    if not words or any(c in word for word in words for c in "%\"'\\$"):
        raise E2EError(f"{entry_id}: Exec {entry['Exec']!r} is not a program name and plain words")
    program = shutil.which(words[0])
    if program != f"/usr/bin/{words[0]}":
        raise E2EError(f"{entry_id}: {words[0]!r} is found as {program}, not in /usr/bin")
    print(f"== {entry_id}: Exec={entry['Exec']} -> {program}", flush=True)

    app = session.run(program, args=words[1:])

    def shown():
        if app.proc.poll() is not None:
            raise E2EError(f"{entry_id} ended with status {app.proc.returncode} before showing a window")
        # The main window is the one no other is kept above: a box it shows at once (Rostera's
        # greeting) may be found first.
        return {wid: caption for wid, caption in app.windows().items()
                if "window id #" not in session.x(["xprop", "-id", wid, "WM_TRANSIENT_FOR"],
                                                  check=False)}

    windows = session.wait_until(shown, f"a main window of {entry_id}", timeout=30)
    wid, caption = next(iter(windows.items()))
    wm_class = session.x(["xprop", "-id", wid, "WM_CLASS"]).strip()
    print(f"   window {caption!r}; {wm_class}", flush=True)
    # Docks and task bars find a window's entry, and so its icon, by the window's class.
    startup_class = entry.get("StartupWMClass")
    if startup_class and f'"{startup_class}"' not in wm_class:
        raise E2EError(f"{entry_id}: StartupWMClass {startup_class!r} is not in {wm_class}")
    app.screenshot(wid, os.path.join(screens, f"{entry_id}.png"))

    boxes = close_program(session, app, wid, entry_id)
    status = app.wait_exit(timeout=30)
    if status != 0:
        raise E2EError(f"{entry_id} ended with status {status}:\n{app.log()}")
    data = os.path.join(session.home, ".local", "share")
    for place, name in LEAVES.get(words[0], []):
        path = os.path.join(session.config if place == "config" else data, name)
        if not os.path.isfile(path):
            raise E2EError(f"{entry_id} left no {name} in its {place} folder")
    if os.listdir(app.cwd):
        raise E2EError(f"{entry_id} left {sorted(os.listdir(app.cwd))} in the folder it started in")
    answered = f", after answering {boxes} message box(es)" if boxes else ""
    print(f"   closed by Alt+F4{answered}; ended with status 0", flush=True)


def close_program(session, app, main_window, entry_id, timeout=30.0):
    """Closes the main window by Alt+F4 as a person does, first answering with Enter any
    message box the program shows (Rostera greets each gain of the focus with one). Returns
    how many boxes were answered."""
    deadline = time.monotonic() + timeout
    answered = 0
    while app.proc.poll() is None:
        if time.monotonic() > deadline:
            raise E2EError(f"{entry_id} did not end within {timeout:.0f} s of being asked to close")
        shown = app.windows()
        boxes = [w for w in shown if w != main_window]
        if boxes:
            session.x(["xdotool", "windowactivate", "--sync", boxes[-1]], check=False)
            session.x(["xdotool", "key", "--clearmodifiers", "Return"], check=False)
            answered += 1
        elif main_window in shown:
            session.x(["xdotool", "windowactivate", "--sync", main_window], check=False)
            # Let a box that the activation raises show before the close key is sent.
            time.sleep(0.5)
            active = session.x(["xdotool", "getactivewindow"], check=False).strip()
            if active == str(int(main_window)) and set(app.windows()) == {main_window}:
                session.x(["xdotool", "key", "--clearmodifiers", "alt+F4"], check=False)
        time.sleep(0.3)
    return answered


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    screens, entries = argv[1], argv[2:]
    os.makedirs(screens, exist_ok=True)
    # The programs are only started and closed here; nothing reads their fields.
    with Session("package", accessibility=False) as session:
        for desktop in entries:
            run_entry(session, desktop, screens)
    print(f"{len(entries)} menu entries started and closed", flush=True)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except E2EError as error:
        print(f"FAILED: {error}", file=sys.stderr)
        sys.exit(1)
