#!/usr/bin/python3
"""Start-up benchmark: time from process start to the first window shown, for the bare Qt
program (the baseline) and for the programs of the suite, all in one run under one Xvfb with
openbox, each started N times in turn. Prints the medians and the ratios to the baseline.

"Shown" is taken from the X server itself, not from the program: a small X client listens on
the root window for structure events and notes the moment the window manager maps the frame
around the program's first window (or the window itself, had it no frame). It needs nothing in
the programs, so the baseline and the programs are measured alike. Where a program reports its
own first exposure (SUITE_REPORT_SHOWN, as the bare program does), that figure is printed too.

    startup_bench.py --repeat 15 bare=build/default/bench/bare_window \
        chronaut3=build/default/programs/chronaut3/chronaut3 ...
    A program may be given as name=path@folder to start it in a prepared folder (copied afresh
    for every start), e.g. rostera_1M=.../rostera@/tmp/people_1M, and with arguments after
    blanks, e.g. "bare_text=.../bare_window --with-text".
"""

import argparse
import os
import shlex
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from xsession import E2EError, Session  # noqa: E402

CREATE_NOTIFY, MAP_NOTIFY, REPARENT_NOTIFY = 16, 19, 21
SUBSTRUCTURE_NOTIFY_MASK = 0x80000
CW_EVENT_MASK = 0x800


