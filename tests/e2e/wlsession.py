"""The end-to-end session on the second platform: a headless Wayland compositor (weston) and a
session bus, in place of Xvfb and openbox.

    with WaylandSession("chronaut2") as session:
        app = session.run(program_path)
        app.window("Chronaut 2")
        app.choose("Chronaut 2", "Help", "Contents")
        session.wait_opened(1)                 # the manual, in the stand-in browser
        app.choose("Chronaut 2", "Tests", "Compare Dates")
        app.set_text("Chronaut2", "Beginning Date", "4/24/2011")
        app.press("Chronaut2", "Close")

A Wayland compositor sends input to a window only from a seat, and the headless one has none:
no key can be pressed, nor can another client list, move or close a program's windows. The
programs are driven as an assistive tool drives them, over the accessibility bus: windows are
the program's top-level nodes there, menu items and buttons are pressed as actions, and texts
are read. What the compositor saw of a window (its app id, the states and sizes it gave) is
read from its protocol log.
"""

import os
import re
import shutil
import socket
import struct

from xsession import (STEP_TIMEOUT, TEXT_ROLES, App, E2EError, Session, dbus, plain,
                      showing)


def _roundtrip(path, timeout):
    """Connects to the compositor at `path` as a client, asks for its globals and waits for the
    answer to a sync: the compositor accepts and serves clients. Returns the global names."""
    client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    client.settimeout(timeout)
    try:
        client.connect(path)
        # wl_display@1.get_registry(new id 2), then wl_display@1.sync(new id 3).
        client.sendall(struct.pack("<IHHI", 1, 1, 12, 2) + struct.pack("<IHHI", 1, 0, 12, 3))
        data, interfaces = b"", []
        while True:
            while len(data) < 8 or len(data) < struct.unpack_from("<HH", data, 4)[1]:
                chunk = client.recv(4096)
                if not chunk:
                    raise E2EError("the compositor closed the connection")
                data += chunk
            sender, opcode, size = struct.unpack_from("<IHH", data)
            body, data = data[8:size], data[size:]
            if sender == 3 and opcode == 0:  # wl_callback.done
                return interfaces
            if sender == 2 and opcode == 0:  # wl_registry.global(name, interface, version)
                length = struct.unpack_from("<I", body, 4)[0]
                interfaces.append(body[8:8 + length - 1].decode())
    finally:
        client.close()


class WaylandSession(Session):
    """weston on its headless back end with a session bus, in a temporary root folder; the
    programs run on Qt's wayland platform."""

    def __init__(self, name="e2e", screen="1280x1024x24", accessibility=True):
        super().__init__(name, screen, accessibility)
        os.chmod(self.runtime, 0o700)  # Qt takes no runtime folder that others may read
        self.wayland = None
        self.weston_log = os.path.join(self.root, "weston.log")

    def start(self):
        self._start_bus()
        self._start_weston()
        self._enable_accessibility()

    def _enable_accessibility(self):
        super()._enable_accessibility()
        if dbus is None or not self.accessibility:
            return
        # The registry starts on the first call for it: a program's windows are looked for
        # there only once it answers.
        bus = dbus.bus.BusConnection(self.a11y_address)
        registry = bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                                  introspect=False)

        def answers():
            try:
                registry.GetChildren(dbus_interface="org.a11y.atspi.Accessible")
            except dbus.DBusException:
                return False
            return True
        try:
            self.wait_until(answers, "the accessibility registry")
        finally:
            bus.close()

    def env(self, extra=None):
        env = super().env()
        env["QT_QPA_PLATFORM"] = "wayland"
        env.pop("DISPLAY", None)
        if self.wayland:
            env["WAYLAND_DISPLAY"] = self.wayland
        env.update(extra or {})
        return env

    def _start_weston(self):
        if not shutil.which("weston"):
            raise E2EError("weston is not installed (scripts/setup.sh installs it)")
        width, height = self.screen.split("x")[:2]
        # The socket is named for this session's own folder, so that runs side by side cannot
        # meet; it lives in the session's XDG_RUNTIME_DIR (mode 0700), where weston wants it.
        self.wayland = f"wayland-{os.path.basename(self.root)}"
        config = os.path.join(self.root, "weston.ini")
        with open(config, "w") as ini:
            # No panel, so that the whole screen is the windows'; no on-screen keyboard.
            ini.write("[core]\nidle-time=0\n[shell]\npanel-position=none\n"
                      "[input-method]\npath=\n")
        self._procs.append(self._spawn(
            ["weston", "--backend=headless-backend.so", f"--socket={self.wayland}",
             f"--width={width}", f"--height={height}", f"--config={config}",
             "--logger-scopes=log,proto", f"--log={self.weston_log}"],
            "weston.out.log"))
        path = os.path.join(self.runtime, self.wayland)
        interfaces = self.wait_until(lambda: self._accepts(path),
                                     "weston to accept a client")
        if "xdg_wm_base" not in interfaces:
            raise E2EError(f"weston offers no shell for windows: {interfaces}")

    def _accepts(self, path):
        if self._procs[-1].poll() is not None:
            raise E2EError(f"weston ended with exit code {self._procs[-1].returncode}")
        if not os.path.exists(path):
            return None
        try:
            return _roundtrip(path, STEP_TIMEOUT)
        except OSError:
            return None

    def x(self, args, check=True, timeout=STEP_TIMEOUT):
        raise E2EError(f"no X server in a Wayland session: {' '.join(args)}")

    def protocol(self):
        """What weston logged of its clients' requests and its events to them."""
        with open(self.weston_log, errors="replace") as log:
            return log.read()

    def run(self, program, cwd=None, env=None, name=None, args=()):
        app = super().run(program, cwd, env, name, args)
        app.__class__ = WaylandApp
        return app


