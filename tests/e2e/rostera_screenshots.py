#!/usr/bin/python3
"""Screenshots of Rostera for the README, taken under Xvfb with openbox: the browse window with
a few people typed in through the form as a person would, both sort orders, and the form.

    tests/e2e/rostera_screenshots.py build/default [docs/screenshots]
"""

import os
import sys

from xsession import Session

PEOPLE = (("Ada", "Lovelace", "F"), ("Alan", "Turing", "M"), ("Grace", "Hopper", "F"),
          ("Edsger", "Dijkstra", "M"), ("Barbara", "Liskov", "F"))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/default"
    out = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "docs/screenshots")
    # The scenario helpers of the end-to-end test, on this build's program.
    os.environ["E2E_ROSTERA"] = os.path.abspath(os.path.join(build, "programs", "rostera",
                                                             "rostera"))
    from rostera_e2e import Roster, club
    with Session("rostera_screenshots") as session:
        roster = Roster(session, club(session))
        app = roster.app
        for first, last, gender in PEOPLE:
            form = roster.form(["Insert"], "Record Will Be Added")
            roster.fill(form, first, last, gender)
            roster.ok(form)
        app.screenshot(roster.browse, os.path.join(out, "rostera_browse.png"))
        app.key(roster.browse, "alt+2")  # the second tab: by last name
        app.screenshot(roster.browse, os.path.join(out, "rostera_browse_by_last_name.png"))
        form = roster.form(["Return"], "Record Will Be Changed")
        app.screenshot(form, os.path.join(out, "rostera_form.png"))
        app.key(form, "alt+c")  # Cancel: nothing changed, nothing asked
        app.window_gone(form)
        roster.greeting()
        roster.close()
    print(f"screenshots in {out}")


if __name__ == "__main__":
    main()
