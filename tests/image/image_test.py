"""Checks of the built Windows executable, read with pefile: header, imports, flags,
resources, manifest, build marker, size, the icon's pixels, and that two clean builds are
identical."""

import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

import pefile

import icon_pixels

IMAGE = os.environ["IMAGE"]
SOURCE_DIR = os.environ["SOURCE_DIR"]

RT_ICON = pefile.RESOURCE_TYPE["RT_ICON"]
RT_GROUP_ICON = pefile.RESOURCE_TYPE["RT_GROUP_ICON"]
RT_MANIFEST = pefile.RESOURCE_TYPE["RT_MANIFEST"]
US_ENGLISH = 1033
SIZE_LIMIT = 12 * 1024
# Every function the image imports, by library. A new import is a decision: each of these exists
# on the oldest 32-bit Windows with version 6 of the common controls. user32.dll is loaded only
# when a notice is shown, and there is no C runtime.
IMPORTS = {
    "kernel32.dll": {
        "ExitProcess", "GetACP", "GetCommandLineA", "GetLocalTime", "GetModuleHandleA", "GetProcAddress",
        "GetStartupInfoA", "GetSystemDirectoryA", "LoadLibraryA", "MultiByteToWideChar",
    },
}
MARKER = b"Vevedozaduzud build 013\0"
ASM = "{urn:schemas-microsoft-com:asm.v1}"


def resources(pe):
    """{type: {name or id: {language: bytes}}} of the image's resource tree."""
    tree = {}
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        names = tree.setdefault(rtype.id, {})
        for entry in rtype.directory.entries:
            key = str(entry.name) if entry.name is not None else entry.id
            for lang in entry.directory.entries:
                data = lang.data.struct
                names.setdefault(key, {})[lang.id] = pe.get_data(data.OffsetToData, data.Size)
    return tree