class WaylandApp(App):
    """A running program of a Wayland session, driven over the accessibility bus."""

    def windows(self):
        """The shown top-level windows of the program: {node path: caption}."""
        if dbus is None or not self.session.a11y_address:
            raise E2EError("finding windows needs python3-dbus (run the tests with /usr/bin/python3)")
        return {path: label for path, label, _, _, states in self._top_levels()
                if showing(states)}

    def node_of(self, wid):
        for path, _, _, node, _ in self._top_levels():
            if path == wid:
                return node
        raise E2EError(f"{self.name} shows no window {wid}")

    def size(self, wid):
        """(width, height) of the window, as the program knows it."""
        extents = self.node_of(wid).GetExtents(dbus.UInt32(1),  # relative to the window
                                               dbus_interface="org.a11y.atspi.Component")
        return int(extents[2]), int(extents[3])

    def _menu_path(self, obj, path, depth=0):
        """The node of the menu item reached by following the texts `path` down from `obj`."""
        if depth > 12:
            return None
        for child_name, child_path in obj.GetChildren(dbus_interface="org.a11y.atspi.Accessible"):
            child, label, role = self._node(child_name, child_path)
            if role in ("menu", "menu item") and plain(label) == plain(path[0]):
                if len(path) == 1:
                    return child
                found = self._menu_path(child, path[1:], depth + 1)
                if found is not None:
                    return found
            elif role not in ("menu", "menu item"):
                found = self._menu_path(child, path, depth + 1)
                if found is not None:
                    return found
        return None

    def choose(self, caption, *path):
        """Chooses the menu item reached by the texts `path` (a menu, ..., the item) in the
        menu bar of the window `caption`, as an assistive tool chooses it."""
        self._check_running(f"menu {' > '.join(path)}")
        for _, label, _, node, _ in self._top_levels():
            if label == caption:
                item = self._menu_path(node, path)
                if item is None:
                    break
                item.DoAction(0, dbus_interface="org.a11y.atspi.Action")
                return
        raise E2EError(f"{self.name} shows no menu item {' > '.join(path)} in {caption!r}")

    def press(self, caption, name, timeout=STEP_TIMEOUT):
        """Presses the button `name` in a window of this caption: a box may share its
        caption with the window it speaks for, so every such window is looked through."""
        def find():
            self._check_running(f"button {name!r}")
            for _, label, _, node, _ in self._top_levels():
                if label == caption:
                    button = self._button(node, plain(name))
                    if button is not None:
                        return button
            return None
        button = self.session.wait_until(find, f"button {name!r} in {caption!r}", timeout)
        button.DoAction(0, dbus_interface="org.a11y.atspi.Action")

    def answer(self, text, button, timeout=STEP_TIMEOUT):
        """Waits for the box saying `text`, presses its `button` and waits until it is gone."""
        def find():
            self._check_running(f"a box saying {text!r}")
            for path, _, _, node, states in self._top_levels():
                found = []
                self._collect(node, found)
                if showing(states) and any(text in f.name for f in found):
                    return path, node
            return None
        path, node = self.session.wait_until(find, f"a box saying {text!r}", timeout)
        pressed = self._button(node, plain(button))
        if pressed is None:
            raise E2EError(f"the box saying {text!r} has no button {button!r}")
        pressed.DoAction(0, dbus_interface="org.a11y.atspi.Action")
        self.window_gone(path, timeout)

    def set_text(self, caption, name, text, index=0):
        """Puts `text` in the `index`-th field named `name` of the window `caption`, as an
        assistive tool does; no key is pressed, so the field is not left either."""
        matches = []
        for _, label, _, node, _ in self._top_levels():
            if label == caption:
                self._fields_named(node, plain(name), matches)
        if len(matches) <= index:
            raise E2EError(f"no field {name!r} (#{index}) in {caption!r}")
        if not matches[index].SetTextContents(text, dbus_interface="org.a11y.atspi.EditableText"):
            raise E2EError(f"the field {name!r} in {caption!r} took no text")

    def _fields_named(self, obj, name, found, depth=0):
        if depth > 12:
            return
        for child_name, child_path in obj.GetChildren(dbus_interface="org.a11y.atspi.Accessible"):
            child, label, role = self._node(child_name, child_path)
            if role in TEXT_ROLES and plain(label) == name:
                found.append(child)
            self._fields_named(child, name, found, depth + 1)

    def geometry(self, wid):
        raise E2EError("a Wayland client cannot learn where its windows stand")

    def move(self, wid, x, y):
        raise E2EError("a Wayland client cannot move another's windows")

    def activate(self, wid, wait=True):
        raise E2EError("the headless compositor has no seat to give a window the focus")

    def key(self, wid, *keys):
        raise E2EError("the headless compositor has no seat to type with")

    def type(self, wid, text):
        raise E2EError("the headless compositor has no seat to type with")

    def close(self, wid):
        raise E2EError("the headless compositor has no seat to close a window with")

    def screenshot(self, wid, path):
        raise E2EError("screenshots are taken on X")


