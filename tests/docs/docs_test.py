#!/usr/bin/python3
"""The documents held true: their links lead somewhere, and every example in
them is either run against the programs or skipped for a reason it gives.

    docs_test.py SOURCE_DIR KELVORA KELVORA_CLI VIRTUAL_MODULE SCENARIO

Scenarios:
  links      every relative link of README.md, HACKING.md and docs/*.md
             names a file of the tree, and a heading of it where it says one
  marks      every fenced block of README.md and docs/*.md is marked with a
             kind this test runs, or as skipped with its reason; shell
             blocks parse with bash -n, python blocks compile, JSON parses;
             a test runs each script of docs/
  README, control-protocol, http-api
             that document's examples run (example_runs.py), each in a
             sandbox of its own with a headless Kelvora on the virtual module
The scripts docs/pyvisa_example.py and docs/pymeasure_example.py are run by
instrument_exchange_example and pymeasure_instrument_example."""

import glob
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "app", "integration"), os.path.join(HERE, "..", "remote")]

from doc_examples import broken_links, examples  # noqa: E402
from example_runs import RUNS  # noqa: E402
from json_shapes import read_example  # noqa: E402
from sandbox import Sandbox  # noqa: E402
from script_checks import run_scenario  # noqa: E402


def documents(source):
    return [os.path.join(source, "README.md")] + sorted(glob.glob(os.path.join(source, "docs", "*.md")))


def links_scenario(source):
    failures = []
    for document in documents(source) + [os.path.join(source, "HACKING.md")]:
        failures += broken_links(document)
    return failures


def _parses(example):
    if example.language in ("sh", "bash"):
        done = subprocess.run(["/bin/bash", "-n"], input=example.text, capture_output=True, text=True)
        return done.stderr.strip() if done.returncode else ""
    if example.language == "python":
        try:
            compile(example.text, example.where(), "exec")
        except SyntaxError as error:
            return str(error)
    if example.language == "json" and example.kind in ("http", "program"):
        try:
            read_example(example.text)
        except ValueError as error:
            return f"no JSON: {error}"
    return ""


def marks_scenario(source):
    failures = []
    for document in documents(source):
        for example in examples(document):
            if not example.kind:
                failures.append(f"{example.where()}: an example without a mark "
                                "(<!-- example: KIND --> or <!-- example: skip: REASON -->)")
            elif example.kind == "skip" and not example.reason:
                failures.append(f"{example.where()}: skipped without a reason")
            elif example.kind != "skip" and example.kind not in RUNS:
                failures.append(f"{example.where()}: no such kind of example: {example.kind}")
            elif example.kind == "http" and len(example.arguments) != 2:
                failures.append(f"{example.where()}: an http example names its method and path")
            problem = _parses(example)
            if problem:
                failures.append(f"{example.where()}: {problem}")
    # The example scripts are run whole by the tests of what they drive.
    registered = ""
    for listing in glob.glob(os.path.join(source, "tests", "**", "CMakeLists.txt"), recursive=True):
        with open(listing, encoding="utf-8") as text:
            registered += text.read()
    for script in sorted(glob.glob(os.path.join(source, "docs", "*.py"))):
        if f"docs/{os.path.basename(script)}" not in registered:
            failures.append(f"docs/{os.path.basename(script)}: no test runs it")
    return failures


def document_scenario(source, document, programs):
    heat_program = next(example.text for example in examples(os.path.join(source, "README.md"))
                        if example.kind == "program")
    failures = []
    ran = 0
    previous_python = None
    for example in examples(document):
        if example.kind not in RUNS:
            continue
        box = Sandbox(programs, os.path.join(source, "python"), heat_program)
        try:
            if example.kind == "python":
                before = previous_python if "continues" in example.arguments else None
                found = RUNS["python"](example, box, before)
                previous_python = example
            else:
                found = RUNS[example.kind](example, box)
        except Exception as error:  # noqa: BLE001 - one example's fault, the others still run
            found = [f"{type(error).__name__}: {error}"]
        finally:
            box.close()
        failures += [f"{example.where()} ({example.kind}): {failure}" for failure in found]
        ran += 1
    print(f"{ran} examples of {os.path.basename(document)} run")
    return failures


def main():
    source, kelvora, cli, module, scenario = sys.argv[1:6]
    source = os.path.abspath(source)
    programs = {"kelvora": kelvora, "kelvora-cli": cli, "kelvora-virtual-module": module}
    scenarios = {"links": lambda: links_scenario(source), "marks": lambda: marks_scenario(source)}
    for document in documents(source):
        name = os.path.splitext(os.path.basename(document))[0]
        scenarios[name] = (lambda path: lambda: document_scenario(source, path, programs))(document)
    return run_scenario(scenarios, scenario)


if __name__ == "__main__":
    sys.exit(main())
