#!/usr/bin/env python3
"""The link checker catches what it must, and nothing else: each case is a small tree of
Markdown files, checked by check_links.py as the tests run it, with the exit code and the
lines it must print.

    check_links_test.py CHECK_LINKS_PY WORK_DIR
"""
import os
import shutil
import subprocess
import sys
import unittest

CHECKER = None
WORK = None

# A tree in which every link resolves: each kind of link and heading the checker must follow.
GOOD_TREE = {
    "README.md": """# The project

See [the guide](docs/guide.md), its [options](docs/guide.md#options-and-flags),
[the second Usage](docs/guide.md#usage-1), [a folder](docs/), [code](src/main.c),
[line 3 of it](src/main.c#L3), [below](#a-heading-with-code-and-punctuation-yes),
[setext](docs/guide.md#setext-heading),
[an anchor of our own](#kept-here), [with a title](docs/guide.md "the guide"),
[encoded](docs/with%20space.md) and ![an image](docs/picture.png).
External links are not followed: [web](https://example.invalid/x#y), <mailto:a@b.invalid>.

## A heading with `code` and punctuation: (yes)!

<a name="kept-here"></a>
Code is not read: `[not a link](missing.md)`

```md
[not a link either](missing.md)
# not a heading
```

[reference]: docs/guide.md#usage
""",
    "docs/guide.md": """# Guide

Back [up](../README.md#the-project); [here](#guide).

## Usage

## Options and flags

## Usage

Setext heading
--------------
""",
    "docs/with space.md": "# Spaced\n",
    "docs/picture.png": "",
    "src/main.c": "int main(void) {\n  return 0;\n}\n",
}

# Each case adds one file to the good tree and says what the checker must report about it.
BROKEN_CASES = [
    ("a file that does not exist", {"case.md": "# C\n\n[x](docs/missing.md)\n"},
     ["case.md:3: docs/missing.md: no such file or folder in the tree"]),
    ("an anchor of the same file that no heading makes", {"case.md": "# C\n\n[x](#nowhere)\n"},
     ["case.md:3: #nowhere: no heading of case.md has the anchor #nowhere"]),
    ("an anchor that no heading of the other file makes",
     {"docs/case.md": "# C\n\n[x](../README.md#the-projects)\n"},
     ["docs/case.md:3: ../README.md#the-projects: no heading of README.md has the anchor "
      "#the-projects"]),
    ("a third heading of a name that appears twice",
     {"case.md": "# C\n\n[x](docs/guide.md#usage-2)\n"},
     ["case.md:3: docs/guide.md#usage-2: no heading of docs/guide.md has the anchor #usage-2"]),
    ("a heading's anchor written in upper case", {"case.md": "# C\n\n[x](docs/guide.md#Usage)\n"},
     ["case.md:3: docs/guide.md#Usage: no heading of docs/guide.md has the anchor #Usage"]),
    ("a link relative to the wrong folder", {"docs/case.md": "# C\n\n[x](README.md)\n"},
     ["docs/case.md:3: README.md: no such file or folder in the tree"]),
    ("a link out of the tree", {"case.md": "# C\n\n[x](../outside.md)\n"},
     ["case.md:3: ../outside.md: points outside the tree"]),
    ("a broken reference definition", {"case.md": "# C\n\n[ref]: docs/gone.md\n"},
     ["case.md:3: docs/gone.md: no such file or folder in the tree"]),
    ("an anchor into a folder", {"case.md": "# C\n\n[x](docs/#guide)\n"},
     ["case.md:3: docs/#guide: a folder has no anchor #guide"]),
    ("a named anchor into a code file", {"case.md": "# C\n\n[x](src/main.c#main)\n"},
     ["case.md:3: src/main.c#main: src/main.c is no Markdown file, so it has no anchor #main"]),
    ("a heading inside a code block makes no anchor",
     {"case.md": "# C\n\n```\n# fenced\n```\n[x](#fenced)\n"},
     ["case.md:6: #fenced: no heading of case.md has the anchor #fenced"]),
    ("every broken link of a file, each on its line",
     {"case.md": "# C\n\n[a](a.md) and [b](#b)\n\n[c](docs/guide.md#c)\n"},
     ["case.md:3: a.md: no such file or folder in the tree",
      "case.md:3: #b: no heading of case.md has the anchor #b",
      "case.md:5: docs/guide.md#c: no heading of docs/guide.md has the anchor #c"]),
]


def make_tree(name, files):
    root = os.path.join(WORK, name)
    shutil.rmtree(root, ignore_errors=True)
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as handle:
            handle.write(text)
    return root


def check(root):
    run = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
    return run.returncode, run.stdout.splitlines()


class LinkCheckerTest(unittest.TestCase):
    def test_a_tree_whose_links_all_resolve_passes(self):
        status, lines = check(make_tree("good", GOOD_TREE))
        self.assertEqual(status, 0, "\n".join(lines))
        # Fourteen links in README.md (the web link too, not the autolink nor those in code),
        # two in docs/guide.md: each was found, so each was followed.
        self.assertEqual(lines, ["ok: 16 links in 3 files resolve"])

    def test_each_broken_link_fails_and_is_named(self):
        for number, (what, change, expected) in enumerate(BROKEN_CASES):
            with self.subTest(what):
                status, lines = check(make_tree(f"broken{number}", {**GOOD_TREE, **change}))
                self.assertEqual(status, 1, "\n".join(lines))
                self.assertEqual(lines[:-1], expected)
                self.assertTrue(lines[-1].startswith(f"FAIL: {len(expected)} of "), lines)

    def test_in_a_work_tree_ignored_files_are_no_targets_and_not_read(self):
        files = {**GOOD_TREE,
                 ".gitignore": "/build/\n",
                 "build/notes.md": "[x](nowhere.md)\n",
                 "docs/case.md": "# C\n\n[built](../build/notes.md)\n"}
        root = make_tree("work_tree", files)
        subprocess.run(["git", "init", "-q", root], check=True)
        status, lines = check(root)
        self.assertEqual(status, 1, "\n".join(lines))
        self.assertEqual(lines[:-1],
                         ["docs/case.md:3: ../build/notes.md: no such file or folder in the tree"])

    def test_a_wrong_command_line_is_refused(self):
        run = subprocess.run([sys.executable, CHECKER], capture_output=True, text=True)
        self.assertEqual(run.returncode, 2)
        self.assertIn("usage:", run.stderr)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: check_links_test.py CHECK_LINKS_PY WORK_DIR")
    CHECKER, WORK = sys.argv[1], sys.argv[2]
    os.makedirs(WORK, exist_ok=True)
    unittest.main(argv=sys.argv[:1], verbosity=2)
