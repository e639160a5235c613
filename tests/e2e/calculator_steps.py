"""What the calculator tests do alike: open a calculator from Chronaut2's Tests menu, and type
a date and a time as a person fills them in."""

FRAME, CALCULATOR = "Chronaut 2", "Chronaut2"  # the frame's caption, every calculator's
# The Tests menu, top down: the Longs window comes first.
TESTS = ("make_parse_rbn_longs", "make_parse_rbn", "compare_dates")


def choose_test(app, frame, test):
    """Chooses the calculator `test` (a name of TESTS) in the frame's Tests menu."""
    app.key(frame, "alt+t", *(["Down"] * TESTS.index(test)), "Return")


def open_test(app, frame, test, known=()):
    """Chooses the calculator and waits for its window (not one of `known`); returns its id."""
    choose_test(app, frame, test)
    return app.window(CALCULATOR, exclude=known)


def date_and_time(app, win, date, time):
    """Types `date` over the focused date field's text and `time` into the time field after it,
    and leaves the time with Tab, which computes from both."""
    app.key(win, "ctrl+a")
    app.type(win, date)
    app.key(win, "Tab")
    app.type(win, time)
    app.key(win, "Tab")
