#!/usr/bin/env python3
"""Tests of the link checker (scripts/check-links.py): GitHub's anchors, and a small project of
pages with good and broken links."""
import importlib.util
import tempfile
import textwrap
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "check-links.py"
module_source = importlib.util.spec_from_file_location("check_links", SCRIPT)
check_links = importlib.util.module_from_spec(module_source)
module_source.loader.exec_module(check_links)


class Anchors(unittest.TestCase):
    def test_headings_become_githubs_anchors(self):
        cases = [
            ("Checking a download", "checking-a-download"),
            ("The Add/Remove Programs entry", "the-addremove-programs-entry"),
            ("Wyłączanie i włączanie komunikatu przy logowaniu", "wyłączanie-i-włączanie-komunikatu-przy-logowaniu"),
            ("`Vevedozaduzud.exe` and `user32.dll`", "vevedozaduzudexe-and-user32dll"),
            ("Start-up (on Linux): 1.02 × goal", "start-up-on-linux-102--goal"),
            ("[Signing](publishing.md) in CI", "signing-in-ci"),
            ("snake_case kept", "snake_case-kept"),
        ]
        for heading, anchor in cases:
            with self.subTest(heading=heading):
                self.assertEqual(check_links.slug(check_links.heading_text(heading)), anchor)


PAGES = {
    "README.md": """\
        # Front

        [guide](docs/guide.md), [its part](docs/guide.md#zwykłe-kroki), [again](docs/guide.md#steps-1)
        ![picture](docs/picture.png) [folder](docs/) [here](#front) [site](https://example.org/x#y)

        ```sh
        [not a link](nowhere.md)
        ```
        `[nor this](nowhere.md)`
        """,
    "docs/guide.md": """\
        # Steps

        ## Zwykłe kroki

        ## Steps

        Setext heading
        --------------

        <a name="kept-name"></a>
        [back](../README.md#front) [setext](#setext-heading) [named](#kept-name)
        """,
    "docs/picture.png": "",
}


class Project(unittest.TestCase):
    def check(self, extra=None):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            for name, text in {**PAGES, **(extra or {})}.items():
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_text(textwrap.dedent(text), encoding="utf-8")
            return check_links.broken_links(root)

    def test_good_links_pass(self):
        self.assertEqual(self.check(), [])

    def test_broken_links_are_named(self):
        cases = [
            ("[gone](docs/gone.md)", "docs/gone.md: no such file or folder"),
            ("![gone](docs/gone.png)", "docs/gone.png: no such file or folder"),
            ("[bad anchor](docs/guide.md#no-such-part)", "no heading with the anchor #no-such-part"),
            ("[third steps](docs/guide.md#steps-2)", "no heading with the anchor #steps-2"),
            ("[own page](#nowhere)", "no heading with the anchor #nowhere"),
            ('<img src="docs/gone.png">', "docs/gone.png: no such file or folder"),
            ("[out](../../etc/passwd)", "outside the project"),
        ]
        for link, message in cases:
            with self.subTest(link=link):
                problems = self.check({"extra.md": f"# Extra\n\n{link}\n"})
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(message, problems[0])
                self.assertTrue(problems[0].startswith("extra.md:3: "), problems[0])


if __name__ == "__main__":
    unittest.main()