class TopLevel:
    """One top-level window as the compositor saw it, from its creation to its end."""

    def __init__(self):
        self.title = self.app_id = None
        self.requests = []    # the names of the client's requests, in order
        self.configures = []  # (width, height) of each configure the compositor sent
        self.ended = False


_LINE = re.compile(r"client (\w+) (rq|ev) xdg_toplevel@(\d+)\.(\w+)\((.*)\)$")
_CREATED = re.compile(r"client (\w+) rq xdg_surface@\d+\.get_toplevel\(new id xdg_toplevel@(\d+)\)")


def top_levels(protocol):
    """Every top-level window of the protocol log, in the order they were made."""
    made, live = [], {}
    for line in protocol.splitlines():
        created = _CREATED.search(line)
        if created:
            live[created.groups()] = window = TopLevel()
            made.append(window)
            continue
        found = _LINE.search(line)
        if not found:
            continue
        client, kind, number, message, args = found.groups()
        window = live.get((client, number))
        if window is None:
            continue
        if kind == "ev":
            if message == "configure":
                width, height = args.split(",")[:2]
                window.configures.append((int(width), int(height)))
            continue
        window.requests.append(message)
        if message == "set_title":
            window.title = re.match(r'"(.*)"$', args).group(1)
        elif message == "set_app_id":
            window.app_id = re.match(r'"(.*)"$', args).group(1)
        elif message == "destroy":
            window.ended = True
            del live[(client, number)]
    return made
