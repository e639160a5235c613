"""A desktop session for end-to-end tests: Xvfb, openbox and a session bus, started on a free
display and torn down again, and programs of the build run inside it as a person would run them.

    with Session("chronaut3") as session:
        app = session.run(program_path)
        win = app.window("Chronaut2")
        app.type(win, "12:00")
        app.key(win, "Tab")
        fields = app.fields("Chronaut2")       # accessible name -> shown texts
        app.close(win)
        assert app.wait_exit() == 0

Every step is bounded in time; the session kills what it started even when a step fails, and
the children die with the harness if it is killed itself. Each program runs in a folder of its
own with its own HOME and XDG_CONFIG_HOME. The fields are read through the accessibility bus
(AT-SPI), where every field is named by the prompt beside it.
"""

import ctypes
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

STEP_TIMEOUT = 20.0  # seconds for any one step: a window to appear, a key to be sent, ...

try:
    import dbus  # Debian's python3-dbus: only /usr/bin/python3 has it
except ImportError:  # pragma: no cover - reported when fields are read
    dbus = None


class E2EError(AssertionError):
    pass


_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def _die_with_parent():
    # Runs in the child before exec: no Xvfb outlives a harness killed by a test timeout.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def _read_line(fd, timeout, what):
    deadline = time.monotonic() + timeout
    data = b""
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0:
            raise E2EError(f"{what} did not start within {timeout:.0f} s")
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            chunk = os.read(fd, 256)
            if not chunk:
                raise E2EError(f"{what} ended before it started")
            data += chunk
    return data.decode().strip()


def _kill_group(proc, grace=3.0):
    if proc is None or proc.poll() is not None:
        return
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait(grace)


def _sigterm_to_exit(signum, _frame):
    # ctest and CI stop a test with SIGTERM: unwind so that the session is torn down.
    raise SystemExit(128 + signum)


