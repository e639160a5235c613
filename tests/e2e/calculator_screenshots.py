#!/usr/bin/python3
"""Screenshots of the calculator programs for the README, taken under Xvfb with openbox: the
frame of Chronaut2, its three calculator windows and the only window of Chronaut3, each with a
worked example typed in as a person would.

    tests/e2e/calculator_screenshots.py build/default [docs/screenshots]
"""

import os
import sys

from calculator_steps import CALCULATOR, date_and_time, open_test
from xsession import Session


def compare_dates(app, win):
    date_and_time(app, win, "4/24/11", "8:30:00.00")
    date_and_time(app, win, "4/25/11", "17:45:30.00")
    app.wait_field(CALCULATOR, "Day Component", "1")


def make_parse(app, win):
    date_and_time(app, win, "4/24/11", "12:00:00.00")
    app.wait_field(CALCULATOR, "Star Date", "76818.5000001")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/default"
    out = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "docs/screenshots")
    chronaut2 = os.path.abspath(os.path.join(build, "programs", "chronaut2", "chronaut2"))
    chronaut3 = os.path.abspath(os.path.join(build, "programs", "chronaut3", "chronaut3"))
    with Session("screenshots") as session:
        app = session.run(chronaut2)
        frame = app.window("Chronaut 2")
        app.activate(frame)
        app.screenshot(frame, os.path.join(out, "chronaut2_frame.png"))
        for test, name, fill in (("make_parse_rbn", "make_parse_rbn", make_parse),
                                 ("make_parse_rbn_longs", "make_parse_rbn_longs", make_parse),
                                 ("compare_dates", "compare_dates_chronaut2", compare_dates)):
            win = open_test(app, frame, test)
            fill(app, win)
            app.screenshot(win, os.path.join(out, f"{name}.png"))
            app.close(win)
            app.window_gone(win)
        app.close(frame)
        app.wait_exit()

        app = session.run(chronaut3)
        win = app.window(CALCULATOR)
        compare_dates(app, win)
        app.screenshot(win, os.path.join(out, "compare_dates_chronaut3.png"))
        app.close(win)
        app.wait_exit()
    print(f"screenshots in {out}")


if __name__ == "__main__":
    main()
