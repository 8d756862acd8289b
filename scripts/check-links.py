#!/usr/bin/env python3
"""Checks the links of the project's Markdown files: every relative link must name a file or
folder that exists, and every #anchor a heading of the page it points into, as GitHub names
headings. Links to other sites are not followed. Prints one line per broken link; exit 1 if any.

Usage: check-links.py [ROOT]   (default: the checkout this script belongs to)
"""
import os
import re
import sys
import unicodedata
from pathlib import Path
from urllib.parse import unquote

SKIPPED_FOLDERS = {"build", "node_modules"}

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
ATX_HEADING = re.compile(r"^ {0,3}(#{1,6})(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$")
SETEXT_UNDERLINE = re.compile(r"^ {0,3}(=+|-+)[ \t]*$")
CODE_SPAN = re.compile(r"(`+)(?:.+?)\1")
# [text](target) and ![alt](target); the target may be <in angle brackets> and carry a "title".
INLINE_LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*(<[^>]*>|[^\s)]+)(?:\s+(?:\"[^\"]*\"|'[^']*'))?\s*\)")
REFERENCE_DEFINITION = re.compile(r"^ {0,3}\[[^\]]+\]:\s*(<[^>]*>|\S+)")
HTML_TARGET = re.compile(r"<(?:a|img)\b[^>]*?\b(?:href|src)\s*=\s*[\"']([^\"']*)[\"']", re.IGNORECASE)
HTML_ANCHOR = re.compile(r"<a\b[^>]*?\b(?:name|id)\s*=\s*[\"']([^\"']+)[\"']", re.IGNORECASE)
EXTERNAL = re.compile(r"^[a-zA-Z][a-zA-Z0-9+.-]*:|^//")


def heading_text(markdown):
    """The text a heading shows: links reduced to their text, code and emphasis marks dropped."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", markdown)
    text = re.sub(r"<[^>]+>", "", text)
    return text.replace("`", "").replace("*", "").strip()


def slug(text):
    """GitHub's anchor for a heading's text: lower case, letters, digits, marks, '_' and '-'
    kept, spaces made '-', anything else dropped (a '/' or '.' simply disappears)."""
    kept = []
    for c in text.lower():
        if c == " ":
            kept.append("-")
        elif c in "-_" or unicodedata.category(c)[0] in "LNM":
            kept.append(c)
    return "".join(kept)


def read_lines(path):
    """The file's lines outside fenced code blocks (their numbers kept), code spans blanked."""
    fence = None
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        opening = FENCE.match(line)
        if fence:
            if opening and opening.group(1)[0] == fence[0] and len(opening.group(1)) >= len(fence):
                fence = None
            continue
        if opening:
            fence = opening.group(1)
            continue
        yield number, CODE_SPAN.sub("", line)


def anchors(path):
    """Every anchor a page offers: its headings' slugs (repeats numbered -1, -2, ... as GitHub
    does) and the names of its HTML anchors."""
    found, seen = set(), {}
    previous = None
    for _, line in read_lines(path):
        text = None
        atx = ATX_HEADING.match(line)
        if atx:
            text = atx.group(2) or ""
        elif previous and previous.strip() and SETEXT_UNDERLINE.match(line) \
                and not ATX_HEADING.match(previous) and not previous.lstrip().startswith(("-", "*", ">", "|")):
            text = previous
        if text is not None:
            base = slug(heading_text(text))
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if count == 0 else f"{base}-{count}")
        found.update(HTML_ANCHOR.findall(line))
        previous = line
    return found


def targets(path):
    """(line number, target) of each link in a page, outside code."""
    for number, line in read_lines(path):
        for match in INLINE_LINK.finditer(line):
            yield number, match.group(1)
        definition = REFERENCE_DEFINITION.match(line)
        if definition:
            yield number, definition.group(1)
        for target in HTML_TARGET.findall(line):
            yield number, target


def markdown_files(root):
    for folder, folders, files in os.walk(root):
        folders[:] = sorted(f for f in folders if not f.startswith(".") and f not in SKIPPED_FOLDERS)
        for name in sorted(files):
            if name.lower().endswith(".md"):
                yield Path(folder) / name


def broken_links(root):
    """One message per link that does not resolve, for every Markdown file under root."""
    root = Path(root).resolve()
    cache = {}
    problems = []
    for page in markdown_files(root):
        where = page.relative_to(root)
        for number, target in targets(page):
            target = target.strip("<>")
            if not target or EXTERNAL.match(target):
                continue
            file_part, _, anchor = target.partition("#")
            destination = (page.parent / unquote(file_part)).resolve() if file_part else page
            if file_part.startswith("/"):
                destination = (root / unquote(file_part).lstrip("/")).resolve()
            if not destination.exists():
                problems.append(f"{where}:{number}: {target}: no such file or folder")
                continue
            if root != destination and root not in destination.parents:
                problems.append(f"{where}:{number}: {target}: outside the project")
                continue
            if anchor and destination.suffix.lower() == ".md":
                if destination not in cache:
                    cache[destination] = anchors(destination)
                if unquote(anchor) not in cache[destination]:
                    problems.append(f"{where}:{number}: {target}: no heading with the anchor #{anchor}")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent
    problems = broken_links(root)
    for problem in problems:
        print(problem)
    pages = sum(1 for _ in markdown_files(Path(root)))
    print(f"{pages} Markdown files, {len(problems)} broken links")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
