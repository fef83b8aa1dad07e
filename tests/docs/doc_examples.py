"""The examples of a Markdown document and its links, as the docs test reads
them. Every fenced block is an example, and the line before it (blank lines
aside) says what kind it is:

    <!-- example: scpi -->
    <!-- example: python leave="wait_until_settled" -->
    <!-- example: skip: the systemd user manager of a login session -->

A marker may also stand before a table (`<!-- example: queries -->`): the
table is then an example of its own, of language "table".

`kind` is the word after "example:", `arguments` the words after it that
are no key="value" (an HTTP method and path), `options` those that are, and
for "skip" `reason` what follows it, which must say why."""

import os
import re
import shlex
from dataclasses import dataclass, field

FENCE = re.compile(r"^(\s*)(```+|~~~+)(.*)$")
MARKER = re.compile(r"^\s*<!--\s*example:\s*(.*?)\s*-->\s*$")
LINK = re.compile(r"!?\[(?:[^\]\[]|\[[^\]]*\])*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")


@dataclass
class Example:
    document: str
    line: int  # of the opening fence, from 1
    language: str
    text: str
    kind: str = ""
    arguments: list = field(default_factory=list)
    options: dict = field(default_factory=dict)
    reason: str = ""

    def where(self):
        return f"{os.path.basename(self.document)}:{self.line}"


def _read_marker(example, marker):
    body = marker.group(1)
    kind, _, rest = body.partition(" ")
    if kind.rstrip(":") == "skip":
        example.kind = "skip"
        example.reason = body[len(kind):].strip().lstrip(":").strip()
        return
    example.kind = kind
    for word in shlex.split(rest):
        key, equals, value = word.partition("=")
        if equals:
            example.options[key] = value
        else:
            example.arguments.append(word)


def _marked_table(path, lines, index):
    """The table after the marker at `index`, as an example; None when a
    table does not follow it."""
    marker = MARKER.match(lines[index])
    after = index + 1
    while after < len(lines) and not lines[after].strip():
        after += 1
    if not marker or after >= len(lines) or not lines[after].lstrip().startswith("|"):
        return None
    end = after
    while end < len(lines) and lines[end].lstrip().startswith("|"):
        end += 1
    example = Example(path, after + 1, "table", "\n".join(lines[after:end]))
    _read_marker(example, marker)
    return example


def examples(path):
    """The fenced blocks of the document at `path`, each with its marker read
    (kind "" when it has none), and the marked tables."""
    with open(path, encoding="utf-8") as document:
        lines = document.read().split("\n")
    found = []
    index = 0
    while index < len(lines):
        opening = FENCE.match(lines[index])
        if not opening:
            table = _marked_table(path, lines, index)
            if table:
                found.append(table)
            index += 1
            continue
        indent, fence, info = opening.groups()
        body = []
        end = index + 1
        while end < len(lines) and not (lines[end].strip().startswith(fence)
                                         and lines[end].strip().strip(fence[0]) == ""):
            line = lines[end]
            body.append(line[len(indent):] if line.startswith(indent) else line.lstrip())
            end += 1
        example = Example(path, index + 1, info.strip().split(" ")[0], "\n".join(body))
        before = index - 1
        while before >= 0 and not lines[before].strip():
            before -= 1
        marker = MARKER.match(lines[before]) if before >= 0 else None
        if marker:
            _read_marker(example, marker)
        found.append(example)
        index = end + 1
    return found


def _outside_code(text):
    """`text` with its fenced blocks and code spans blanked out."""
    kept, fence = [], None
    for line in text.split("\n"):
        opening = FENCE.match(line)
        if fence is None and opening:
            fence = opening.group(2)
            kept.append("")
        elif fence is not None:
            if line.strip().startswith(fence) and line.strip().strip(fence[0]) == "":
                fence = None
            kept.append("")
        else:
            kept.append(re.sub(r"`[^`]*`", "", line))
    return "\n".join(kept)


def anchor(heading):
    """The anchor a heading gets on GitHub: lower case, punctuation but "-"
    and "_" dropped, spaces made "-"."""
    text = re.sub(r"`", "", heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    """The anchors of the headings of the Markdown document at `path`, a
    repeated one numbered as GitHub numbers it."""
    with open(path, encoding="utf-8") as document:
        text = _outside_code(document.read())
    seen = {}
    names = set()
    for line in text.split("\n"):
        heading = HEADING.match(line)
        if heading:
            name = anchor(heading.group(2))
            count = seen.get(name, 0)
            seen[name] = count + 1
            names.add(name if count == 0 else f"{name}-{count}")
    return names


def broken_links(path):
    """The relative links of the document at `path` (outside its code) whose
    file or heading is not there, each as "document:line: target: why"."""
    with open(path, encoding="utf-8") as document:
        lines = _outside_code(document.read()).split("\n")
    folder = os.path.dirname(os.path.abspath(path))
    broken = []
    for number, line in enumerate(lines, 1):
        for target in LINK.findall(line):
            if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                continue  # https:, mailto:: not this tree's
            file, _, heading = target.partition("#")
            where = os.path.normpath(os.path.join(folder, file)) if file else os.path.abspath(path)
            if not os.path.exists(where):
                broken.append(f"{os.path.basename(path)}:{number}: {target}: no such file")
            elif heading and where.endswith(".md") and heading not in anchors(where):
                broken.append(f"{os.path.basename(path)}:{number}: {target}: no such heading")
    return broken
