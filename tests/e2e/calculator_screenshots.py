#!/usr/bin/env python3
"""Screenshots of the calculator programs for the README, taken under Xvfb with openbox: the
frame of Chronaut2, its three calculator windows and the only window of Chronaut3, each with a
worked example typed in as a person would.

    tests/e2e/calculator_screenshots.py build/default [docs/screenshots]
"""

import os
import sys

from xsession import Session


def compare_dates(app, win):
    app.key(win, "ctrl+a")
    app.type(win, "4/24/11")
    app.key(win, "Tab")
    app.type(win, "8:30:00.00")
    app.key(win, "Tab", "ctrl+a")
    app.type(win, "4/25/11")
    app.key(win, "Tab")
    app.type(win, "17:45:30.00")
    app.key(win, "Tab")
    app.wait_field("Chronaut2", "Day Component", "1")


def make_parse(app, win):
    app.key(win, "ctrl+a")
    app.type(win, "4/24/11")
    app.key(win, "Tab")
    app.type(win, "12:00:00.00")
    app.key(win, "Tab")
    app.wait_field("Chronaut2", "Star Date", "76818.5000001")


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
        # The Tests menu lists the Longs window first.
        for downs, name, fill in ((1, "make_parse_rbn", make_parse),
                                  (0, "make_parse_rbn_longs", make_parse),
                                  (2, "compare_dates_chronaut2", compare_dates)):
            app.key(frame, "alt+t", *(["Down"] * downs), "Return")
            win = app.window("Chronaut2")
            fill(app, win)
            app.screenshot(win, os.path.join(out, f"{name}.png"))
            app.close(win)
            app.window_gone(win)
        app.close(frame)
        app.wait_exit()

        app = session.run(chronaut3)
        win = app.window("Chronaut2")
        compare_dates(app, win)
        app.screenshot(win, os.path.join(out, "compare_dates_chronaut3.png"))
        app.close(win)
        app.wait_exit()
    print(f"screenshots in {out}")


if __name__ == "__main__":
    main()