class ShowWatcher:
    """A minimal X11 protocol client that tells when a new client window is first mapped and
    when its first content is drawn (the DAMAGE extension reports the first drawing into it)."""

    def __init__(self, display):
        number = display.lstrip(":").split(".")[0]
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(f"/tmp/.X11-unix/X{number}")
        # Connection set-up: little-endian, protocol 11.0, no authorisation (Xvfb without -auth).
        self.sock.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))
        status, _, _, _, length = struct.unpack("<BBHHH", self._recv(8))
        body = self._recv(length * 4)
        if status != 1:
            raise E2EError("the X server refused the benchmark's connection")
        self.id_base, self.id_mask = struct.unpack_from("<II", body, 4)
        vendor_len, = struct.unpack_from("<H", body, 16)
        formats, = struct.unpack_from("<B", body, 21)
        screen = 32 + (vendor_len + 3) // 4 * 4 + 8 * formats
        self.root, = struct.unpack_from("<I", body, screen)
        self.next_id = 1
        self.damage_opcode = self.damage_event = None
        name = b"DAMAGE"
        padded = name + b"\0" * (-len(name) % 4)
        self.sock.sendall(struct.pack("<BxHHxx", 98, 2 + len(padded) // 4, len(name)) + padded)
        reply = self._reply()
        if reply[8]:
            self.damage_opcode, self.damage_event = reply[9], reply[10]
            # The extension must be told the client's version before it is used.
            self.sock.sendall(struct.pack("<BBHII", self.damage_opcode, 0, 3, 1, 1))
            self._reply()
        # ChangeWindowAttributes(root, event-mask = SubstructureNotify).
        self.sock.sendall(struct.pack("<BxHIII", 2, 4, self.root, CW_EVENT_MASK,
                                      SUBSTRUCTURE_NOTIFY_MASK))
        self.reset()

    def _recv(self, size):
        data = b""
        while len(data) < size:
            chunk = self.sock.recv(size - len(data))
            if not chunk:
                raise E2EError("the X server closed the benchmark's connection")
            data += chunk
        return data

    def _reply(self):
        packet = self._recv(32)
        if packet[0] != 1:
            raise E2EError(f"unexpected X packet {packet[0]} while waiting for a reply")
        extra, = struct.unpack_from("<I", packet, 4)
        return packet + self._recv(extra * 4)

    def reset(self):
        self.clients = set()
        self.frames = {}
        self.damages = {}
        self.mapped = None
        self.shown = None

    def _watch_drawing(self, window):
        if self.damage_opcode is None:
            return
        damage = self.id_base | (self.next_id & self.id_mask)
        self.next_id += 1
        # DamageCreate(damage, drawable, level NonEmpty): one event at the first drawing.
        self.sock.sendall(struct.pack("<BBHIIBxxx", self.damage_opcode, 1, 4, damage, window, 3))
        self.damages[damage] = window

    def wait_shown(self, timeout):
        """(mapped, drawn): monotonic times at which a window created since reset() was first
        mapped and first drawn into (drawn is None without the DAMAGE extension)."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise E2EError("no window was shown in time")
            self.sock.settimeout(left)
            try:
                packet = self._recv(32)
            except socket.timeout:
                raise E2EError("no window was shown in time") from None
            now = time.monotonic()
            code = packet[0] & 0x7F
            if code == 0:
                continue  # e.g. a window that was gone before its drawing could be watched
            if code == 1:
                extra, = struct.unpack_from("<I", packet, 4)
                self._recv(extra * 4)
            elif code == CREATE_NOTIFY:
                window, = struct.unpack_from("<I", packet, 8)
                if not packet[22]:  # override-redirect windows (menus, tips) are not windows
                    self.clients.add(window)
                    # Watched from its creation: Qt draws only after the window is mapped.
                    self._watch_drawing(window)
            elif code == REPARENT_NOTIFY:
                window, parent = struct.unpack_from("<II", packet, 8)
                if window in self.clients:
                    self.frames[parent] = window
            elif code == MAP_NOTIFY:
                window, = struct.unpack_from("<I", packet, 8)
                if self.mapped is None and (window in self.frames or window in self.clients):
                    # The window manager's frame is drawn too; only the program's own counts.
                    self.shown = self.frames.get(window, window)
                    self.mapped = now
                    if self.damage_opcode is None:
                        return self.mapped, None
            elif self.damage_event is not None and code == self.damage_event:
                damage, = struct.unpack_from("<I", packet, 8)
                if self.mapped is not None and self.damages.get(damage) == self.shown:
                    return self.mapped, now


def start_once(session, watcher, command, folder, label, index):
    """One start: {"drawn", "mapped", "own"} in seconds from the start (own may be None)."""
    work = os.path.join(session.root, f"{label}_{index}")
    if folder:
        shutil.copytree(folder, work)
    else:
        os.makedirs(work)
    shown_file = os.path.join(session.root, f"{label}_{index}.shown")
    watcher.reset()
    started = time.monotonic()
    app = session.run(command[0], cwd=work, env={"SUITE_REPORT_SHOWN": shown_file}, name=label,
                      args=command[1:])
    mapped, drawn = watcher.wait_shown(60)
    # The peak memory of the process up to its first window shown.
    peak = None
    try:
        with open(f"/proc/{app.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    peak = int(line.split()[1])
    except OSError:
        pass
    # Ended at once: nothing of its ending is measured, and it writes nothing at its end, so
    # every start finds the same files (and no greeting box has to be answered first).
    app.proc.kill()
    app.proc.wait()
    own = None
    if os.path.exists(shown_file):
        with open(shown_file) as text:
            first = text.readline().split()
        if len(first) == 2 and first[0] == "shown":
            own = int(first[1]) / 1e9 - started
    shutil.rmtree(work, ignore_errors=True)
    return {"drawn": drawn - started if drawn is not None else mapped - started,
            "mapped": mapped - started, "own": own, "peak": peak}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--repeat", type=int, default=21)
    parser.add_argument("--target", action="append", default=[],
                        help="name/base<=ratio: a target checked at the end, e.g. chronaut3/bare<=1.5")
    parser.add_argument("--memory-target", action="append", default=[],
                        help="name/base<=ratio on the peak memory, e.g. rostera_1M/rostera_empty<=1.1")
    parser.add_argument("--reference", help="a second baseline: adds a column of ratios to it")
    parser.add_argument("programs", nargs="+", help="name=path[@folder]; the first is the baseline")
    args = parser.parse_args()

    programs = []
    for item in args.programs:
        label, _, rest = item.partition("=")
        words = shlex.split(rest)
        path, _, folder = words[0].partition("@")
        programs.append((label, [os.path.abspath(path)] + words[1:], folder or None))

    runs = {label: [] for label, _, _ in programs}
    # No accessibility bridge: a desktop without a screen reader runs none.
    with Session("startup_bench", accessibility=False) as session:
        watcher = ShowWatcher(session.display)
        for label, path, folder in programs:  # a first start of each warms the caches
            start_once(session, watcher, path, folder, label, "warm")
        for index in range(args.repeat):
            # In turn, so that a slow moment of the machine falls on every program alike.
            for label, path, folder in programs:
                runs[label].append(start_once(session, watcher, path, folder, label, index))

    def median(label, key):
        values = [run[key] for run in runs[label] if run[key] is not None]
        return statistics.median(values) if values else None

    base = programs[0][0]
    shown = {label: median(label, "drawn") for label in runs}
    print(f"start-up to the first window shown: median of {args.repeat} starts each, in ms")
    print("  shown  = the X server's first drawing into the program's first window (DAMAGE)")
    print("  mapped = the window manager mapping that window; own = the program's own report")
    print("  peak KiB = the largest peak resident memory of a start, up to its window shown")
    reference = args.reference if args.reference in shown else None
    print(f"{'program':<16}{'shown':>8}{'min':>8}{'max':>8}{'ratio':>8}"
          + (f"{'to ' + reference:>16}" if reference else "") + f"{'mapped':>8}{'own':>8}"
          + f"{'peak KiB':>10}")
    for label in runs:
        values = [run["drawn"] for run in runs[label]]
        own = median(label, "own")
        own_text = f"{own * 1e3:8.1f}" if own is not None else f"{'-':>8}"
        to_reference = f"{shown[label] / shown[reference]:15.2f}x" if reference else ""
        print(f"{label:<16}{shown[label] * 1e3:8.1f}{min(values) * 1e3:8.1f}"
              f"{max(values) * 1e3:8.1f}{shown[label] / shown[base]:7.2f}x{to_reference}"
              f"{median(label, 'mapped') * 1e3:8.1f}{own_text}"
              f"{max(run['peak'] or 0 for run in runs[label]):10d}")
    missed = 0
    for target in args.target:
        pair, _, limit = target.partition("<=")
        name, _, against = pair.partition("/")
        if name not in shown or against not in shown:
            continue
        ratio = shown[name] / shown[against]
        verdict = "ok" if ratio <= float(limit) else "MISSED"
        missed += verdict != "ok"
        print(f"target: {name} within {limit}x of {against}: {ratio:.2f}x {verdict}")
    peaks = {label: max(run["peak"] or 0 for run in runs[label]) for label in runs}
    for target in args.memory_target:
        pair, _, limit = target.partition("<=")
        name, _, against = pair.partition("/")
        if not peaks.get(name) or not peaks.get(against):
            continue
        ratio = peaks[name] / peaks[against]
        verdict = "ok" if ratio <= float(limit) else "MISSED"
        missed += verdict != "ok"
        print(f"target: peak memory of {name} within {limit}x of {against}: {ratio:.2f}x {verdict}")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