class Session:
    """Xvfb with openbox and a session bus on a free display, in a temporary root folder."""

    def __init__(self, name="e2e", screen="1280x1024x24", accessibility=True):
        self.name = name
        self.accessibility = accessibility
        self.screen = screen
        self.root = tempfile.mkdtemp(prefix=f"e2e_{name}_")
        self.home = os.path.join(self.root, "home")
        self.config = os.path.join(self.home, ".config")
        self.runtime = os.path.join(self.root, "runtime")
        for path in (self.home, self.config, self.runtime):
            os.makedirs(path, mode=0o700, exist_ok=True)
        # The desktop's opener (xdg-open, which Qt asks to show a page) stands in for a browser:
        # it only notes each address it is given, one a line.
        self.tools = os.path.join(self.root, "tools")
        self.opened_log = os.path.join(self.root, "opened.txt")
        os.makedirs(self.tools)
        opener = os.path.join(self.tools, "xdg-open")
        with open(opener, "w") as script:
            script.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >>"{self.opened_log}"\n')
        os.chmod(opener, 0o755)
        self.display = None
        self.bus = None
        self.a11y_address = None
        self._procs = []  # every process started, in start order
        self._apps = []
        self.failed = False

    # -- lifetime ------------------------------------------------------------------------

    def __enter__(self):
        signal.signal(signal.SIGTERM, _sigterm_to_exit)
        try:
            self.start()
        except BaseException:
            self.failed = True
            self.close()
            raise
        return self

    def __exit__(self, exc_type, exc, tb):
        if exc_type is not None:
            self.failed = True
        self.close()
        return False

    def start(self):
        self._start_xvfb()
        self._start_bus()
        self._start_window_manager()
        self._enable_accessibility()

    def close(self):
        for app in reversed(self._apps):
            _kill_group(app.proc)
        for proc in reversed(self._procs):
            _kill_group(proc)
        if self.failed:
            self.dump_logs()
        if os.environ.get("E2E_KEEP"):
            print(f"e2e: kept {self.root}", file=sys.stderr)
        else:
            shutil.rmtree(self.root, ignore_errors=True)

    def dump_logs(self):
        for entry in sorted(os.listdir(self.root)):
            if entry.endswith(".log"):
                with open(os.path.join(self.root, entry), errors="replace") as log:
                    text = log.read().strip()
                if text:
                    print(f"---- {entry}\n{text[-4000:]}", file=sys.stderr)

    # -- the session's processes ---------------------------------------------------------

    def env(self, extra=None):
        """The environment of a program in this session: nothing of the caller's desktop."""
        env = {
            "PATH": self.tools + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config,
            "XDG_RUNTIME_DIR": self.runtime,
            "LANG": "en_US.UTF-8",
            "QT_QPA_PLATFORM": "xcb",
        }
        if self.accessibility:
            # Qt's accessibility bridge answers on the bus only when asked to or when a screen
            # reader is running; the tests read the fields through it.
            env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        for key in ("TZ",):
            if key in os.environ:
                env[key] = os.environ[key]
        if self.display:
            env["DISPLAY"] = self.display
        if self.bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus
        env.update(extra or {})
        return env

    def _spawn(self, args, log, pass_fds=(), env=None, cwd=None):
        out = open(os.path.join(self.root, log), "ab")
        try:
            proc = subprocess.Popen(
                args, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                env=env or self.env(), cwd=cwd or self.root, pass_fds=pass_fds,
                start_new_session=True, preexec_fn=_die_with_parent)
        finally:
            out.close()
        return proc

    def _start_xvfb(self):
        if not shutil.which("Xvfb"):
            raise E2EError("Xvfb is not installed (scripts/setup.sh installs it)")
        read_fd, write_fd = os.pipe()
        try:
            # -displayfd: the server picks a free display number itself and tells it here.
            proc = self._spawn(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", self.screen,
                                "-nolisten", "tcp", "-noreset"],
                               "xvfb.log", pass_fds=(write_fd,))
            self._procs.append(proc)
            os.close(write_fd)
            write_fd = None
            number = _read_line(read_fd, STEP_TIMEOUT, "Xvfb")
        finally:
            os.close(read_fd)
            if write_fd is not None:
                os.close(write_fd)
        self.display = f":{number}"

    def _start_bus(self):
        read_fd, write_fd = os.pipe()
        try:
            proc = self._spawn(["dbus-daemon", "--session", "--nofork",
                                f"--print-address={write_fd}"],
                               "dbus.log", pass_fds=(write_fd,))
            self._procs.append(proc)
            os.close(write_fd)
            write_fd = None
            self.bus = _read_line(read_fd, STEP_TIMEOUT, "dbus-daemon")
        finally:
            os.close(read_fd)
            if write_fd is not None:
                os.close(write_fd)

    def _start_window_manager(self):
        self._procs.append(self._spawn(["openbox"], "openbox.log"))
        # The window manager is ready once it has claimed the screen.
        self.wait_until(lambda: "window id" in self.x(["xprop", "-root",
                                                     "_NET_SUPPORTING_WM_CHECK"], check=False),
                        "openbox to manage the screen")

    def _enable_accessibility(self):
        if dbus is None or not self.accessibility:
            return
        bus = dbus.bus.BusConnection(self.bus)
        a11y = bus.get_object("org.a11y.Bus", "/org/a11y/bus")
        # Starts the accessibility bus before any program asks for it.
        self.a11y_address = str(a11y.GetAddress(dbus_interface="org.a11y.Bus"))
        a11y.Set("org.a11y.Status", "IsEnabled", True,
                 dbus_interface="org.freedesktop.DBus.Properties")
        bus.close()

    # -- helpers -------------------------------------------------------------------------

    def x(self, args, check=True, timeout=STEP_TIMEOUT):
        """Runs an X client (xdotool, xprop, import) against this display; returns stdout."""
        try:
            done = subprocess.run(args, env=self.env(), capture_output=True, text=True,
                                  timeout=timeout, preexec_fn=_die_with_parent)
        except subprocess.TimeoutExpired:
            raise E2EError(f"{' '.join(args)} did not finish within {timeout:.0f} s") from None
        if check and done.returncode != 0:
            raise E2EError(f"{' '.join(args)} failed ({done.returncode}): {done.stderr.strip()}")
        return done.stdout

    def wait_until(self, predicate, what, timeout=STEP_TIMEOUT, interval=0.05):
        deadline = time.monotonic() + timeout
        while True:
            result = predicate()
            if result:
                return result
            if time.monotonic() >= deadline:
                raise E2EError(f"timed out after {timeout:.0f} s waiting for {what}")
            time.sleep(interval)

    def opened(self):
        """The addresses the programs asked the desktop to open, in order."""
        if not os.path.exists(self.opened_log):
            return []
        with open(self.opened_log) as log:
            return log.read().splitlines()

    def wait_opened(self, count, what="an address opened"):
        """Waits until `count` addresses in all have been opened; returns the last."""
        return self.wait_until(lambda: self.opened()[count - 1] if len(self.opened()) >= count
                               else None, what)

    def run(self, program, cwd=None, env=None, name=None, args=()):
        """Starts a program of the build in `cwd` (default: a fresh folder of the session)."""
        if not os.path.isfile(program) or not os.access(program, os.X_OK):
            raise E2EError(f"no program at {program}")
        name = name or os.path.basename(program)
        if cwd is None:
            cwd = os.path.join(self.root, f"work_{name}_{len(self._apps)}")
            os.makedirs(cwd, exist_ok=True)
        log = f"{name}_{len(self._apps)}.log"
        proc = self._spawn([program, *args], log, env=self.env(env), cwd=cwd)
        app = App(self, proc, name, cwd, os.path.join(self.root, log))
        self._apps.append(app)
        return app


