"""Checks of the Linux installation: the desktop entries, the icon theme's images, what
`cmake --install` puts where for each kind of prefix, and the Debian package (its contents,
relations and lintian's verdict)."""

import configparser
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD_DIR = os.environ["BUILD_DIR"]
SOURCE_DIR = os.environ["SOURCE_DIR"]
ENTRIES = os.path.join(SOURCE_DIR, "packaging", "linux")
RESOURCES = os.path.join(SOURCE_DIR, "shell", "resources")
AUTOSTART_ENTRY = "vevedozaduzud-autostart.desktop"
METAINFO_ID = "invalid.no_address.vevedozaduzud"
MENU_ENTRY = "vevedozaduzud.desktop"


def read_entry(path):
    """The [Desktop Entry] group of a desktop entry file, keys as written (Name[pl] etc.)."""
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str
    if not parser.read(path, encoding="utf-8"):
        raise AssertionError(f"no entry at {path}")
    return dict(parser["Desktop Entry"])


def validate(path):
    """desktop-file-validate's complaints about one entry ('' when none)."""
    done = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
    return (done.stdout + done.stderr).strip() or ("" if done.returncode == 0 else "failed")


class Entries(unittest.TestCase):
    KEYS = ("Type", "Name", "Name[pl]", "Comment", "Comment[pl]", "Icon", "TryExec", "Exec")

    def test_each_entry_is_valid_and_complete(self):
        for name in (MENU_ENTRY, AUTOSTART_ENTRY):
            with self.subTest(entry=name):
                path = os.path.join(ENTRIES, name)
                self.assertEqual(validate(path), "")
                entry = read_entry(path)
                self.assertEqual([k for k in self.KEYS if not entry.get(k)], [])
                self.assertEqual(entry["Exec"], "vevedozaduzud")
                # An entry left behind by a removed package starts nothing.
                self.assertEqual(entry["TryExec"], "vevedozaduzud")
                self.assertEqual(entry["Icon"], "vevedozaduzud")
                # Hidden or NoDisplay would keep it out of the menu or the start-up settings.
                self.assertNotIn("Hidden", entry)
                self.assertNotIn("NoDisplay", entry)
        self.assertIn("Categories", read_entry(os.path.join(ENTRIES, MENU_ENTRY)))

    def test_the_validator_rejects_a_broken_entry(self):
        # The check above is only as good as the validator's reading of our files.
        with tempfile.TemporaryDirectory() as folder:
            broken = os.path.join(folder, MENU_ENTRY)
            with open(os.path.join(ENTRIES, MENU_ENTRY), encoding="utf-8") as f:
                text = f.read()
            with open(broken, "w", encoding="utf-8") as f:
                f.write(text.replace("Type=Application\n", ""))
            self.assertIn("Type", validate(broken))


class Metainfo(unittest.TestCase):
    """The software-centre metadata: valid for AppStream's own validator, its releases those of
    the changelog."""

    def validate(self, path):
        done = subprocess.run(["appstreamcli", "validate", "--pedantic", "--no-net", "--no-color", path],
                              capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr

    def write(self, changelog, folder):
        """The metainfo file made from `changelog` (text), as the build makes it."""
        source = os.path.join(folder, "CHANGELOG.md")
        with open(source, "w", encoding="utf-8") as f:
            f.write(changelog)
        output = os.path.join(folder, f"{METAINFO_ID}.metainfo.xml")
        subprocess.run(["cmake", f"-DTEMPLATE={ENTRIES}/vevedozaduzud.metainfo.xml.in",
                        f"-DCHANGELOG={source}", f"-DID={METAINFO_ID}", f"-DOUTPUT={output}",
                        "-P", os.path.join(ENTRIES, "metainfo.cmake")], check=True, capture_output=True)
        return output

    def test_the_built_metainfo_validates_with_the_changelogs_releases(self):
        path = os.path.join(BUILD_DIR, f"{METAINFO_ID}.metainfo.xml")
        status, output = self.validate(path)
        print(output, end="")
        self.assertEqual(status, 0, output)
        with open(path, encoding="utf-8") as f:
            releases = re.findall(r'<release version="([^"]+)" date="([^"]+)">', f.read())
        with open(os.path.join(SOURCE_DIR, "CHANGELOG.md"), encoding="utf-8") as f:
            dated = re.findall(r"^## \[(\d[^\]]*)\] - (\d{4}-\d\d-\d\d)$", f.read(), re.M)
        self.assertEqual(releases, dated)
        self.assertTrue(releases)

    def test_notes_with_markup_and_continued_lines_stay_valid(self):
        changelog = ("# Changelog\n\n## [Unreleased]\n- not yet\n\n## [2.0.0] - 2027-01-02\n\nA <b> & c.\n\n"
                     "### Fixed\n- `a < b` & [a link](https://example.org/x)\n  continued; here\n- second\n\n"
                     "## [1.0.0] - 2026-01-01\n### Added\n- first\n")
        with tempfile.TemporaryDirectory() as folder:
            path = self.write(changelog, folder)
            status, output = self.validate(path)
            self.assertEqual(status, 0, output)
            with open(path, encoding="utf-8") as f:
                text = f.read()
        self.assertIn("<li>a &lt; b &amp; a link continued; here</li>", text)
        self.assertIn("<p>A &lt;b&gt; &amp; c.</p>", text)
        self.assertEqual(re.findall(r'<release version="([^"]+)"', text), ["2.0.0", "1.0.0"])
        self.assertNotIn("not yet", text)


class IconImages(unittest.TestCase):
    def test_committed_images_are_what_the_icon_generator_makes(self):
        sys.dont_write_bytecode = True  # nothing written into the sources
        sys.path.insert(0, RESOURCES)
        import make_globe_icon
        for scale in make_globe_icon.PNG_SCALES:
            name = make_globe_icon.png_name(scale)
            with self.subTest(image=name), open(os.path.join(RESOURCES, name), "rb") as png:
                self.assertEqual(png.read(), make_globe_icon.png(scale))


def keep_install_manifest():
    """Returns a function that puts the build's install_manifest.txt back as it is now: the
    tests' own installs (cpack's too) overwrite it, and a user's uninstall reads it."""
    path = os.path.join(BUILD_DIR, "install_manifest.txt")
    try:
        with open(path, "rb") as f:
            saved = f.read()
    except FileNotFoundError:
        saved = None

    def restore():
        if saved is None:
            if os.path.exists(path):
                os.remove(path)
        else:
            with open(path, "wb") as f:
                f.write(saved)
    return restore


def install(prefix, env, destdir=None):
    """`cmake --install` of the build into `prefix` under `env` (and DESTDIR); returns its output."""
    env = dict(env)
    if destdir:
        env["DESTDIR"] = destdir
    # A umask that lets the group write: installed files get their own modes all the same.
    done = subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", prefix], env=env,
                          capture_output=True, text=True, preexec_fn=lambda: os.umask(0o002))
    if done.returncode != 0:
        raise AssertionError(f"cmake --install failed:\n{done.stdout}{done.stderr}")
    return done.stdout


