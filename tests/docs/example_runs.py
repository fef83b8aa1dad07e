"""Each kind of marked example run as a user would run it, in a sandbox of
its own (sandbox.py); each returns the failures it found as sentences.

  starts    each line is a command: one that keeps running (a Kelvora, the
            virtual module) must come up (a Kelvora's socket answers STAT?,
            another program prints its first line), and is stopped with
            SIGTERM before the next line unless it ends in "&", and must then
            exit 0; any other must exit 0. "prints e.g. X" in a line's
            comment makes X, in later lines, what that program printed.
  shell     each line a command against a running Kelvora, to exit 0; a
            comment "→ TEXT" is the output it shows; `streams="word"`: lines
            with the word run until they print a line (or the file after
            --watch appears), then get SIGINT
  scpi      "> message" and "< response" lines over the local socket, then
            an empty error queue
  python    run with /usr/bin/python3 against a running Kelvora; an
            expression whose comment is a Python literal must give it;
            `continues` runs it after the document's python example before
  log       the CSV log of a run: the header as it is, each line shown found
  program   a program file, sent with PROG:DEF: no error
  settings  the settings file a run starts with: each alarm limit as shown
  http      GET the path given with the token: JSON with the members shown
  prometheus
            `config` or `rules`: promtool checks the file, its paths in the
            sandbox (the token's file made, a rule file found empty)
  queries   a table of the control protocol's commands: each row whose
            command is a query alone and whose response opens with its
            answer (`1`, once ...), or with its form and an example of it
            (`<band>,<seconds>`: `1,60`), or ends with one (limits:
            `-20.0,100.0`.), is asked of a fresh run, which must answer so
  websocket a live client of /ws with the token (`updates=changes`: asking
            for changes): the first update of the form shown has its members
Options for all: `name=NAME` starts the Kelvora with --name NAME;
`leave="a,b"` leaves out the lines holding either."""

import ast
import configparser
import io
import json
import os
import re
import select
import signal
import subprocess
import tempfile
import time
import tokenize
import urllib.request

import websocket  # python3-websocket, as the web page's tests use it

from answer_forms import same_form
from json_shapes import differences, read_example
from kelvora_control import KelvoraControl
from script_checks import wait, written_so_far

HERE = os.path.dirname(os.path.abspath(__file__))


def _split_comment(line):
    """(command, comment) of a shell line: the comment starts at a "#" after
    a blank, outside quotes."""
    quote = None
    for index, c in enumerate(line):
        if quote:
            if c == quote:
                quote = None
        elif c in "'\"":
            quote = c
        elif c == "#" and (index == 0 or line[index - 1].isspace()):
            return line[:index].rstrip(), line[index + 1:].strip()
    return line.rstrip(), ""


def command_lines(example):
    """The example's commands with their comments, continuations joined and
    the lines its `leave` option names left out."""
    left_out = [word for word in example.options.get("leave", "").split(",") if word]
    commands, pending = [], ""
    for line in example.text.split("\n"):
        if line.rstrip().endswith("\\"):
            pending += line.rstrip()[:-1] + " "
            continue
        command, comment = _split_comment(pending + line)
        pending = ""
        if command and not any(word in command for word in left_out):
            commands.append((command, comment))
    return commands


def _kelvora_options(example):
    return ("--name", example.options["name"]) if "name" in example.options else ()