class Image(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(IMAGE)
        cls.tree = resources(cls.pe)

    def test_is_a_32_bit_x86_gui_program(self):
        self.assertEqual(self.pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"])
        self.assertEqual(self.pe.OPTIONAL_HEADER.Magic, pefile.OPTIONAL_HEADER_MAGIC_PE)
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem,
                         pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"])

    def test_imports_exactly_the_listed_functions(self):
        imported = {}
        for entry in self.pe.DIRECTORY_ENTRY_IMPORT:
            names = imported.setdefault(entry.dll.decode().lower(), set())
            names.update(item.name.decode() if item.name else f"#{item.ordinal}"
                         for item in entry.imports)
        self.assertEqual(imported, IMPORTS)

    def test_runs_no_c_runtime_start_up(self):
        # Thread-local storage would need the runtime's callbacks; the image has none.
        tls = self.pe.OPTIONAL_HEADER.DATA_DIRECTORY[
            pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_TLS"]]
        self.assertEqual((tls.VirtualAddress, tls.Size), (0, 0))
        # Windows enters the image at its own start-up, in the executable code.
        entry = self.pe.OPTIONAL_HEADER.AddressOfEntryPoint
        text = next(s for s in self.pe.sections if s.contains_rva(entry))
        self.assertTrue(text.IMAGE_SCN_MEM_EXECUTE, text.Name)

    def test_is_hardened(self):
        self.assertTrue(self.pe.OPTIONAL_HEADER.IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE)
        self.assertTrue(self.pe.OPTIONAL_HEADER.IMAGE_DLLCHARACTERISTICS_NX_COMPAT)
        self.assertFalse(self.pe.FILE_HEADER.IMAGE_FILE_RELOCS_STRIPPED)
        self.assertTrue(self.pe.DIRECTORY_ENTRY_BASERELOC, "randomisation needs relocations")
        for section in self.pe.sections:
            self.assertFalse(section.IMAGE_SCN_MEM_WRITE and section.IMAGE_SCN_MEM_EXECUTE,
                             section.Name)

    def test_has_no_link_time_stamp(self):
        self.assertEqual(self.pe.FILE_HEADER.TimeDateStamp, 0)

    def test_fits_the_size_limit(self):
        self.assertLessEqual(os.path.getsize(IMAGE), SIZE_LIMIT)

    def test_carries_only_the_icon_and_the_manifest(self):
        self.assertEqual(set(self.tree), {RT_ICON, RT_GROUP_ICON, RT_MANIFEST})
        self.assertEqual(set(self.tree[RT_GROUP_ICON]), {"A"})
        self.assertEqual(set(self.tree[RT_ICON]), {1, 2})
        self.assertEqual(set(self.tree[RT_MANIFEST]), {1})
        for names in self.tree.values():
            for languages in names.values():
                self.assertEqual(set(languages), {US_ENGLISH})

    def test_icon_group_lists_two_32_by_32_bitmaps(self):
        group = self.tree[RT_GROUP_ICON]["A"][US_ENGLISH]
        reserved, kind, count = struct.unpack_from("<HHH", group)
        self.assertEqual((reserved, kind, count), (0, 1, 2))
        expected = {1: (16, 4, 744), 2: (0, 8, 2216)}
        for i in range(count):
            (width, height, colours, _, planes, bits, size, icon_id) = struct.unpack_from(
                "<BBBBHHIH", group, 6 + 14 * i)
            with self.subTest(icon=icon_id):
                want_colours, want_bits, want_size = expected[icon_id]
                self.assertEqual((width, height, colours, planes, bits, size),
                                 (32, 32, want_colours, 1, want_bits, want_size))
                image = self.tree[RT_ICON][icon_id][US_ENGLISH]
                self.assertEqual(len(image), want_size)
                self.assertFalse(image.startswith(b"\x89PNG"))
                (header, bmp_width, bmp_height, bmp_planes, bmp_bits, compression) = \
                    struct.unpack_from("<IiiHHI", image)
                # Height counts the colour rows and the transparency mask rows.
                self.assertEqual((header, bmp_width, bmp_height, bmp_planes, bmp_bits, compression),
                                 (40, 32, 64, 1, want_bits, 0))
                palette = 4 * (1 << want_bits)
                pixels = 32 * 32 * want_bits // 8
                mask = 32 * 4
                self.assertEqual(len(image), header + palette + pixels + mask)
                # The corner is outside the globe: transparent.
                self.assertEqual(image[header + palette + pixels] & 0x80, 0x80)

    def test_manifest_is_exactly_as_intended(self):
        manifest = self.tree[RT_MANIFEST][1][US_ENGLISH]
        self.assertEqual(len(manifest), 670)
        self.assertFalse(manifest.startswith(b"\xef\xbb\xbf"))
        self.assertTrue(manifest.endswith(b"\r\n"))
        self.assertEqual(manifest.count(b"\n"), manifest.count(b"\r\n"), "every line ends in CR LF")
        self.assertEqual(manifest.count(b"\r"), manifest.count(b"\r\n"))
        manifest.decode("utf-8")
        self.assertTrue(manifest.startswith(
            b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'))

        root = ET.fromstring(manifest)
        self.assertEqual(root.tag, ASM + "assembly")
        self.assertEqual(root.attrib, {"manifestVersion": "1.0"})
        self.assertEqual([child.tag for child in root],
                         [ASM + "assemblyIdentity", ASM + "description", ASM + "dependency"])
        identity, description, dependency = root
        self.assertEqual(list(identity.attrib.items()), [
            ("name", "Zeriza.Apps.Vevedozaduzud"),
            ("processorArchitecture", "x86"),
            ("version", "1.0.0.0"),
            ("type", "win32"),
        ])
        self.assertEqual(description.text, "Vevedozaduzud")
        self.assertEqual([child.tag for child in dependency], [ASM + "dependentAssembly"])
        self.assertEqual([child.tag for child in dependency[0]], [ASM + "assemblyIdentity"])
        self.assertEqual(list(dependency[0][0].attrib.items()), [
            ("type", "win32"),
            ("name", "Microsoft.Windows.Common-Controls"),
            ("version", "6.0.0.0"),
            ("processorArchitecture", "x86"),
            ("publicKeyToken", "6595b64144ccf1df"),
            ("language", "*"),
        ])

    def test_build_marker_is_pointed_to_from_initialised_data(self):
        base = self.pe.OPTIONAL_HEADER.ImageBase
        # Searched section by section: pefile's mapped image keeps file bytes below the first
        # section, where a small image's file offsets can pass for addresses.
        found = [s.VirtualAddress + s.get_data().find(MARKER) for s in self.pe.sections
                 if MARKER in s.get_data()]
        self.assertEqual(len(found), 1, "build marker text missing or repeated")
        marker_rva = found[0]
        data = next(s for s in self.pe.sections if s.Name.rstrip(b"\0") == b".data")
        contents = data.get_data()
        pointer = struct.pack("<I", base + marker_rva)
        offset = contents.find(pointer)
        self.assertGreaterEqual(offset, 0, "no pointer to the marker in .data")
        pointer_rva = data.VirtualAddress + offset
        relocated = {entry.rva for block in self.pe.DIRECTORY_ENTRY_BASERELOC
                     for entry in block.entries
                     if entry.type == pefile.RELOCATION_TYPE["IMAGE_REL_BASED_HIGHLOW"]}
        self.assertIn(pointer_rva, relocated, "the pointer must move with the image")


def dib_parts(data):
    """Offsets of one icon image's palette, colour bits and mask, and its bits per pixel."""
    bits = struct.unpack_from("<H", data, 14)[0]
    palette = 40
    pixels = palette + 4 * (1 << bits)
    mask = len(data) - 32 * 4
    return bits, palette, pixels, mask


def recolour(change):
    """A mutation that passes every palette entry (r, g, b) through `change`."""
    def mutate(data):
        bits, palette, pixels, _ = dib_parts(data)
        out = bytearray(data)
        for at in range(palette, pixels, 4):
            b, g, r = out[at:at + 3]
            r, g, b = change(r, g, b)
            out[at:at + 3] = bytes((b, g, r))
        return bytes(out)
    return mutate


def set_mask(value):
    def mutate(data):
        *_, mask = dib_parts(data)
        return data[:mask] + bytes([value]) * (len(data) - mask)
    return mutate


def upside_down(data):
    _, _, pixels, mask = dib_parts(data)
    row = (mask - pixels) // 32
    rows = [data[at:at + row] for at in range(pixels, mask, row)]
    return data[:pixels] + b"".join(reversed(rows)) + data[mask:]


def thinner(data):
    """The globe's outermost ring made transparent."""
    *_, mask = dib_parts(data)
    out = bytearray(data)
    for y in range(32):
        for x in range(32):
            if math.hypot(x - icon_pixels.CENTRE, y - icon_pixels.CENTRE) > 14.5:
                out[mask + (31 - y) * 4 + x // 8] |= 0x80 >> (x % 8)
    return bytes(out)


def sea_blue(r, g, b):
    return (0, 0, 0xFF) if g > r and g > b else (r, g, b)


BOTH = (4, 8)
# Mutant icons: name, the images changed, the change, the check that must then fail.
MUTANTS = [
    ("all transparent", BOTH, set_mask(0xFF), "opaque round disc"),
    ("opaque square", BOTH, set_mask(0x00), "transparent corners"),
    ("all blue", BOTH, recolour(lambda r, g, b: (0, 0, 0xFF)), "blue sea and green land"),
    ("no land", BOTH, recolour(sea_blue), "blue sea and green land"),
    ("red sea (palette read as RGB)", BOTH, recolour(lambda r, g, b: (b, g, r)), "blue sea and green land"),
    ("green sea, blue land", BOTH, recolour(lambda r, g, b: (r, b, g)), "blue sea and green land"),
    ("16-colour globe upside down", (4,), upside_down, "same picture at both depths"),
    ("256-colour globe thinner", (8,), thinner, "same transparency mask"),
]


class IconPixels(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        icons = resources(pefile.PE(IMAGE))[RT_ICON]
        cls.dibs = [languages[US_ENGLISH] for languages in icons.values()]

    def decoded(self, bits_changed=(), change=None):
        images = {}
        for data in self.dibs:
            if dib_parts(data)[0] in bits_changed:
                data = change(data)
            bits, image = icon_pixels.decode_dib(data)
            images[bits] = image
        return images

    def test_icon_shows_a_globe_on_a_transparent_ground(self):
        self.assertEqual(icon_pixels.faults(self.decoded()), [])

    def test_mutant_icons_fail(self):
        for name, bits_changed, change, check in MUTANTS:
            with self.subTest(name):
                found = icon_pixels.faults(self.decoded(bits_changed, change))
                self.assertTrue(any(check in fault for fault in found), f"{check!r} not in {found}")


class IconSource(unittest.TestCase):
    def test_committed_icon_is_what_its_generator_makes(self):
        sys.dont_write_bytecode = True  # nothing written into the sources
        sys.path.insert(0, os.path.join(SOURCE_DIR, "shell", "resources"))
        import make_globe_icon
        with open(os.path.join(SOURCE_DIR, "shell", "resources", "globe.ico"), "rb") as ico:
            self.assertEqual(ico.read(), make_globe_icon.build())


class WithoutManifest(unittest.TestCase):
    """The test-only build without a manifest, which the Wine tests hold against the real one."""

    def test_differs_from_the_program_only_by_its_manifest(self):
        real, variant = pefile.PE(IMAGE), pefile.PE(os.environ["IMAGE_WITHOUT_MANIFEST"])
        sections = {s.Name: s.get_data() for s in real.sections if s.Name.rstrip(b"\0") != b".rsrc"}
        self.assertEqual({s.Name: s.get_data() for s in variant.sections if s.Name in sections}, sections)
        self.assertEqual(len(variant.sections), len(real.sections))
        expected = resources(real)
        del expected[RT_MANIFEST]
        self.assertEqual(resources(variant), expected)


class Reproducible(unittest.TestCase):
    def build_copy(self, folder):
        """A clean build of a copy of the sources in `folder`; returns the executable."""
        source = os.path.join(folder, "source")
        shutil.copytree(SOURCE_DIR, source, ignore=shutil.ignore_patterns("build", ".git"))
        for step in (["cmake", "--preset", "windows", "-DBUILD_TESTING=OFF"],
                     ["cmake", "--build", "--preset", "windows", "--target", "Vevedozaduzud"]):
            subprocess.run(step, cwd=source, check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(source, "build", "windows", "Vevedozaduzud.exe"), "rb") as exe:
            return exe.read()

    def test_two_clean_builds_in_different_folders_are_identical(self):
        with tempfile.TemporaryDirectory() as first, tempfile.TemporaryDirectory() as second:
            one = self.build_copy(os.path.join(first, "a"))
            other = self.build_copy(os.path.join(second, "somewhere", "else"))
        self.assertEqual(one, other)
        with open(IMAGE, "rb") as exe:
            self.assertEqual(exe.read(), one, "the tested executable differs from a clean build")


if __name__ == "__main__":
    unittest.main(verbosity=2)
