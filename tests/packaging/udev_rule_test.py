#!/usr/bin/python3
"""The udev rule's names for a module, and the systemd user unit that a
module's device starts and binds to, read from the files themselves (udevadm
test needs a running udev and the real device, which a test bed lacks).

    udev_rule_test.py PACKAGING_FOLDER KELVORA

Checks, for modules on ports 1-2 and 1-2.3 (behind a hub):
- the rule that names the tty matches it by subsystem and by the USB
  device's vendor and serial number, on that one device, so %b and $attr{}
  are the USB device's kernel name and attributes;
- it keeps /dev/kelvora and adds /dev/kelvora-PORT, tags the device for
  systemd, wants kelvora@PORT.service of user managers and aliases the
  device unit to a name that the unit's BindsTo= and After= give for that
  instance;
- the unit runs kelvora for --port PORT, and systemd-analyze finds nothing
  wrong with an instance of it (where systemd-analyze is installed)."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

TOKEN = re.compile(r'\s*([A-Z_]+(?:\{[^}]*\})?)\s*(==|!=|\+=|-=|:=|=)\s*"((?:[^"\\]|\\.)*)"\s*,?')
# A USB device on a port, as the kernel names it and the attributes it has.
PORTS = {"1-2": {"busnum": "1", "devpath": "2"},
         "1-2.3": {"busnum": "1", "devpath": "2.3"},
         "3-1.4.2": {"busnum": "3", "devpath": "1.4.2"}}


def rules(path):
    """Each rule as a list of (key, operator, value)."""
    with open(path) as source:
        text = source.read().replace("\\\n", " ")
    parsed = []
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        tokens, at = [], 0
        while at < len(line):
            match = TOKEN.match(line, at)
            if not match:
                raise ValueError(f"cannot read the rule at: {line[at:]}")
            tokens.append(match.groups())
            at = match.end()
        parsed.append(tokens)
    return parsed


def expand(value, port):
    """udev's substitutions for the tty of a module on `port`, whose parent
    match is its USB device."""
    value = value.replace("%b", port).replace("$id", port)
    for name, attribute in PORTS[port].items():
        value = value.replace(f"$attr{{{name}}}", attribute).replace(f"%s{{{name}}}", attribute)
    if "%" in value.replace("%%", "") or "$" in value.replace("$$", ""):
        raise ValueError(f"a substitution this test does not know: {value}")
    return value


def unit_name_from_path(path):
    """systemd's escaping of a path into a unit name (systemd.unit(5))."""
    if shutil.which("systemd-escape"):
        return subprocess.run(["systemd-escape", "--path", path], capture_output=True,
                              text=True, check=True).stdout.strip()
    escaped = []
    for i, c in enumerate(path.strip("/")):
        if c == "/":
            escaped.append("-")
        elif c.isascii() and (c.isalnum() or c in ":_" or (c == "." and i > 0)):
            escaped.append(c)
        else:
            escaped.append("\\x%02x" % ord(c))
    return "".join(escaped)


def unit_settings(path, instance):
    settings = {}
    with open(path) as source:
        for line in source:
            line = line.strip()
            if line and not line.startswith(("#", "[")):
                key, _, value = line.partition("=")
                settings.setdefault(key, []).append(value.replace("%i", instance))
    return settings


def main():
    folder, kelvora = sys.argv[1:3]
    failures = []

    def check(what, condition):
        if not condition:
            failures.append(what)

    parsed = rules(os.path.join(folder, "60-kelvora.rules"))
    check("the first rule skips removals",
          parsed[0] == [("ACTION", "==", "remove"), ("GOTO", "=", "kelvora_end")])
    ttys = [rule for rule in parsed if ("SUBSYSTEM", "==", "tty") in rule]
    check(f"one rule for the tty, not {len(ttys)}", len(ttys) == 1)
    tty = ttys[0]
    matches = [(key, value) for key, op, value in tty if op == "=="]
    check(f"the tty rule's match keys: {matches}",
          matches == [("SUBSYSTEM", "tty"), ("ATTRS{idVendor}", "0403"),
                      ("ATTRS{serial}", "S9040401")])
    # Keys that match a parent must all meet the USB device (udev takes them
    # on one parent): no KERNELS, SUBSYSTEMS or DRIVERS that could move it.
    check("no other parent match in the tty rule",
          not any(key in ("KERNELS", "SUBSYSTEMS", "DRIVERS") for key, _, _ in tty))

    for port in PORTS:
        assigned = {}
        for key, op, value in tty:
            if op in ("=", "+=", ":="):
                assigned.setdefault(key, []).append(expand(value, port))
        check(f"{port}: symlinks {assigned.get('SYMLINK')}",
              assigned.get("SYMLINK") == ["kelvora", f"kelvora-{port}"])
        check(f"{port}: tags {assigned.get('TAG')}",
              sorted(assigned.get("TAG", [])) == ["systemd", "uaccess"])
        wants = assigned.get("ENV{SYSTEMD_USER_WANTS}", [])
        check(f"{port}: user managers want {wants}", wants == [f"kelvora@{port}.service"])
        check(f"{port}: the system manager wants nothing",
              "ENV{SYSTEMD_WANTS}" not in assigned)
        aliases = assigned.get("ENV{SYSTEMD_ALIAS}", [])
        check(f"{port}: one absolute alias, not {aliases}",
              len(aliases) == 1 and aliases[0].startswith("/"))
        device_unit = unit_name_from_path(aliases[0]) + ".device" if aliases else None

        instance = wants[0][len("kelvora@"):-len(".service")] if wants else port
        unit = unit_settings(os.path.join(folder, "kelvora@.service"), instance)
        check(f"{port}: BindsTo {unit.get('BindsTo')}, the device unit {device_unit}",
              unit.get("BindsTo") == [device_unit])
        check(f"{port}: After {unit.get('After')}", unit.get("After") == [device_unit])
        check(f"{port}: ExecStart {unit.get('ExecStart')}",
              unit.get("ExecStart") == [
                  f"/usr/bin/kelvora --headless --port {port} $KELVORA_OPTIONS"])

    analyze = shutil.which("systemd-analyze")
    if analyze:
        with tempfile.TemporaryDirectory() as units:
            # The instance as systemd loads it, with the program that is there.
            with open(os.path.join(folder, "kelvora@.service")) as source:
                text = source.read().replace("/usr/bin/kelvora", os.path.abspath(kelvora))
            with open(os.path.join(units, "kelvora@.service"), "w") as out:
                out.write(text)
            os.symlink("kelvora@.service", os.path.join(units, "kelvora@1-2.3.service"))
            verify = subprocess.run([analyze, "--man=no", "verify",
                                     os.path.join(units, "kelvora@1-2.3.service")],
                                    capture_output=True, text=True)
            check(f"systemd-analyze verify: {verify.returncode} {verify.stdout}{verify.stderr}",
                  verify.returncode == 0 and not (verify.stdout + verify.stderr).strip())

    print(f"{len(PORTS)} ports checked" + ("" if analyze else "; no systemd-analyze here"))
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
