"""The map in docs/architecture.md names files, folders and functions in backquotes; each must
still be in the tree, so that the map cannot drift from the code unseen. A name with a slash or
an extension is a path (relative to the tree, or the end of a path in it; `name.*` is any
extension); a C++ name `A::B` is found where the tree spells `A::B`, or where a file declares
the class, struct or namespace A and has a B in it; a bare name must occur in the sources."""

import fnmatch
import os
import re
import sys
import tempfile
import unittest

ROOT = os.environ.get("MAP_ROOT", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
MAP = os.path.join(ROOT, "docs", "architecture.md")
SOURCES = (".h", ".cpp", ".py", ".cmake", ".txt", ".md", ".ts", ".json", ".in")
SKIP = {".git", "build", "node_modules"}

IDENTIFIER = re.compile(r"^[A-Za-z_]\w*(::[A-Za-z_]\w*)*$")
PATHLIKE = re.compile(r"^[\w./*-]+$")


def tree(root):
    """Every path of the tree, relative and with slashes, folders ending in one."""
    paths = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in SKIP and not d.startswith("build")]
        rel = os.path.relpath(folder, root).replace(os.sep, "/")
        prefix = "" if rel == "." else rel + "/"
        paths.extend(prefix + d + "/" for d in dirs)
        paths.extend(prefix + f for f in files)
    return paths


def read_sources(root, paths):
    texts = {}
    for p in paths:
        if p.endswith("/") or not (p.endswith(SOURCES) or os.path.basename(p) == "CMakeLists.txt"):
            continue
        if p.startswith("docs/"):
            continue  # the map itself proves nothing
        try:
            with open(os.path.join(root, p), encoding="utf-8", errors="replace") as f:
                texts[p] = f.read()
        except OSError:
            pass
    return texts


def names(text):
    """The backquoted names of a map, in order, each once."""
    seen = []
    for name in re.findall(r"`([^`\n]+)`", text):
        if name not in seen:
            seen.append(name)
    return seen


def is_path(name):
    return PATHLIKE.match(name) is not None and ("/" in name or re.search(r"\.(\w+|\*)$", name))


def path_present(name, paths):
    folder = name.endswith("/")
    pattern = name.rstrip("/")
    for p in paths:
        if folder and not p.endswith("/"):
            continue  # `name/` is a folder; `name` is a file or a folder
        p = p.rstrip("/")
        if fnmatch.fnmatchcase(p, pattern) or fnmatch.fnmatchcase(p, "*/" + pattern):
            return True
    return False


def identifier_present(name, texts):
    parts = name.split("::")
    last = re.escape(parts[-1])
    if len(parts) == 1:
        word = re.compile(r"\b" + last + r"\b")
        return any(word.search(t) for t in texts.values())
    spelled = re.compile(r"\b" + re.escape(name) + r"\b")
    owner = re.compile(r"^([ \t]*)(?:\w+[ \t]+)*(class|struct|namespace)[ \t]+"
                       + re.escape(parts[-2]) + r"\b[^;]*?\{", re.M)
    member = re.compile(r"\b(class|struct)\s+" + last + r"\b|\b" + last + r"\s*\(")
    for t in texts.values():
        if spelled.search(t):
            return True
        for m in owner.finditer(t):
            # A class's own body ends at its closing brace, indented as the class is.
            end = len(t) if m.group(2) == "namespace" else t.find("\n" + m.group(1) + "}", m.end())
            if member.search(t, m.end(), end if end >= 0 else len(t)):
                return True
    return False


def missing(map_text, root):
    """The names of a map that the tree at root no longer holds."""
    paths = tree(root)
    texts = read_sources(root, paths)
    gone = []
    for name in names(map_text):
        if is_path(name):
            if not path_present(name, paths):
                gone.append(name)
        elif IDENTIFIER.match(name):
            if not identifier_present(name, texts):
                gone.append(name)
    return gone


class MapTest(unittest.TestCase):
    def test_every_name_of_the_map_is_in_the_tree(self):
        with open(MAP, encoding="utf-8") as f:
            text = f.read()
        self.assertGreater(len(names(text)), 50, "the map names its files and functions")
        self.assertEqual(missing(text, ROOT), [])

    def test_a_name_gone_from_the_tree_is_found(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "shell"))
            with open(os.path.join(root, "shell", "frame.cpp"), "w") as f:
                f.write("namespace shell {\nvoid Enter();\n}\nint Frame::Prepare() { return 0; }\n"
                        "class Window {\n    void Take();\n};\n")
            cases = {
                "`shell/frame.cpp`": [], "`shell/frame.*`": [], "`frame.cpp`": [], "`shell/`": [],
                "`Frame::Prepare`": [], "`shell::Enter`": [], "`Window::Take`": [], "`Enter`": [],
                "`shell/gone.cpp`": ["shell/gone.cpp"], "`gone.*`": ["gone.*"],
                "`frame.cpp/`": ["frame.cpp/"], "`Frame::Finish`": ["Frame::Finish"],
                "`Window::Prepare`": ["Window::Prepare"], "`Gone`": ["Gone"],
                "`shell::Leave`": ["shell::Leave"],
                "`--folder` and `a b`": [],  # options and phrases are not names of the tree
            }
            for text, expected in cases.items():
                with self.subTest(text):
                    self.assertEqual(missing("| x | " + text + " |", root), expected)


if __name__ == "__main__":
    unittest.main(argv=sys.argv)
