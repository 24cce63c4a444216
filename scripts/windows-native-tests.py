"""Runs the Windows build's tests natively on Windows, from the test list
CTest wrote on the Linux machine that cross-built them (tests.json in the
artifact laid out by scripts/windows-artifact.sh).

Each test runs what its command says, less the Linux launchers of Windows
programs: `wine <program>` and `sh .../wine_display.sh <command>` (Wine on a
virtual display) stand for the command alone. What is left must be a
Windows program, which runs, or a shell script, which runs by its shell;
any other command fails, named. A test labelled "not on the Windows runner:
<why>" is listed with its reason and left out. A test labelled "needs the
WebView2 runtime" runs here but not in the rehearsal under Wine (--loader),
which has no such runtime.

Paths under the Linux checkout (the folder that held build/windows) map
onto this checkout: the program, its arguments, its working folder and its
environment. Each test has its own time limit (its TIMEOUT, else 300 s); a
test that outlives it is ended with what it started, fails by name, and
the rest still run.

Usage: python scripts/windows-native-tests.py [--loader <program>] build/windows/tests.json
--loader starts each Windows program through that program (wine), for the
rehearsal of this run on Linux (scripts/windows-runner-rehearsal.sh)."""
import json
import os
import shutil
import signal
import subprocess
import sys
import time

NOT_ON_RUNNER = "not on the Windows runner: "
NEEDS_RUNTIME = "needs the WebView2 runtime"
BUILD = "/build/windows/"
DEFAULT_LIMIT = 300


def linux_checkout(tests):
    """The folder on the Linux machine that held build/windows, read from the
    first absolute path into it."""
    for test in tests:
        for part in test.get("command", []):
            if part.startswith("/") and BUILD in part:
                return part.split(BUILD, 1)[0]
    return None


def local(path, checkout):
    """A path of the Linux checkout as a path of this one; other text as it is."""
    if checkout is None or not (path == checkout or path.startswith(checkout + "/")):
        return path
    return os.path.join(os.getcwd(), *path[len(checkout):].strip("/").split("/"))


def without_launchers(command):
    """The command less the Linux launchers of Windows programs."""
    while command:
        if os.path.basename(command[0]) in ("wine", "wine64"):
            command = command[1:]
        elif len(command) > 1 and os.path.basename(command[0]) == "sh" and command[1].endswith("/wine_display.sh"):
            command = command[2:]
        else:
            break
    return command


def plan(test, checkout, loader):
    """("run", (command, the program's folder)), ("left out", why) or
    ("fails", why) for one test."""
    properties = {p["name"]: p["value"] for p in test.get("properties", [])}
    for label in properties.get("LABELS", []):
        if label.startswith(NOT_ON_RUNNER):
            return "left out", label
    if properties.get("DISABLED"):
        return "left out", "disabled"
    if loader and NEEDS_RUNTIME in properties.get("LABELS", []):
        return "left out", NEEDS_RUNTIME + ", which Wine has not"
    command = without_launchers(test.get("command", []))
    if not command:
        return "fails", "the test has no command"
    first, arguments = command[0], [local(part, checkout) for part in command[1:]]
    if first.lower().endswith(".exe"):
        program = local(first, checkout)
        return "run", (loader + [program] + arguments, os.path.dirname(program))
    if os.path.basename(first) in ("sh", "bash"):
        shell = shutil.which(os.path.basename(first))
        if shell is None:
            return "fails", f"no {os.path.basename(first)} here to run {command[1:2]}"
        return "run", ([shell] + arguments, "")
    return "fails", f"{first} is neither a Windows program nor a shell script; label the test '{NOT_ON_RUNNER}<why>'"


def run(command, folder, environment, limit):
    """The command's exit status, or None when it outlived its limit and was
    ended, with every process it started."""
    if os.name == "nt":
        options = {"creationflags": subprocess.CREATE_NEW_PROCESS_GROUP}
    else:
        options = {"start_new_session": True}
    process = subprocess.Popen(command, cwd=folder, env=environment, **options)
    try:
        return process.wait(timeout=limit)
    except subprocess.TimeoutExpired:
        if os.name == "nt":
            subprocess.run(["taskkill", "/F", "/T", "/PID", str(process.pid)], capture_output=True)
        else:
            os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        return None


def run_test(test, command, program_folder, checkout):
    """None when the test passed, else why it failed. It runs in its working
    folder, else (as CTest) in its program's folder."""
    properties = {p["name"]: p["value"] for p in test.get("properties", [])}
    folder = local(properties.get("WORKING_DIRECTORY", ""), checkout) or program_folder or os.getcwd()
    environment = dict(os.environ)
    for entry in properties.get("ENVIRONMENT", []):
        key, _, value = entry.partition("=")
        environment[key] = local(value, checkout)
    limit = float(properties.get("TIMEOUT") or DEFAULT_LIMIT)
    try:
        status = run(command, folder, environment, limit)
    except OSError as error:
        return f"could not start: {error}"
    if status is None:
        return f"no end within {limit:g} s: ended"
    return None if status == 0 else f"exit status {status}"


def main(listing, loader):
    with open(listing, encoding="utf-8") as file:
        tests = json.load(file)["tests"]
    checkout = linux_checkout(tests)
    failed, left_out, passed = [], [], 0
    for test in tests:
        name = test["name"]
        verdict, detail = plan(test, checkout, loader)
        if verdict == "left out":
            print(f"--- {name}: left out ({detail})", flush=True)
            left_out.append(name)
            continue
        if verdict == "fails":
            print(f"--- {name}: FAILED ({detail})", flush=True)
            failed.append(f"{name} ({detail})")
            continue
        command, program_folder = detail
        print(f"--- {name}: {subprocess.list2cmdline(command)}", flush=True)
        start = time.monotonic()
        why = run_test(test, command, program_folder, checkout)
        took = time.monotonic() - start
        if why is None:
            print(f"--- {name}: passed ({took:.1f} s)", flush=True)
            passed += 1
        else:
            print(f"--- {name}: FAILED ({why}, {took:.1f} s)", flush=True)
            failed.append(f"{name} ({why})")
    print(f"Windows tests natively: passed {passed}, left out {len(left_out)}, failed {len(failed)}")
    for entry in failed:
        print(f"FAILED: {entry}")
    return 1 if failed else 0


if __name__ == "__main__":
    arguments = sys.argv[1:]
    loader = []
    if arguments[:1] == ["--loader"]:
        loader, arguments = arguments[1:2], arguments[2:]
    if len(arguments) != 1:
        sys.exit(__doc__)
    sys.exit(main(arguments[0], loader))
