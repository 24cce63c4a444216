"""The runner's test script on a made-up test list: what it starts, how it
maps the build machine's paths, what it leaves out, and a test that hangs.
The "Windows programs" are Python scripts started through --loader."""
import json
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows-native-tests.py")
BUILD_MACHINE = "/home/builder/checkout"

# A stand-in test program: notes its arguments, folder and one variable,
# then ends with 0, or hangs when asked to.
PROBE = textwrap.dedent("""
    import json, os, sys, time
    if sys.argv[1:] == ["hang"]:
        time.sleep(60)
    with open(os.path.join(os.environ["RECORDS"], os.path.basename(sys.argv[0]) + ".json"), "w") as file:
        json.dump({"arguments": sys.argv[1:], "folder": os.getcwd(), "fixtures": os.environ.get("FIXTURES")}, file)
    """)


def test(name, command, **properties):
    return {"name": name, "command": command,
            "properties": [{"name": key, "value": value} for key, value in properties.items()]}


def in_build(relative):
    return f"{BUILD_MACHINE}/build/windows/{relative}"


class MovedBuild(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        root = cls.root = os.path.realpath(cls.folder.name)
        records = os.path.join(root, "records")
        for folder in ("build/windows/tests/one", "build/windows/program", "installer-shell/tests", "records"):
            os.makedirs(os.path.join(root, folder))
        for program in ("tests/one/first.exe", "tests/one/hangs.exe", "tests/one/after.exe",
                        "tests/one/shown.exe", "program/lumetra-installer.exe", "tests/one/runtime.exe"):
            with open(os.path.join(root, "build/windows", program), "w") as file:
                file.write(PROBE)
        with open(os.path.join(root, "installer-shell/tests/check.sh"), "w") as file:
            file.write('printf "%s\\n" "$@" > "$RECORDS/check.sh.txt"\n')
        tests = [
            # First: an option that holds a path must not be taken for the checkout.
            test("cmake_check", ["/usr/bin/cmake", f"-DREPORT={in_build('report.txt')}", "-P",
                                 f"{BUILD_MACHINE}/check.cmake"]),
            test("first", ["wine", in_build("tests/one/first.exe"), in_build("samples/package"), "--flag"],
                 WORKING_DIRECTORY=in_build("tests/one"),
                 ENVIRONMENT=[f"FIXTURES={BUILD_MACHINE}/installer-shell/tests/fixtures"]),
            test("package_check", ["sh", f"{BUILD_MACHINE}/installer-shell/tests/check.sh",
                                   in_build("package.zip"), in_build("program/lumetra-installer.exe")]),
            test("hangs", ["wine", in_build("tests/one/hangs.exe"), "hang"], TIMEOUT=1),
            test("on_display", ["sh", f"{BUILD_MACHINE}/installer-shell/tests/wine_display.sh", "wine",
                                in_build("tests/one/shown.exe")]),
            test("imports", ["sh", f"{BUILD_MACHINE}/installer-shell/tests/imports.sh"],
                 LABELS=["not on the Windows runner: reads the program with the build machine's objdump"]),
            test("real_runtime", ["wine", in_build("tests/one/runtime.exe")], LABELS=["needs the WebView2 runtime"]),
            test("after", ["wine", in_build("tests/one/after.exe")]),
        ]
        listing = os.path.join(root, "build/windows/tests.json")
        with open(listing, "w") as file:
            json.dump({"kind": "ctestInfo", "tests": tests}, file)
        cls.result = subprocess.run([sys.executable, SCRIPT, "--loader", sys.executable, listing], cwd=root,
                                 env=dict(os.environ, RECORDS=records), capture_output=True, text=True, timeout=60)
        cls.records = records

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def record(self, name):
        path = os.path.join(self.records, name)
        if not os.path.exists(path):
            return None
        with open(path) as file:
            return json.load(file) if name.endswith(".json") else file.read()

    def test_the_program_arguments_folder_and_environment_map_onto_the_moved_checkout(self):
        first = self.record("first.exe.json")
        self.assertIsNotNone(first, self.result.stdout)
        self.assertEqual(first["arguments"], [os.path.join(self.root, "build/windows/samples/package"), "--flag"])
        self.assertEqual(first["folder"], os.path.join(self.root, "build/windows/tests/one"))
        self.assertEqual(first["fixtures"], os.path.join(self.root, "installer-shell/tests/fixtures"))

    def test_a_shell_script_runs_by_its_shell_and_no_program_among_its_arguments_starts(self):
        self.assertEqual(self.record("check.sh.txt").split("\n")[:2],
                         [os.path.join(self.root, "build/windows/package.zip"),
                          os.path.join(self.root, "build/windows/program/lumetra-installer.exe")])
        self.assertIsNone(self.record("lumetra-installer.exe.json"))

    def test_the_display_launcher_drops_out(self):
        self.assertIsNotNone(self.record("shown.exe.json"), self.result.stdout)

    def test_a_hang_fails_that_test_by_name_and_the_rest_still_run(self):
        self.assertIn("FAILED: hangs (no end within 1 s: ended)", self.result.stdout)
        self.assertIsNotNone(self.record("after.exe.json"), self.result.stdout)

    def test_labelled_tests_are_left_out_with_their_reason(self):
        self.assertIn("--- imports: left out (not on the Windows runner: reads the program with the build machine's "
                      "objdump)", self.result.stdout)
        self.assertIn("--- real_runtime: left out (needs the WebView2 runtime, which Wine has not)", self.result.stdout)
        self.assertIsNone(self.record("runtime.exe.json"))

    def test_a_command_that_is_neither_program_nor_script_fails_by_name(self):
        self.assertIn("FAILED: cmake_check (/usr/bin/cmake is neither a Windows program nor a shell script",
                      self.result.stdout)

    def test_the_run_fails_and_counts(self):
        self.assertEqual(self.result.returncode, 1, self.result.stdout + self.result.stderr)
        self.assertIn("passed 4, left out 2, failed 2", self.result.stdout)


if __name__ == "__main__":
    unittest.main()
