#!/usr/bin/env python3
"""Checks that every relative link and every #anchor in the tree's Markdown files resolves:

    check_links.py ROOT

The files are the *.md files of the git work tree at ROOT (tracked, or new and not ignored),
or, when ROOT is no work tree of its own, every *.md under it outside hidden folders and
build/. A link target must be one of the work tree's files or folders (nothing ignored, such
as build/); an anchor must be the GitHub slug of a heading of the file it points into, or an
id or name an HTML element there gives. Links in code (fenced blocks, `spans`) and links with
a scheme (https:, mailto:) are not followed.

Prints FILE:LINE: LINK: why for each broken link and exits 1; exits 0 when all resolve.
"""
import os
import re
import subprocess
import sys
from urllib.parse import unquote

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
ATX_HEADING = re.compile(r"^ {0,3}#{1,6}(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$")
SETEXT_UNDERLINE = re.compile(r"^ {0,3}(=+|-+)[ \t]*$")
HTML_ANCHOR = re.compile(r"<[a-zA-Z][^>]*?\s(?:id|name)\s*=\s*[\"']([^\"']+)[\"']")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
# [text](target "title") and ![alt](target); text may hold one level of brackets.
INLINE_LINK = re.compile(
    r"!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*(<[^>]*>|[^\s()]*(?:\([^\s()]*\)[^\s()]*)*)"
    r"(?:\s+(?:\"[^\"]*\"|'[^']*'|\([^)]*\)))?\s*\)")
REFERENCE_DEFINITION = re.compile(r"^ {0,3}\[[^\]]+\]:\s*(<[^>]*>|\S+)")
SCHEME = re.compile(r"^[a-zA-Z][a-zA-Z0-9+.-]*:")
CODE_LINE_ANCHOR = re.compile(r"^L\d+(?:-L\d+)?$")


def work_tree_files(root):
    """The work tree's files (tracked or new, never ignored), or None when root is no work
    tree's top folder."""
    try:
        top = subprocess.run(["git", "-C", root, "rev-parse", "--show-toplevel"],
                             capture_output=True, text=True, check=True).stdout.strip()
        if os.path.realpath(top) != os.path.realpath(root):
            return None
        listed = subprocess.run(
            ["git", "-C", root, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
            capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return None
    return {path for path in listed.split("\0")
            if path and os.path.isfile(os.path.join(root, path))}


def walked_files(root):
    found = set()
    for directory, folders, names in os.walk(root):
        folders[:] = [f for f in folders if not f.startswith(".") and
                      not (directory == root and f == "build")]
        for name in names:
            found.add(os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/"))
    return found


def folders_of(files):
    folders = {""}
    for path in files:
        parts = path.split("/")[:-1]
        for end in range(1, len(parts) + 1):
            folders.add("/".join(parts[:end]))
    return folders


def prose_lines(text):
    """(line number, line) of every line outside fenced code blocks."""
    fence = None
    for number, line in enumerate(text.splitlines(), start=1):
        opening = FENCE.match(line)
        if fence is not None:
            if opening and opening.group(1)[0] == fence[0] and len(opening.group(1)) >= len(fence):
                fence = None
            continue
        if opening:
            fence = opening.group(1)
            continue
        yield number, line


def heading_text_to_slug(text):
    """GitHub's anchor for a heading: its text as shown, lower case, without punctuation,
    each space a hyphen."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)  # a link shows as its text
    text = re.sub(r"<[^>]+>", "", text)
    text = text.replace("`", "").replace("*", "")
    text = re.sub(r"(?<!\w)_+|_+(?!\w)", "", text)  # _emphasis_, but snake_case stays
    return re.sub(r"[^\w\- ]", "", text.strip().lower()).replace(" ", "-")


def anchors_of(text):
    anchors = set()
    seen = {}
    previous = ""
    for _, line in prose_lines(text):
        heading = None
        atx = ATX_HEADING.match(line)
        if atx:
            heading = atx.group(1) or ""
        elif (SETEXT_UNDERLINE.match(line) and previous.strip() and "|" not in previous
              and not ATX_HEADING.match(previous)):
            heading = previous.strip()
        if heading is not None:
            slug = heading_text_to_slug(heading)
            count = seen.get(slug, 0)
            seen[slug] = count + 1
            anchors.add(slug if count == 0 else f"{slug}-{count}")
        anchors.update(HTML_ANCHOR.findall(line))
        previous = line
    return anchors


def links_of(text):
    for number, line in prose_lines(text):
        line = CODE_SPAN.sub(lambda m: " " * len(m.group(0)), line)
        for match in INLINE_LINK.finditer(line):
            yield number, match.group(1)
        definition = REFERENCE_DEFINITION.match(line)
        if definition:
            yield number, definition.group(1)


class Tree:
    def __init__(self, root):
        self.root = root
        files = work_tree_files(root)
        self.files = files if files is not None else walked_files(root)
        self.folders = folders_of(self.files)
        self._anchors = {}

    def markdown_files(self):
        return sorted(path for path in self.files if path.endswith(".md"))

    def read(self, path):
        with open(os.path.join(self.root, path), encoding="utf-8") as handle:
            return handle.read()

    def anchors(self, path):
        if path not in self._anchors:
            self._anchors[path] = anchors_of(self.read(path))
        return self._anchors[path]

    def why_broken(self, source, link):
        """None when link, written in source, resolves; else what is wrong with it."""
        target = link[1:-1] if link.startswith("<") else link
        if not target or SCHEME.match(target) or target.startswith("//"):
            return None
        path_part, _, anchor = target.partition("#")
        path_part = unquote(path_part.split("?")[0])
        if path_part:
            base = "" if path_part.startswith("/") else os.path.dirname(source)
            path = os.path.normpath(os.path.join(base, path_part.lstrip("/"))).replace(os.sep, "/")
            if path == ".":
                path = ""
            if path.startswith("../") or path == "..":
                return "points outside the tree"
            if path not in self.files and path not in self.folders:
                return "no such file or folder in the tree"
        else:
            path = source
        if not anchor:
            return None
        anchor = unquote(anchor)
        if path in self.folders:
            return f"a folder has no anchor #{anchor}"
        if not path.endswith(".md"):
            if CODE_LINE_ANCHOR.match(anchor):
                return None
            return f"{path} is no Markdown file, so it has no anchor #{anchor}"
        if anchor not in self.anchors(path):
            return f"no heading of {path} has the anchor #{anchor}"
        return None


def main(argv):
    if len(argv) != 2:
        print("usage: check_links.py ROOT", file=sys.stderr)
        return 2
    tree = Tree(argv[1])
    broken = 0
    links = 0
    documents = tree.markdown_files()
    for source in documents:
        for number, link in links_of(tree.read(source)):
            links += 1
            why = tree.why_broken(source, link)
            if why is not None:
                broken += 1
                print(f"{source}:{number}: {link}: {why}")
    if broken:
        print(f"FAIL: {broken} of {links} links in {len(documents)} files are broken")
        return 1
    print(f"ok: {links} links in {len(documents)} files resolve")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
