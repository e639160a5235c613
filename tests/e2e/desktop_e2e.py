"""The programs as citizens of the desktop, end to end under a real X server: Help opens the
manual's page for where it is asked (in a stand-in browser that notes the address), the
platform's keys act (Ctrl+Q, Ctrl+W, F1, Escape in a message box), and the windows carry the
program's icon."""

import os
import re
import unittest
from urllib.parse import unquote, urlparse

from calculator_steps import CALCULATOR, FRAME, open_test
from rostera_e2e import BROWSE, Roster, club, people
from xsession import TEXT_ROLES, Session, plain, program

CHRONAUT2 = program("E2E_CHRONAUT2")
CHRONAUT3 = program("E2E_CHRONAUT3")


def page(session, count):
    """The manual page of the `count`-th address opened; the file must be there."""
    address = session.wait_opened(count, f"help page number {count}")
    url = urlparse(address)
    assert url.scheme == "file", address
    path = unquote(url.path)
    assert os.path.isfile(path), path
    assert os.path.basename(os.path.dirname(path)) == "manual", path
    return os.path.basename(path)


def icon_sizes(session, wid):
    """The sizes of the icons the window carries in _NET_WM_ICON, as "WxH"."""
    out = session.x(["xprop", "-id", wid, "_NET_WM_ICON"], check=False)
    return set(re.findall(r"Icon \((\d+) x (\d+)\)", out))


class Desktop(unittest.TestCase):
    def test_chronaut2_help_pages_standard_keys_and_icon(self):
        with Session("desktop_chronaut2") as session:
            app = session.run(CHRONAUT2)
            frame = app.window(FRAME)
            self.assertTrue({("16", "16"), ("48", "48"), ("128", "128")} <=
                            icon_sizes(session, frame))

            # The Help menu's items by their designed access keys, then F1 (Contents' key).
            for n, (keys, want) in enumerate([(("alt+h", "c"), "index.html"),
                                              (("alt+h", "s"), "keywords.html"),
                                              (("alt+h", "h"), "help.html"),
                                              (("F1",), "index.html")], 1):
                app.key(frame, *keys)
                self.assertEqual(page(session, n), want, keys)

            # In a calculator, F1 opens the program's page; Ctrl+W closes the window alone.
            win = open_test(app, frame, "compare_dates")
            self.assertTrue(icon_sizes(session, win))
            app.key(win, "F1")
            self.assertEqual(page(session, 5), "chronaut2.html")
            app.key(win, "ctrl+w")
            app.window_gone(win)
            self.assertIsNone(app.proc.poll())

            # Ctrl+Q is File > Exit.
            app.key(frame, "ctrl+q")
            self.assertEqual(app.wait_exit(), 0)
            self.assertEqual(len(session.opened()), 5)

    def test_options_of_the_platform_plugin_are_taken_by_qt(self):
        """-visual is the xcb plug-in's: the program starts with it, in German too."""
        with Session("desktop_options") as session:
            visual = re.search(r"default visual id:\s*(0x[0-9a-f]+)", session.x(["xdpyinfo"]))
            self.assertIsNotNone(visual)
            app = session.run(CHRONAUT3, args=("-visual", visual.group(1)),
                              env={"LANG": "de_DE.UTF-8"})
            win = app.window(CALCULATOR)
            app.key(win, "ctrl+w")
            self.assertEqual(app.wait_exit(), 0)

    def test_right_to_left_puts_prompts_right_of_their_fields(self):
        """In Arabic (Qt's catalogue turns the direction) and with -reverse the windows mirror:
        a prompt stands right of its field; left to right, left of it."""
        def sides(app, caption):
            nodes = app.nodes(caption, extents=True)
            fields = {plain(n.name): n.extents for n in nodes if n.role in TEXT_ROLES}
            prompts = {plain(n.name): n.extents for n in nodes if n.role == "label"}
            shared = [name for name in ("Beginning Date", "Beginning Star Date", "Difference")
                      if name in fields and name in prompts]
            self.assertEqual(len(shared), 3, (fields, prompts))
            return [("right" if prompts[n][0] >= fields[n][0] + fields[n][2] else
                     "left" if prompts[n][0] + prompts[n][2] <= fields[n][0] else "over")
                    for n in shared]

        with Session("desktop_rtl") as session:
            for env, args, side in (({}, (), "left"),
                                    ({"LANG": "ar_EG.UTF-8"}, (), "right"),
                                    ({}, ("-reverse",), "right")):
                with self.subTest(env=env, args=args):
                    app = session.run(CHRONAUT3, env=env, args=args)
                    win = app.window(CALCULATOR)
                    self.assertEqual(sides(app, CALCULATOR), [side] * 3)
                    app.key(win, "ctrl+w")
                    self.assertEqual(app.wait_exit(), 0)

    def test_rostera_help_buttons_f1_ctrl_w_and_escape_in_boxes(self):
        with Session("desktop_rostera") as session:
            folder = club(session)
            roster = Roster(session, folder)
            app = roster.app
            self.assertTrue(icon_sizes(session, roster.browse))
            roster.focus_back()
            app.key(roster.browse, "alt+h")  # the Help button
            self.assertEqual(page(session, 1), "rostera.html")
            app.key(roster.browse, "F1")
            self.assertEqual(page(session, 2), "rostera.html")

            form = roster.form(["Insert"], "Record Will Be Added")
            app.key(form, "F1")
            self.assertEqual(page(session, 3), "rostera-form.html")
            app.key(form, "alt+h")
            self.assertEqual(page(session, 4), "rostera-form.html")
            # Ctrl+W closes the form as its Cancel does: nothing is added.
            app.key(form, "ctrl+w")
            app.window_gone(form)
            # Escape answers an OK box with OK.
            roster.box("Event:GainFocus", "Escape")
            self.assertEqual(people(folder), [])

            form = roster.form(["Insert"], "Record Will Be Added")
            roster.fill(form, "Ada", "Lovelace", "F")
            roster.ok(form)
            # Escape answers a Yes/No question with its way out, No.
            app.key(roster.browse, "Delete")
            roster.box("Are you sure you want to delete the highlighted record?", "Escape")
            self.assertEqual(people(folder), [(1, "Ada", "Lovelace", "F")])

            # Ctrl+W closes the browse, which ends Rostera.
            app.key(roster.browse, "ctrl+w")
            self.assertEqual(app.wait_exit(), 0)
            self.assertEqual(len(session.opened()), 4)


if __name__ == "__main__":
    unittest.main()
