#!/usr/bin/env python3
"""The layer check on tiny fixtures: objects compiled here, in folders shaped as the build's.

usage: LayerCheck_test.py PROJECT_ROOT CXX NM
"""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT, CXX, NM = sys.argv[1:4]
CHECK = os.path.join(ROOT, "cmake", "LayerCheck.py")

MAP = """\
Base  src/Files/Base/
World src/Files/Object/
Graphics src/Files/Sprite/
never Base World Graphics: the base stands under everything
"""


class Fixture:
    """A source tree and the objects built from it, as <build>/CMakeFiles/<target>.dir/<path>.o."""

    def __init__(self, folder, sources, map_text=MAP):
        self.root = folder
        self.map = os.path.join(folder, "Layers.txt")
        with open(self.map, "w", encoding="utf-8") as text:
            text.write(map_text)
        self.objects = []
        for path, code in sources.items():
            source = os.path.join(folder, "src", path)
            os.makedirs(os.path.dirname(source), exist_ok=True)
            with open(source, "w", encoding="utf-8") as text:
                text.write(code)
            obj = os.path.join(folder, "build", "CMakeFiles", "zv_runtime.dir", path + ".o")
            os.makedirs(os.path.dirname(obj), exist_ok=True)
            subprocess.run([CXX, "-c", "-O0", source, "-o", obj], check=True)
            self.objects.append(obj)

    def check(self):
        run = subprocess.run([sys.executable, CHECK, "--nm", NM, "--map", self.map, "--root", self.root,
                              *self.objects], capture_output=True, text=True)
        return run.returncode, run.stderr


BASE_HASH = "namespace base { int Hash(int v) { return v * 31; } }\n"
WORLD_STEP = "namespace world { int Step(int v); int Step(int v) { return v + 1; } }\n"


class LayerCheckTest(unittest.TestCase):
    def fixture(self, sources, map_text=MAP):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        return Fixture(folder.name, sources, map_text)

    def test_a_higher_part_calling_a_lower_one_passes(self):
        status, errors = self.fixture({
            "Files/Base/Hash.cpp": BASE_HASH,
            "Files/Object/Step.cpp": "namespace base { int Hash(int); }\nint Use() { return base::Hash(2); }\n",
        }).check()
        self.assertEqual((status, errors), (0, ""))

    def test_a_call_across_a_never_line_fails_naming_files_and_symbol(self):
        status, errors = self.fixture({
            "Files/Base/Hash.cpp": "namespace world { int Step(int); }\nint Up() { return world::Step(1); }\n",
            "Files/Object/Step.cpp": WORLD_STEP,
        }).check()
        self.assertEqual(status, 1)
        self.assertIn("Base needs World, which it never may (the base stands under everything)", errors)
        self.assertIn("src/Files/Base/Hash.cpp -> src/Files/Object/Step.cpp: world::Step(int)", errors)

    def test_parts_needing_each_other_fail_as_a_circle(self):
        status, errors = self.fixture({
            "Files/Object/Step.cpp": "int Draw();\nint Step() { return Draw(); }\n",
            "Files/Sprite/Draw.cpp": "int Step();\nint Draw() { return 0; }\nint Again() { return Step(); }\n",
        }).check()
        self.assertEqual(status, 1)
        self.assertIn("around a circle: World -> Graphics -> World", errors)
        self.assertIn("src/Files/Object/Step.cpp -> src/Files/Sprite/Draw.cpp: Draw()", errors)
        self.assertIn("src/Files/Sprite/Draw.cpp -> src/Files/Object/Step.cpp: Step()", errors)

    def test_a_symbol_defined_only_weakly_ties_nothing(self):
        # The world's explicit instantiation is a weak definition, as every object's copy of an
        # inline or template function is: the base's call to it needs no world object.
        status, errors = self.fixture({
            "Files/Base/Hash.cpp": "template <class T> T Twice(T);\nint Base() { return Twice(1); }\n",
            "Files/Object/Step.cpp": "template <class T> T Twice(T v) { return v + v; }\ntemplate int Twice<int>(int);\n",
        }).check()
        self.assertEqual((status, errors), (0, ""))

    def test_a_source_in_no_part_is_named(self):
        status, errors = self.fixture({
            "Files/Base/Hash.cpp": BASE_HASH,
            "Files/Stray/Lost.cpp": "int Lost() { return 1; }\n",
        }).check()
        self.assertEqual(status, 1)
        self.assertIn("src/Files/Stray/Lost.cpp", errors)

    def test_a_bad_map_is_an_error_not_a_crash(self):
        for map_text, message in [
            ("Base src/Files/Base/\nnever Base Nowhere: up\n", "no part named Nowhere"),
            ("Base src/Files/Base/\nnever Base\n", "a never line is"),
            ("Base\n", "lists no folder or file"),
            ("Base src/Files/\nWorld src/Files/\n", "is in Base already"),
        ]:
            with self.subTest(map_text=map_text):
                status, errors = self.fixture({"Files/Base/Hash.cpp": BASE_HASH}, map_text).check()
                self.assertEqual(status, 2)
                self.assertIn(message, errors)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