class Install(unittest.TestCase):
    FILES = ("bin/vevedozaduzud", "share/applications/vevedozaduzud.desktop",
             "share/icons/hicolor/32x32/apps/vevedozaduzud.png",
             "share/icons/hicolor/64x64/apps/vevedozaduzud.png",
             "share/man/man1/vevedozaduzud.1.gz",
             f"share/metainfo/{METAINFO_ID}.metainfo.xml")

    def setUp(self):
        self.addCleanup(keep_install_manifest())
        self.folder = tempfile.mkdtemp(prefix="vevedozaduzud-install-")
        self.addCleanup(shutil.rmtree, self.folder)
        self.home = os.path.join(self.folder, "home")
        os.mkdir(self.home)
        self.env = {k: v for k, v in os.environ.items() if k not in ("XDG_CONFIG_HOME", "DESTDIR")}
        self.env["HOME"] = self.home

    def test_each_prefix_puts_everything_in_place(self):
        home, root = self.home, os.path.join(self.folder, "root")
        other = os.path.join(self.folder, "opt", "vevedozaduzud")
        # prefix, DESTDIR, XDG_CONFIG_HOME, where the files land, the autostart folder, Exec
        cases = (
            (f"{home}/.local", None, None, f"{home}/.local", f"{home}/.config/autostart",
             f"{home}/.local/bin/vevedozaduzud"),
            (f"{home}/.local", None, f"{home}/settings", f"{home}/.local", f"{home}/settings/autostart",
             f"{home}/.local/bin/vevedozaduzud"),
            ("/usr", root, None, f"{root}/usr", f"{root}/etc/xdg/autostart", "vevedozaduzud"),
            ("/usr/local", root, None, f"{root}/usr/local", f"{root}/etc/xdg/autostart", "vevedozaduzud"),
            (other, None, None, other, f"{other}/etc/xdg/autostart", f"{other}/bin/vevedozaduzud"),
        )
        for prefix, destdir, config, files, autostart, command in cases:
            with self.subTest(prefix=prefix, destdir=destdir, config=config):
                env = dict(self.env)
                if config:
                    env["XDG_CONFIG_HOME"] = config
                install(prefix, env, destdir)
                self.assertEqual([f for f in self.FILES if not os.path.isfile(os.path.join(files, f))], [])
                self.assertTrue(os.access(os.path.join(files, "bin/vevedozaduzud"), os.X_OK))
                for entry in (os.path.join(files, "share/applications/vevedozaduzud.desktop"),
                              os.path.join(autostart, "vevedozaduzud.desktop")):
                    self.assertEqual(read_entry(entry)["Exec"], command, entry)
                    self.assertEqual(read_entry(entry)["TryExec"], command, entry)
                    self.assertEqual(validate(entry), "")
                    self.assertEqual(os.stat(entry).st_mode & 0o777, 0o644, entry)
                # The install's list of files, which uninstalling reads, holds the entries too,
                # like the other files without DESTDIR.
                listed = os.path.join(autostart, "vevedozaduzud.desktop")[len(destdir or ""):]
                with open(os.path.join(BUILD_DIR, "install_manifest.txt"), encoding="utf-8") as f:
                    self.assertIn(listed, f.read().splitlines())
                shutil.rmtree(root, ignore_errors=True)

    def test_an_autostart_runner_starts_it_unless_the_user_switched_it_off(self):
        root = os.path.join(self.folder, "root")
        install("/usr", self.env, root)
        # The session's PATH finds the installed program, as /usr/bin is found at a login.
        env = dict(self.env, XDG_CONFIG_DIRS=os.path.join(root, "etc", "xdg"),
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   PATH=f"{root}/usr/bin:{self.env['PATH']}")

        def started():
            # dex's dry run names each command that it would start at login.
            done = subprocess.run(["dex", "--autostart", "--dry-run"], env=env, capture_output=True,
                                  text=True, check=True)
            return [line for line in (done.stdout + done.stderr).splitlines() if "vevedozaduzud" in line]

        self.assertEqual(started(), ["Executing command: vevedozaduzud"])
        # The program gone, as after `apt remove` (the entry, a conffile, stays): nothing starts.
        program = os.path.join(root, "usr", "bin", "vevedozaduzud")
        os.rename(program, program + ".removed")
        self.assertEqual(started(), [])
        os.rename(program + ".removed", program)
        # The README's way of switching it off: the entry under the same name, Hidden=true added.
        user = os.path.join(self.home, ".config", "autostart")
        os.makedirs(user)
        with open(os.path.join(root, "etc", "xdg", "autostart", "vevedozaduzud.desktop"), encoding="utf-8") as f:
            entry = f.read()
        with open(os.path.join(user, "vevedozaduzud.desktop"), "w", encoding="utf-8") as f:
            f.write(entry + "Hidden=true\n")
        self.assertEqual(started(), [])

    def test_a_users_switched_off_autostart_entry_survives_a_new_install(self):
        prefix = os.path.join(self.home, ".local")
        install(prefix, self.env)
        # What a desktop's start-up settings write to switch the notice at login off.
        entry = os.path.join(self.home, ".config", "autostart", "vevedozaduzud.desktop")
        with open(entry, "a", encoding="utf-8") as f:
            f.write("Hidden=true\n")
        output = install(prefix, self.env)
        self.assertEqual(read_entry(entry).get("Hidden"), "true", output)
        # One switched on again (Hidden=false) is an ordinary entry: the install renews it.
        with open(entry, "w", encoding="utf-8") as f:
            f.write("[Desktop Entry]\nType=Application\nName=old\nExec=old\nHidden=false\n")
        install(prefix, self.env)
        self.assertEqual(read_entry(entry)["Exec"], f"{prefix}/bin/vevedozaduzud")


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="vevedozaduzud-deb-")
        restore = keep_install_manifest()
        done = subprocess.run(["cpack", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"),
                               "-B", cls.folder], capture_output=True, text=True)
        restore()
        if done.returncode != 0:
            shutil.rmtree(cls.folder)
            raise AssertionError(f"cpack failed:\n{done.stdout}{done.stderr}")
        [name] = [n for n in os.listdir(cls.folder) if n.endswith(".deb")]
        cls.deb = os.path.join(cls.folder, name)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def field(self, name):
        return subprocess.run(["dpkg-deb", "--field", self.deb, name], capture_output=True,
                               text=True, check=True).stdout.strip()

    def test_lintian_finds_no_error_and_no_warning(self):
        done = subprocess.run(["lintian", "--fail-on", "error,warning", "--no-tag-display-limit",
                               self.deb], capture_output=True, text=True)
        print(done.stdout, end="")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_installs_the_system_wide_files_with_the_autostart_entry_as_a_conffile(self):
        listing = subprocess.run(["dpkg-deb", "--contents", self.deb], capture_output=True,
                                 text=True, check=True).stdout
        paths = {line.split()[-1].lstrip(".") for line in listing.splitlines()}
        expected = {"/usr/" + f for f in Install.FILES} | {
            "/etc/xdg/autostart/vevedozaduzud.desktop",
            "/usr/share/doc/vevedozaduzud/copyright", "/usr/share/doc/vevedozaduzud/changelog.gz"}
        self.assertEqual(expected - paths, set())
        conffiles = subprocess.run(["dpkg-deb", "--info", self.deb, "conffiles"], capture_output=True,
                                   text=True, check=True).stdout.split()
        self.assertEqual(conffiles, ["/etc/xdg/autostart/vevedozaduzud.desktop"])

    def test_depends_on_what_the_program_links_and_only_recommends_gtk(self):
        depends = self.field("Depends")
        self.assertIn("libc6 (>= ", depends)
        self.assertNotIn("gtk", depends)
        self.assertEqual(self.field("Recommends"), "libgtk-3-0")


if __name__ == "__main__":
    unittest.main(verbosity=2)
