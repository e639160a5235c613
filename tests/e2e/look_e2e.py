"""The desktop's look under a real X server: Chronaut3 on a desktop whose platform theme gives a
dark palette draws its window in that palette's colours (nothing of its own chooses them), and
at a scale of 2 its window is twice as large as at 1."""

import os
import unittest

from look_screenshots import SCHEME, dark_desktop
from xsession import Session, program

CHRONAUT3 = program("E2E_CHRONAUT3")
CAPTION = "Chronaut2"
WINDOW_ROLE = 10  # the window background's place in the scheme's list of colours


def scheme_window_colour():
    with open(SCHEME, encoding="utf-8") as scheme:
        for line in scheme:
            if line.startswith("active_colors="):
                colour = line.split("=", 1)[1].split(",")[WINDOW_ROLE].strip()
                return tuple(int(colour[i:i + 2], 16) for i in (3, 5, 7))  # #aarrggbb
    raise AssertionError(f"no active colours in {SCHEME}")


def pixel(session, wid, x, y):
    """The colour of the window's pixel at (x, y) as the X server holds it."""
    path = os.path.join(session.root, "window.ppm")
    session.x(["import", "-window", wid, "-depth", "8", path])
    with open(path, "rb") as image:
        data = image.read()
    # Binary PPM: "P6", width, height, maximum, each after white space, then the rows.
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    at += 1
    width = int(fields[1])
    offset = at + 3 * (y * width + x)
    return tuple(data[offset:offset + 3])


class Look(unittest.TestCase):
    def test_the_desktops_dark_palette_and_scale_are_followed(self):
        # Room for the window at twice its size, which a smaller screen would make it shrink to.
        with Session("look", screen="2560x2048x24") as session:
            env = dark_desktop(session)
            sizes = {}
            for scale in ("1", "2"):
                app = session.run(CHRONAUT3, env={**env, "QT_SCALE_FACTOR": scale})
                win = app.window(CAPTION)
                sizes[scale] = app.geometry(win)[2:]
                # The window's background, clear of every control in its top left corner.
                self.assertEqual(pixel(session, win, 3, 3), scheme_window_colour(), scale)
                app.close(win)
                app.wait_exit()
            for one, two in zip(sizes["1"], sizes["2"]):
                self.assertAlmostEqual(two / one, 2.0, delta=0.05, msg=sizes)


if __name__ == "__main__":
    unittest.main()
