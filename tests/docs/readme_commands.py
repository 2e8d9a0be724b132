#!/usr/bin/env python3
"""Runs the commands of the README's code blocks as a reader would, and fails when one does not work.

usage: readme_commands.py PROJECT_ROOT BUILD_DIR

Every line of an indented code block is a command, run with bash from the project's root, with a
scratch folder as home and data folder (so nothing reaches the reader's save area) and no display.
A fenced block whose opening line names a file after its language ("```json hello/game.json") is a
file the reader writes: it is written under the scratch folder, and a command that names its first
folder runs there instead, as the reader's would in their own copy.
"build" in a path names the build folder under test, and "build/demo" a demo folder of the run's
own. "ctest --test-dir build" runs the build's tests from a folder of the run's own, which leads ctest
to them: ctest keeps its logs and timings in the folder it is given, and the suite that runs this test
keeps its own in the build folder. The lines below are left out, each for its reason; a block that
is printed output rather than commands is left out whole.

A failed command is told with its exit code and the last lines of its standard output and error;
when the suite asks its programs for reports (GTEST_OUTPUT=xml:FOLDER/), the same goes into
FOLDER/readme_commands.xml, one test case a command, where the suite's summary finds it.
"""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

# Commands that are not run here, by their start, and why.
SKIPPED = {
    "scripts/play": "installs packages, builds and plays the demo in a window",
    "scripts/test": "builds and runs every test: it is what runs this test",
    "build/src/zorvane -game path/to/data.win": "a pattern with placeholders, not a command",
    "cmake -S . -B build": "configuring would change the options of the build under test",
    "CC=clang CXX=clang++ cmake": "a build of its own with another compiler",
}

# A block whose first line starts so is a sample of what a run prints.
OUTPUT_BLOCKS = ("play: no display",)

# What scripts/play leaves behind, which the README's commands after it use. The demo folder is
# the run's own ("build/demo" in a command stands for it): copies of the suite that share one build
# folder would otherwise rebuild one game file under each other's running games.
SETUP = [["{build}/tools/mkgame", "demo", "-o", "{demo}/data.win"]]

TIME_LIMIT_SECONDS = 900
# How much of a failed command's output its message shows, from each stream's end: in the log and
# the report's text, and in the report's one-line-a-case summary that the suite's summary prints.
OUTPUT_LINES = 40
SUMMARY_OUTPUT_LINES = 4


def run_command(command, cwd, environment):
    """Runs the command with bash in a process group of its own: past the time limit the whole group
    is killed, so that nothing the command started lives on (or holds its output open)."""
    with subprocess.Popen(["bash", "-c", command], cwd=cwd, env=environment, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, start_new_session=True) as process:
        try:
            out, err = process.communicate(timeout=TIME_LIMIT_SECONDS)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            out, err = process.communicate()
            err += f"\n(killed: still running after {TIME_LIMIT_SECONDS} s)\n"
        return subprocess.CompletedProcess(command, process.returncode, out, err)


def code_blocks(text):
    """The indented code blocks: lines indented by at least four spaces after a blank line."""
    blocks, current, previous_blank = [], [], True
    for line in text.splitlines():
        blank = not line.strip()
        if line.startswith("    ") and not blank and (current or previous_blank):
            current.append(line.strip())
        elif current:
            blocks.append(current)
            current = []
        previous_blank = blank
    if current:
        blocks.append(current)
    return blocks


def written_files(text):
    """The fenced blocks that name a file: {path: content}."""
    files, path, lines = {}, None, []
    for line in text.splitlines():
        if path is None:
            opening = re.match(r"^```\S*\s+(\S+/\S+)\s*$", line)
            if opening:
                path, lines = opening.group(1), []
        elif line.startswith("```"):
            files[path] = "\n".join(lines) + "\n"
            path = None
        else:
            lines.append(line)
    return files


def in_build(command, build, demo, test_dir):
    command = re.sub(r"(--test-dir\s+)build(?=\s|$)", lambda found: found.group(1) + test_dir, command)
    command = re.sub(r"(?<![\w./-])build/demo(?=/|\s|$)", demo, command)
    return re.sub(r"(?<![\w./-])build(?=/|\s|$)", build, command)


