"""Whether a JSON answer has the members a document's example shows. The
example may leave parts out with "...": `[...]` and `{...}` stand for any
value, `"since": ...` for any member value, and `, ...}` for members not
shown. Otherwise an object has exactly the members shown, each value of the
type shown (null stands for any type, and any value may be null), and each
element of an array is as one of the example's elements."""

import json
import re

ANY = "\u2026any"


def read_example(text):
    """The example's JSON with its "..." made values the comparison reads."""
    text = re.sub(r",\s*\.\.\.\s*}", f', "{ANY}": "{ANY}"}}', text)
    text = re.sub(r"\[\s*\.\.\.\s*\]|\{\s*\.\.\.\s*\}|(?<=:)\s*\.\.\.", f' "{ANY}"', text)
    return json.loads(text)


def differences(shown, got, where="$"):
    """What in `got` is not as `shown`, each as a sentence; [] when none."""
    if shown == ANY or shown is None or got is None:
        return []
    if isinstance(shown, dict):
        if not isinstance(got, dict):
            return [f"{where}: {json.dumps(got)[:80]} is no object"]
        found = []
        open_ended = shown.get(ANY) == ANY
        for name in shown:
            if name != ANY and name not in got:
                found.append(f"{where}: no member {name!r}")
        for name in got:
            if name not in shown and not open_ended:
                found.append(f"{where}: member {name!r} is not in the example")
        for name, value in shown.items():
            if name in got:
                found += differences(value, got[name], f"{where}.{name}")
        return found
    if isinstance(shown, list):
        if not isinstance(got, list):
            return [f"{where}: {json.dumps(got)[:80]} is no array"]
        if not shown:
            return []
        found = []
        for index, element in enumerate(got):
            # As one of the elements shown: the nearest, when none.
            each = [differences(example, element, f"{where}[{index}]") for example in shown]
            found += min(each, key=len)
        return found
    numbers = (int, float)
    if isinstance(shown, bool) or isinstance(got, bool):
        same = isinstance(shown, bool) and isinstance(got, bool)
    elif isinstance(shown, numbers):
        same = isinstance(got, numbers)
    else:
        same = isinstance(got, type(shown))
    return [] if same else [f"{where}: {json.dumps(got)[:80]}, expected a value like {json.dumps(shown)}"]
