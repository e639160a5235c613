#!/usr/bin/python3
"""Screenshots of the three programs' main windows in German for the README, taken under Xvfb
with openbox: Chronaut2's frame, Chronaut3 with a worked example typed in, and Rostera's browse
over a few people, each program run in the German locale.

    tests/e2e/german_screenshots.py build/default [docs/screenshots]
"""

import os
import sys

from calculator_steps import CALCULATOR, FRAME, date_and_time
from rostera_screenshots import PEOPLE
from xsession import Session

GERMAN = {"LANG": "de_DE.UTF-8", "LANGUAGE": "de"}


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/default"
    out = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "docs/screenshots")

    def binary(name):
        return os.path.abspath(os.path.join(build, "programs", name, name))

    os.environ["E2E_ROSTERA"] = binary("rostera")
    from rostera_e2e import Roster, club
    with Session("german_screenshots") as session:
        app = session.run(binary("chronaut2"), env=GERMAN)
        frame = app.window(FRAME)
        app.activate(frame)
        app.screenshot(frame, os.path.join(out, "chronaut2_frame_de.png"))
        app.close(frame)
        app.wait_exit()

        app = session.run(binary("chronaut3"), env=GERMAN)
        win = app.window(CALCULATOR)
        # The German short date: day, month, year.
        date_and_time(app, win, "24.4.11", "8:30:00.00")
        date_and_time(app, win, "25.4.11", "17:45:30.00")
        app.wait_field(CALCULATOR, "Tage", "1")
        app.screenshot(win, os.path.join(out, "compare_dates_chronaut3_de.png"))
        app.close(win)
        app.wait_exit()

        # The people typed in through the English form, then the browse run in German.
        folder = club(session)
        roster = Roster(session, folder)
        for first, last, gender in PEOPLE:
            form = roster.form(["Insert"], "Record Will Be Added")
            roster.fill(form, first, last, gender)
            roster.ok(form)
        roster.close()
        app = session.run(os.environ["E2E_ROSTERA"], cwd=folder, env=GERMAN)
        browse = app.window("Personendatei durchblättern")
        greeting = app.new_window(known=(browse,))
        app.key(greeting, "Return")
        app.window_gone(greeting)
        app.screenshot(browse, os.path.join(out, "rostera_browse_de.png"))
        app.close(browse)
        app.wait_exit()
    print(f"German screenshots in {out}")


if __name__ == "__main__":
    main()