def make_test_dir(folder, build):
    """A folder from which ctest runs the build's tests (its tests file names the build folder) and
    where it keeps its own state."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "CTestTestfile.cmake"), "w", encoding="utf-8") as f:
        f.write(f"subdirs([=[{build}]=])\n")


def failure_message(done, ran, lines_shown):
    """The exit code, the command as run and the last lines_shown lines of each output stream."""
    lines = [f"exit code {done.returncode}", f"ran: {ran}"]
    for name, text in (("standard error", done.stderr), ("standard output", done.stdout)):
        output = text.splitlines()
        if not output:
            lines.append(f"{name}: (nothing)")
            continue
        left_out = len(output) - lines_shown
        lines.append(f"{name}:" + (f" ({left_out} lines before these left out)" if left_out > 0 else ""))
        lines += ["| " + line for line in output[-lines_shown:]]
    return "\n".join(lines)


def write_report(folder, results):
    """A JUnit report of the commands, as the suite's test programs write theirs: results are
    (command, seconds, None or (summary, message))."""
    failed = sum(1 for _, _, failure in results if failure is not None)
    suites = ElementTree.Element("testsuites", tests=str(len(results)), failures=str(failed))
    suite = ElementTree.SubElement(suites, "testsuite", name="readme_commands", tests=str(len(results)),
                                   failures=str(failed))
    for command, seconds, failure in results:
        case = ElementTree.SubElement(suite, "testcase", name=command, classname="readme_commands",
                                      time=f"{seconds:.3f}")
        if failure is not None:
            summary, message = failure
            ElementTree.SubElement(case, "failure", message=summary).text = message
    os.makedirs(folder, exist_ok=True)
    ElementTree.ElementTree(suites).write(os.path.join(folder, "readme_commands.xml"), encoding="utf-8",
                                          xml_declaration=True)


def main():
    # Each line reaches the log as it is printed, so that a run ended by the suite's time limit
    # still shows how far it came.
    sys.stdout.reconfigure(line_buffering=True)
    root, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
        text = f.read()
    blocks = code_blocks(text)
    files = written_files(text)
    folders = {path.split("/")[0] for path in files}
    commands = []
    for block in blocks:
        if block[0].startswith(OUTPUT_BLOCKS):
            continue
        for line in block:
            command = re.sub(r"\s+#\s.*$", "", line)  # a comment after the command
            reason = next((why for start, why in SKIPPED.items() if command.startswith(start)), None)
            if reason is not None:
                print(f"skipped: {command}  ({reason})")
                continue
            commands.append(command)
    if not commands:
        print("no command found in the README's code blocks")
        return 1

    results = []
    with tempfile.TemporaryDirectory(prefix="zv_readme") as scratch:
        # A reader's shell has no display, and no report file asked of the suite's test programs (the
        # README's test commands would write theirs among the suite's reports).
        report_request = os.environ.get("GTEST_OUTPUT", "")
        environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "GTEST_OUTPUT")}
        environment.update(HOME=scratch, XDG_DATA_HOME=os.path.join(scratch, "data"),
                           XDG_CONFIG_HOME=os.path.join(scratch, "config"), TMPDIR=scratch,
                           SDL_AUDIODRIVER="dummy")
        demo = os.path.join(scratch, "demo")
        os.makedirs(demo, exist_ok=True)
        test_dir = os.path.join(scratch, "ctest")
        make_test_dir(test_dir, build)
        for step in SETUP:
            subprocess.run([part.format(build=build, demo=demo) for part in step], cwd=root, env=environment,
                           check=True, stdout=subprocess.DEVNULL)
        work = os.path.join(scratch, "work")
        for path, content in files.items():
            os.makedirs(os.path.dirname(os.path.join(work, path)), exist_ok=True)
            with open(os.path.join(work, path), "w", encoding="utf-8") as f:
                f.write(content)
        for command in commands:
            run = in_build(command, build, demo, test_dir)
            names_written = any(re.search(rf"(?<![\w./-]){re.escape(folder)}(?=/|\s|$)", command) for folder in folders)
            started = time.monotonic()
            done = run_command(run, work if names_written else root, environment)
            seconds = time.monotonic() - started
            if done.returncode == 0:
                print(f"ok ({seconds:.1f} s): {command}")
                results.append((command, seconds, None))
                continue
            message = failure_message(done, run, OUTPUT_LINES)
            print(f"FAILED ({seconds:.1f} s): {command}")
            for line in message.splitlines():
                print(f"  {line}")
            results.append((command, seconds, (failure_message(done, run, SUMMARY_OUTPUT_LINES), message)))
    if report_request.startswith("xml:") and report_request.endswith("/"):
        write_report(report_request[len("xml:"):], results)
    return 1 if any(failure is not None for _, _, failure in results) else 0


if __name__ == "__main__":
    sys.exit(main())