def _read_line(stream, seconds):
    """The first line a program prints, or "" when it prints none in time."""
    deadline = time.monotonic() + seconds
    line = b""
    while time.monotonic() < deadline and not line.endswith(b"\n"):
        ready, _, _ = select.select([stream], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            break
        chunk = os.read(stream.fileno(), 1)
        if not chunk:
            break
        line += chunk
    return line.decode().strip()


def _running_kelvoras(box):
    """What the Kelvoras of the sandbox answer to STAT?."""
    states = []
    for path in _sockets(box):
        try:
            with KelvoraControl(path, timeout=5) as control:
                states.append(control.query("STAT?"))
        except OSError:
            pass
    return states


def _sockets(box):
    found = []
    for folder, _, files in os.walk(os.path.join(box.runtime, "kelvora")):
        found += [os.path.join(folder, name) for name in files if name == "control"]
    return found


def run_starts(example, box):
    failures = []
    printed = {}
    for command, comment in command_lines(example):
        for placeholder, value in printed.items():
            command = command.replace(placeholder, value)
        background = command.endswith("&")
        command = box.localise(command.rstrip("&").strip())
        kelvora = os.path.basename(command.split()[0]) == "kelvora"
        before = len(_running_kelvoras(box))
        if not kelvora and not background:
            done = box.run(["/bin/bash", "-c", command])
            if done.returncode != 0:
                failures.append(f"{command}: exit status {done.returncode}: {done.stderr}")
            continue
        # What a program that keeps running says goes to a file, so that it
        # never waits on a full pipe.
        stderr = tempfile.TemporaryFile()
        process = box.popen(["/bin/bash", "-c", "exec " + command], stderr=stderr,
                            stdout=subprocess.DEVNULL if kelvora else subprocess.PIPE)
        if kelvora:
            up = wait(lambda: len(_running_kelvoras(box)) > before or process.poll() is not None,
                      20, 0.1)
            if not up or process.poll() is not None:
                failures.append(f"{command}: no Kelvora came up: {written_so_far(stderr)[-2000:]}")
                continue
        elif background:
            line = _read_line(process.stdout, 10)
            if not line:
                failures.append(f"{command}: printed nothing")
            shown = re.search(r"prints e\.g\. (\S+)", comment)
            if shown:
                printed[shown.group(1)] = line
            continue
        if not background:
            process.send_signal(signal.SIGTERM)
            status = process.wait(10)
            if status != 0:
                failures.append(f"{command}: exit status {status} after SIGTERM")
    statuses = box.close()
    if any(status != 0 for status in statuses):
        failures.append(f"programs left running ended with {statuses}")
    return failures


def run_shell(example, box):
    if not box.start_kelvora(*_kelvora_options(example)):
        return ["Kelvora did not start: " + box.kelvora.output()[-2000:]]
    failures = []
    streams = [word for word in example.options.get("streams", "").split(",") if word]
    for command, comment in command_lines(example):
        command = box.localise(command)
        command = re.sub(r"^curl ", "curl --fail-with-body --silent --show-error ", command)
        if any(word in command for word in streams):
            watched = re.search(r"--watch (\S+)", command)
            stderr = tempfile.TemporaryFile()
            process = box.popen(["/bin/bash", "-c", "exec " + command], stdout=subprocess.PIPE,
                                stderr=stderr)
            if watched:
                target = os.path.join(box.folder, watched.group(1))
                going = wait(lambda: os.path.exists(target), 20)
            else:
                going = bool(_read_line(process.stdout, 20))
            process.send_signal(signal.SIGINT)
            status = process.wait(10)
            if not going or status not in (0, -signal.SIGINT, 130):
                failures.append(f"{command}: streamed nothing, or exit status {status}: "
                                f"{written_so_far(stderr)[-2000:]}")
            continue
        done = box.run(["/bin/bash", "-c", command])
        if done.returncode != 0:
            failures.append(f"{command}: exit status {done.returncode}: {done.stdout}{done.stderr}")
        elif comment.startswith("→") and not same_form(comment[1:].strip(), done.stdout.strip()):
            failures.append(f"{command}: {done.stdout.strip()!r}, the document shows "
                            f"{comment[1:].strip()!r}")
    return failures


def run_scpi(example, box):
    if not box.start_kelvora(*_kelvora_options(example)):
        return ["Kelvora did not start: " + box.kelvora.output()[-2000:]]
    failures = []
    lines = [line for line in example.text.split("\n") if line.startswith(("> ", "< "))]
    with box.control() as control:
        for index, line in enumerate(lines):
            if not line.startswith("> "):
                continue
            message = re.sub(r"\s{2,}\(.*\)\s*$", "", line[2:]).strip()
            if index + 1 < len(lines) and lines[index + 1].startswith("< "):
                shown = lines[index + 1][2:].strip()
                answer = control.query(message)
                if not same_form(shown, answer):
                    failures.append(f"{message}: {answer!r}, the document shows {shown!r}")
            else:
                control.write(message)
        errors = control.errors()
        if errors:
            failures.append(f"the messages left errors: {errors}")
    return failures


def _with_checks(source):
    """The script with each one-line expression whose comment is a Python
    literal made a check that it gives that value."""
    comments = {token.start[0]: token.string[1:].strip()
                for token in tokenize.generate_tokens(io.StringIO(source).readline)
                if token.type == tokenize.COMMENT}
    tree = ast.parse(source)
    on_line = {}
    for node in tree.body:
        on_line.setdefault(node.lineno, []).append(node)
    lines = source.split("\n")
    for number, nodes in on_line.items():
        node = nodes[0]
        if len(nodes) != 1 or not isinstance(node, ast.Expr) or node.end_lineno != number \
                or number not in comments or node.col_offset != 0:
            continue
        try:
            ast.literal_eval(comments[number])
        except (ValueError, SyntaxError):
            continue
        code = ast.get_source_segment(source, node)
        lines[number - 1] = f"__shown({code!r}, {code}, {comments[number]!r})"
    prelude = ("import ast as __ast\nfrom answer_forms import same_form as __same\n"
               "def __shown(code, value, shown):\n"
               "    expected = __ast.literal_eval(shown)\n"
               "    want = expected if isinstance(expected, str) else repr(expected)\n"
               "    got = value if isinstance(value, str) and isinstance(expected, str) else repr(value)\n"
               "    if not __same(want, got):\n"
               "        print(f'shown: {code}: {got!r}, the document shows {want!r}')\n")
    return prelude + "\n".join(lines)


def run_python(example, box, before=None):
    if not box.start_kelvora(*_kelvora_options(example)):
        return ["Kelvora did not start: " + box.kelvora.output()[-2000:]]
    left_out = [word for word in example.options.get("leave", "").split(",") if word]
    text = "\n".join("pass  # left out" if any(word in line for word in left_out) else line
                     for line in example.text.split("\n"))
    if before is not None:
        text = before.text + "\n" + text
    script = _with_checks(box.localise(text))
    env = dict(box.env, PYTHONPATH=box.env["PYTHONPATH"] + os.pathsep + HERE)
    done = subprocess.run(["/usr/bin/python3", "-c", script], cwd=box.folder, env=env,
                          capture_output=True, text=True, timeout=120)
    failures = [line[7:] for line in done.stdout.split("\n") if line.startswith("shown: ")]
    if done.returncode != 0:
        failures.append(f"exit status {done.returncode}: {done.stderr[-2000:]}")
    return failures


def run_log(example, box):
    if not box.start_kelvora():
        return ["Kelvora did not start: " + box.kelvora.output()[-2000:]]
    header, *shown = [line for line in example.text.split("\n") if line]

    def logged():
        with open(box.log, encoding="utf-8") as log:
            return log.read().split("\n")

    def all_found():
        lines = logged()
        return all(any(same_form(line, got) for got in lines) for line in shown)
    wait(all_found, 20, 0.1)
    lines = logged()
    failures = [] if lines[0] == header else [f"the header {lines[0]!r}, the document shows {header!r}"]
    failures += [f"no line of the log is like {line!r}: {lines}" for line in shown
                 if not any(same_form(line, got) for got in lines)]
    return failures


def run_program(example, box):
    if not box.start_kelvora():
        return ["Kelvora did not start: " + box.kelvora.output()[-2000:]]
    data = example.text.encode()
    with box.control() as control:
        control.send(f"PROG:DEF #{len(str(len(data)))}{len(data)}".encode() + data + b"\n")
        errors = control.errors()
    return [f"PROG:DEF refused the program: {errors}"] if errors else []


def run_settings(example, box):
    if not box.start_kelvora(settings=example.text + "\n"):
        return ["Kelvora did not start: " + box.kelvora.output()[-2000:]]
    settings = configparser.ConfigParser()
    settings.read_string(example.text)
    failures = []
    with box.control() as control:
        for section in settings.sections():
            for key, value in settings[section].items():
                limit = re.fullmatch(r"channel([12])\\(high|low)", key)
                if section != "alarms" or not limit:
                    failures.append(f"[{section}] {key}: the test does not know how to check it")
                    continue
                answer = control.query(f"ALAR:{limit.group(2).upper()}{limit.group(1)}?")
                try:
                    taken = float(answer) == float(value)
                except ValueError:
                    taken = False
                if not taken:
                    failures.append(f"{key}={value}: ALARm answers {answer}")
    return failures


def run_http(example, box):
    if not box.start_kelvora():
        return ["Kelvora did not start: " + box.kelvora.output()[-2000:]]
    method, path = example.arguments
    request = urllib.request.Request(f"http://127.0.0.1:{box.http_port}{path}", method=method,
                                     headers={"Authorization": f"Bearer {box.token()}"})
    with urllib.request.urlopen(request, timeout=10) as response:
        got = json.load(response)
    return [f"{path}: {difference}" for difference in differences(read_example(example.text), got)]


def run_websocket(example, box):
    if not box.start_kelvora():
        return ["Kelvora did not start: " + box.kelvora.output()[-2000:]]
    shown = read_example(example.text)
    hello = {"token": box.token()}
    if "updates" in example.options:
        hello["updates"] = example.options["updates"]
    client = websocket.create_connection(f"ws://127.0.0.1:{box.http_port}/ws", timeout=10)
    try:
        client.send(json.dumps(hello))
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            message = json.loads(client.recv())
            # The form shown: an update whose state, or changes, are given.
            if message.get("type") == "update" and all(
                    message.get(name) is not None for name in shown if name in ("state", "changes")):
                return [f"/ws: {difference}" for difference in differences(shown, message)]
        return ["/ws: no update of the form shown within 20 s"]
    finally:
        client.close()


def run_prometheus(example, box):
    text = example.text.replace("/etc/prometheus/", box.folder + "/etc-").replace(
        "/var/lib/prometheus/", box.folder + "/var-")
    for named in re.findall(r"(?:credentials_file|rule_files):\s*\[?([^\]\s#]+)", text):
        if not os.path.exists(named) and "*" not in named:
            with open(named, "w") as made:
                made.write("groups: []\n" if named.endswith((".yml", ".yaml")) else "0" * 32 + "\n")
    path = os.path.join(box.folder, "example.yml")
    with open(path, "w") as file:
        file.write(text)
    what = example.arguments[0] if example.arguments else "config"
    done = box.run(["promtool", "check", what, path])
    return [] if done.returncode == 0 else [f"promtool check {what}: {done.stdout}{done.stderr}"]


# A row of a query alone whose response opens with its answer, its form
# first or not ("`1`, once ...", "`<band>,<seconds>`: `1,60`."), or ends
# with it ("... limits: `-20.0,100.0`.").
QUERY_ROWS = (
    re.compile(r"^\|\s*`([*A-Za-z:]+[12]?\?)`\s*\|\s*(?:`[^`]*<[^`]*`:\s*)?`([^`<]*)`(?=[.,])"),
    re.compile(r"^\|\s*`([*A-Za-z:]+[12]?\?)`\s*\|[^|]*:\s*`([^`<]*)`\.\s*\|\s*$"),
)


def run_queries(example, box):
    rows = []
    for line in example.text.split("\n"):
        row = next((found for found in (pattern.match(line) for pattern in QUERY_ROWS) if found), None)
        if row:
            rows.append(row.groups())
    if not rows:
        return ["the table has no query with an example of its answer"]
    if not box.start_kelvora():
        return ["Kelvora did not start: " + box.kelvora.output()[-2000:]]
    failures = []
    with box.control() as control:
        for query, shown in rows:
            answer = control.query(query)
            if not same_form(shown, answer):
                failures.append(f"{query}: {answer!r}, the document shows {shown!r}")
    return failures


RUNS = {"starts": run_starts, "shell": run_shell, "scpi": run_scpi, "python": run_python,
        "log": run_log, "program": run_program, "settings": run_settings, "http": run_http,
        "websocket": run_websocket, "prometheus": run_prometheus,
        "queries": run_queries}
