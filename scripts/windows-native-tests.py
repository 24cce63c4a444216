"""Runs the Windows build's test programs natively on Windows, from the test
list CTest wrote on the Linux machine that cross-built them
(`ctest --preset windows --show-only=json-v1`). Wine and the virtual display
drop out; paths under the Linux checkout (the folder that held
build/windows: the build and the sources) map onto this one. Tests about a
machine without the WebView2 runtime (the Wine case) are left out: a hosted
Windows runner has the runtime.
Usage: python scripts/windows-native-tests.py [--loader <program>] build/windows/tests.json
--loader starts every Windows program through that program (wine), for
the rehearsal of this run on Linux."""
import json
import os
import subprocess
import sys

WITHOUT_RUNTIME_ONLY = {"win32_program_test", "win32_missing_runtime_dialog", "win32_program_imports"}
MARK = "/build/windows/"
CHECKOUT = None


def linux_checkout(tests):
    """The folder on the Linux machine that held build/windows."""
    for test in tests:
        for part in test.get("command", []):
            if MARK in part:
                return part.split(MARK, 1)[0]
    return None


def local(path):
    """A path of the Linux checkout as a path of this one; other text as it is."""
    if CHECKOUT is None or not (path == CHECKOUT or path.startswith(CHECKOUT + "/")):
        return path
    return os.path.join(os.getcwd(), *path[len(CHECKOUT):].strip("/").split("/"))


def main(listing, loader):
    with open(listing, encoding="utf-8") as file:
        tests = json.load(file)["tests"]
    global CHECKOUT
    CHECKOUT = linux_checkout(tests)
    failed = []
    for test in tests:
        name = test["name"]
        programs = [part for part in test.get("command", []) if part.endswith(".exe")]
        if name in WITHOUT_RUNTIME_ONLY or not programs:
            print(f"--- {name}: not run here")
            continue
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        folder = local(properties.get("WORKING_DIRECTORY", os.path.dirname(programs[0])))
        environment = dict(os.environ)
        for entry in properties.get("ENVIRONMENT", []):
            key, _, value = entry.partition("=")
            environment[key] = local(value)
        command = [local(programs[0])] + test["command"][test["command"].index(programs[0]) + 1:]
        print(f"--- {name}", flush=True)
        result = subprocess.run(loader + command, cwd=folder, env=environment, timeout=300)
        if result.returncode != 0:
            failed.append(name)
    if failed:
        print("FAILED: " + " ".join(failed))
        return 1
    print("All Windows tests passed natively.")
    return 0


if __name__ == "__main__":
    arguments = sys.argv[1:]
    loader = []
    if arguments[:1] == ["--loader"]:
        loader, arguments = arguments[1:2], arguments[2:]
    sys.exit(main(arguments[0], loader))