TEXT_ROLES = ("text", "entry", "spin box", "spin button", "password text")
STATE_SHOWING = 25  # the accessibility bus's state bit of what is on the screen


def showing(states):
    """Whether the accessibility states `states` say the node is on the screen."""
    return bool(states[STATE_SHOWING // 32] & (1 << STATE_SHOWING % 32))


def plain(name):
    """A prompt's text as the name of its field: no access-key mark, no trailing colon."""
    return name.replace("&", "").strip().rstrip(":").strip()


class Field:
    """One field as assistive tools see it."""

    def __init__(self, role, name, text, states, extents=None):
        self.role, self.name, self.text, self.states = role, name, text, states
        self.extents = extents  # (x, y, width, height) on the screen, None if not told

    def __repr__(self):
        return f"{self.role} {self.name!r}: {self.text!r}"


class App:
    """A running program of a session."""

    def __init__(self, session, proc, name, cwd, log_path):
        self.session, self.proc, self.name, self.cwd = session, proc, name, cwd
        self.log_path = log_path

    @property
    def pid(self):
        return self.proc.pid

    def _check_running(self, what):
        code = self.proc.poll()
        if code is not None:
            raise E2EError(f"{self.name} ended with exit code {code} while waiting for {what}")

    # -- windows -------------------------------------------------------------------------

    def windows(self):
        """The visible top-level windows of the program: {window id: caption}."""
        out = self.session.x(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                              str(self.pid), "--name", ""], check=False)
        shown = {}
        for wid in out.split():
            name = self.session.x(["xdotool", "getwindowname", wid], check=False)
            if name:
                shown[wid] = name.rstrip("\n")
        return shown

    def window(self, caption, timeout=STEP_TIMEOUT, exclude=()):
        """Waits until a window with exactly this caption is shown; returns its id."""
        def find():
            self._check_running(f"window {caption!r}")
            for wid, name in self.windows().items():
                if name == caption and wid not in exclude:
                    return wid
            return None
        return self.session.wait_until(find, f"window {caption!r} of {self.name}", timeout,
                                       interval=0.1)

    def new_window(self, known, timeout=STEP_TIMEOUT):
        """Waits until a window not among `known` (ids) is shown; returns its id."""
        def find():
            self._check_running("a new window")
            fresh = [wid for wid in self.windows() if wid not in known]
            return fresh[0] if fresh else None
        return self.session.wait_until(find, f"a new window of {self.name}", timeout,
                                       interval=0.1)

    def geometry(self, wid):
        """(x, y, width, height) of the window's client area on the screen, in pixels."""
        out = self.session.x(["xdotool", "getwindowgeometry", "--shell", wid])
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def move(self, wid, x, y):
        self.session.x(["xdotool", "windowmove", "--sync", wid, str(x), str(y)], check=False)

    def window_gone(self, wid, timeout=STEP_TIMEOUT):
        self.session.wait_until(lambda: wid not in self.windows() or self.proc.poll() is not None,
                                f"window {wid} of {self.name} to close", timeout)

    def activate(self, wid, wait=True):
        """Asks the window manager to activate the window and waits until it is active;
        with wait False only asks (the program may answer the activation with a box)."""
        self._check_running("activating a window")
        self.session.x(["xdotool", "windowactivate"] + (["--sync"] if wait else []) + [wid],
                       check=False)
        if not wait:
            return
        self.session.wait_until(
            lambda: self.session.x(["xdotool", "getactivewindow"], check=False).strip() ==
            str(int(wid)), f"window {wid} to be active")

    def key(self, wid, *keys):
        """Presses keys (xdotool names: Tab, Return, alt+t, ctrl+r) in the window."""
        self.activate(wid)
        self.session.x(["xdotool", "key", "--clearmodifiers", "--delay", "40", *keys])

    def type(self, wid, text):
        self.activate(wid)
        self.session.x(["xdotool", "type", "--clearmodifiers", "--delay", "30", text])

    def close(self, wid):
        """Closes the window as a person does: Alt+F4, which the window manager turns into a
        close request to the program."""
        self.key(wid, "alt+F4")

    def screenshot(self, wid, path):
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        self.session.x(["import", "-window", wid, path])

    def wait_exit(self, timeout=STEP_TIMEOUT):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise E2EError(f"{self.name} did not end within {timeout:.0f} s") from None

    def log(self):
        """What the program wrote to its standard output and error."""
        with open(self.log_path, errors="replace") as log:
            return log.read()

    # -- what the windows show -----------------------------------------------------------

    def _a11y(self):
        if dbus is None or not self.session.a11y_address:
            raise E2EError("reading fields needs python3-dbus (run the tests with /usr/bin/python3)")
        if getattr(self, "_bus", None) is None:
            self._bus = dbus.bus.BusConnection(self.session.a11y_address)
        return self._bus

    def _application(self):
        bus = self._a11y()
        registry = bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
        daemon = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
        for name, path in registry.GetChildren(dbus_interface="org.a11y.atspi.Accessible"):
            try:
                pid = daemon.GetConnectionUnixProcessID(name, dbus_interface="org.freedesktop.DBus")
            except dbus.DBusException:
                continue
            if int(pid) == self.pid:
                return str(name), str(path)
        return None

    def _node(self, name, path):
        obj = self._a11y().get_object(name, path, introspect=False)
        props = dbus.Interface(obj, "org.freedesktop.DBus.Properties")
        label = str(props.Get("org.a11y.atspi.Accessible", "Name"))
        role = str(obj.GetRoleName(dbus_interface="org.a11y.atspi.Accessible"))
        return obj, label, role

    def nodes(self, caption, timeout=STEP_TIMEOUT, extents=False):
        """Every node of the window of this caption (or, with caption None, of every window
        of the program), in the window's order, as Field (role, accessible name, shown text,
        states, and with `extents` where it stands on the screen). Menus are left out."""
        app = self.session.wait_until(lambda: self._check_running("its accessibility tree")
                                      or self._application(),
                                      f"{self.name} on the accessibility bus", timeout)
        found = []
        obj, _, _ = self._node(*app)
        for child_name, child_path in obj.GetChildren(dbus_interface="org.a11y.atspi.Accessible"):
            window, label, _ = self._node(child_name, child_path)
            if caption is None or label == caption:
                self._collect(window, found, extents=extents)
                if caption is not None:
                    return found
        if caption is None:
            return found
        raise E2EError(f"{self.name} shows no window {caption!r} on the accessibility bus")

    def press(self, caption, name, timeout=STEP_TIMEOUT):
        """Presses the button `name` of the window `caption` through the accessibility bus, as
        an assistive tool does: the keyboard focus stays where it was."""
        app = self.session.wait_until(lambda: self._check_running("its accessibility tree")
                                      or self._application(),
                                      f"{self.name} on the accessibility bus", timeout)
        obj, _, _ = self._node(*app)
        for child_name, child_path in obj.GetChildren(dbus_interface="org.a11y.atspi.Accessible"):
            window, label, _ = self._node(child_name, child_path)
            if label == caption:
                button = self._button(window, plain(name))
                if button is None:
                    break
                button.DoAction(0, dbus_interface="org.a11y.atspi.Action")
                return
        raise E2EError(f"{self.name} shows no button {name!r} in {caption!r}")

    def click_menu(self, caption, *names, timeout=STEP_TIMEOUT):
        """Clicks with the mouse, one after the other, the menu entries `names` (a menu bar's
        menu, then an entry of it) of the window `caption`, each once it shows on the screen."""
        for name in names:
            def shown():
                self._check_running(f"menu entry {name!r}")
                return self._menu_item(caption, plain(name))
            x, y, width, height = self.session.wait_until(
                shown, f"menu entry {name!r} of {caption!r} on the screen", timeout)
            self.session.x(["xdotool", "mousemove", "--sync", str(x + width // 2),
                            str(y + height // 2), "click", "1"])

    def _menu_item(self, caption, name):
        """The screen extents (x, y, width, height) of the menu entry `name` of the window, or
        None while it is not showing."""
        for _, label, _, window, _ in self._top_levels():
            if label == caption:
                item = self._find(window, lambda role, label: role == "menu item" and
                                  plain(label) == name)
                states = item.GetState(dbus_interface="org.a11y.atspi.Accessible") if item else [0]
                if showing([int(s) for s in states]):
                    return tuple(int(v) for v in item.GetExtents(
                        dbus.UInt32(0), dbus_interface="org.a11y.atspi.Component"))
        return None

    def field_node(self, caption, name):
        """The accessibility node of the field `name` in the window `caption` (to read its
        extents, states or characters), or None."""
        for _, label, _, window, _ in self._top_levels():
            if label == caption:
                return self._find(window, lambda role, label: role in TEXT_ROLES and
                                  plain(label) == plain(name))
        return None

    def field_extents(self, caption, name):
        """The screen extents (x, y, width, height) of the field `name` of the window."""
        node = self.session.wait_until(lambda: self.field_node(caption, name),
                                       f"field {name!r} of {caption!r}")
        return tuple(int(v) for v in node.GetExtents(dbus.UInt32(0),
                                                     dbus_interface="org.a11y.atspi.Component"))

    def clipboard(self):
        """What another program pastes from the clipboard now."""
        return self.session.x(["xclip", "-o", "-selection", "clipboard"], check=False)

    def _top_levels(self):
        """The program's top-level windows on the accessibility bus, as (path, caption, role,
        node, states); none once the program has left the bus."""
        try:
            app = self._application()
            if app is None:
                return []
            obj, _, _ = self._node(*app)
            children = obj.GetChildren(dbus_interface="org.a11y.atspi.Accessible")
        except dbus.DBusException:
            return []  # the program left the bus between two calls: it has ended
        found = []
        for child_name, child_path in children:
            try:
                node, label, role = self._node(child_name, child_path)
                states = [int(s) for s in node.GetState(dbus_interface="org.a11y.atspi.Accessible")]
            except dbus.DBusException:
                continue  # closed while it was read
            found.append((str(child_path), label, role, node, states))
        return found

    def _find(self, obj, wanted, depth=0):
        if depth > 12:
            return None
        for child_name, child_path in obj.GetChildren(dbus_interface="org.a11y.atspi.Accessible"):
            child, label, role = self._node(child_name, child_path)
            if wanted(role, label):
                return child
            found = self._find(child, wanted, depth + 1)
            if found is not None:
                return found
        return None

    def _button(self, obj, name):
        return self._find(obj, lambda role, label: role in ("push button", "button") and
                          plain(label) == name)

    def fields(self, caption, timeout=STEP_TIMEOUT):
        """The fields (entries, spin boxes) of the window, in the window's order."""
        return [f for f in self.nodes(caption, timeout) if f.role in TEXT_ROLES]

    def _collect(self, obj, found, depth=0, extents=False):
        if depth > 12:
            return
        for name, path in obj.GetChildren(dbus_interface="org.a11y.atspi.Accessible"):
            child, label, role = self._node(name, path)
            if role in ("menu bar", "menu", "menu item", "popup menu"):
                continue
            text = ""
            if role in TEXT_ROLES or role == "label":
                try:
                    text = str(child.GetText(0, -1, dbus_interface="org.a11y.atspi.Text"))
                except dbus.DBusException:
                    pass  # a label without a text of its own: its name is what it shows
            states = [int(s) for s in child.GetState(dbus_interface="org.a11y.atspi.Accessible")]
            place = None
            if extents:
                try:
                    place = tuple(int(v) for v in child.GetExtents(
                        dbus.UInt32(0), dbus_interface="org.a11y.atspi.Component"))  # screen
                except dbus.DBusException:
                    pass
            found.append(Field(role, label, text, states, place))
            self._collect(child, found, depth + 1, extents)

    def field(self, caption, name, index=0):
        """The shown text of the `index`-th field named `name` in the window `caption`; names
        compare without access-key marks and a trailing colon."""
        matches = [f for f in self.fields(caption) if plain(f.name) == plain(name)]
        if len(matches) <= index:
            raise E2EError(f"no field {name!r} (#{index}) in {caption!r}: {self.fields(caption)}")
        return matches[index].text

    def wait_field(self, caption, name, expected, index=0, timeout=STEP_TIMEOUT):
        """Waits until the field shows `expected` (a text, or a compiled pattern)."""
        def shows():
            text = self.field(caption, name, index)
            if isinstance(expected, re.Pattern):
                return expected.fullmatch(text.strip()) is not None
            return text.strip() == expected
        try:
            self.session.wait_until(shows, f"{name!r} in {caption!r} to show {expected!r}", timeout,
                                    interval=0.1)
        except E2EError as error:
            raise E2EError(f"{error}; it shows {self.field(caption, name, index)!r}") from None


def settings(path):
    """Reads a settings file as {section: {key: value}} in file order (no interpolation, keys
    kept as written), so that tests see exactly what the program left."""
    sections = {}
    current = None
    with open(path, encoding="utf-8-sig") as text:
        for line in text:
            line = line.rstrip("\r\n")
            if line.startswith("[") and line.endswith("]"):
                current = sections.setdefault(line[1:-1], {})
            elif "=" in line and current is not None:
                key, value = line.split("=", 1)
                current[key.strip()] = value.strip()
    return sections


def program(variable):
    """The path of a program of the build, handed in by CTest through the environment."""
    path = os.environ.get(variable)
    if not path:
        raise E2EError(f"{variable} is not set (run the test through ctest)")
    return path
