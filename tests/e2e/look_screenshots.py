#!/usr/bin/python3
"""Screenshots of the programs on a desktop with a dark palette at a device pixel ratio of 2,
taken under Xvfb with openbox, to look at: Chronaut3's window with a date it refused, and
Rostera's browse and form. The palette is the desktop's own, as a user chooses it: the qt6ct
platform theme with one of the colour schemes it ships; nothing of the programs chooses it.

    tests/e2e/look_screenshots.py build/default [folder]
"""

import os
import sys

from xsession import Session

SCHEME = "/usr/share/qt6ct/colors/darker.conf"
CAPTION = "Chronaut2"  # the caption of every calculator window
FOCUSED = 12  # the bit of the focused state in the first word of assistive tools' state set


def dark_desktop(session):
    """The session's desktop settings: a dark colour scheme; and the environment that asks for
    them and for a screen of ratio 2."""
    folder = os.path.join(session.config, "qt6ct")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "qt6ct.conf"), "w", encoding="utf-8") as conf:
        conf.write(f"[Appearance]\ncolor_scheme_path={SCHEME}\ncustom_palette=true\n"
                   "style=Fusion\n")
    return {"QT_QPA_PLATFORMTHEME": "qt6ct", "QT_SCALE_FACTOR": "2"}


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/default"
    out = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "look")
    if not os.path.exists(SCHEME):
        sys.exit(f"{SCHEME} is missing: install qt6ct")
    chronaut3 = os.path.abspath(os.path.join(build, "programs", "chronaut3", "chronaut3"))
    os.environ["E2E_ROSTERA"] = os.path.abspath(os.path.join(build, "programs", "rostera",
                                                             "rostera"))
    from rostera_e2e import Roster, club
    with Session("look", screen="2560x2048x24") as session:
        env = dark_desktop(session)
        os.makedirs(out, exist_ok=True)

        app = session.run(chronaut3, env=env)
        win = app.window(CAPTION)
        # A date that is none: refused, the focus is sent back to it.
        app.key(win, "ctrl+a")
        app.type(win, "4/31/11x")
        app.key(win, "Tab")

        def refused():
            dates = [f for f in app.fields(CAPTION) if f.text.strip() == "4/31/11x"]
            return dates and dates[0].states[0] & (1 << FOCUSED)
        session.wait_until(refused, "the refused date to have the focus back")
        # The hint stands beside the field in a window of its own, which the window's own
        # picture leaves out: the screen's, once two in turn are alike (the hint is drawn).
        x, y, width, height = app.geometry(win)
        raw = os.path.join(session.root, "screen.ppm")  # pixels only, to compare
        before = None
        for _ in range(50):
            session.x(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", raw])
            with open(raw, "rb") as picture:
                now = picture.read()
            if now == before:
                break
            before = now
        session.x(["convert", raw, os.path.join(out, "compare_dates_dark_2x_refused.png")])
        app.close(win)
        app.wait_exit()

        roster = Roster(session, club(session), env=env)
        form = roster.form(["Insert"], "Record Will Be Added")
        roster.fill(form, "Ada", "Lovelace", "F")
        roster.ok(form)
        roster.app.screenshot(roster.browse, os.path.join(out, "rostera_browse_dark_2x.png"))
        form = roster.form(["Return"], "Record Will Be Changed")
        roster.app.screenshot(form, os.path.join(out, "rostera_form_dark_2x.png"))
        roster.app.key(form, "alt+c")
        roster.app.window_gone(form)
        roster.greeting()
        roster.close()
    print(f"screenshots in {out}")


if __name__ == "__main__":
    main()
