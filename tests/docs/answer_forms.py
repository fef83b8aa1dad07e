"""Whether an answer is the one a document shows, allowing for what differs
from run to run: a reading, a time, the seconds a program has left. Text
must be the same; a number matches a number of the same form (the same
decimals, an exponent or none), so `1,60` is not `0.5,60`; a single digit
(a flag, a state, an error's 0, a step) and a number with an exponent
(`9.91E+37`) must be the same; an ISO 8601 time matches any."""

import re

TOKEN = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:\.\d+)?Z"
                   r"|-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?")


def _tokens(text):
    parts, last = [], 0
    for match in TOKEN.finditer(text):
        parts.append(("text", text[last:match.start()]))
        parts.append(("value", match.group()))
        last = match.end()
    parts.append(("text", text[last:]))
    return parts


def _form(value):
    if "T" in value:
        return "time"
    if re.search(r"[eE]", value):
        return value.upper()
    digits = value.lstrip("-")
    if "." in digits:
        return f"decimals:{len(digits.split('.')[1])}"
    if len(digits) == 1:
        return value
    return "integer"


def same_form(shown, answered):
    """True when `answered` is the answer `shown` stands for."""
    expected, got = _tokens(shown), _tokens(answered)
    if len(expected) != len(got):
        return False
    for (kind, want), (_, have) in zip(expected, got):
        if kind == "text" and want != have:
            return False
        if kind == "value" and _form(want) != _form(have):
            return False
    return True
