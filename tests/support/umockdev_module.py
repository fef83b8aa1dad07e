"""A fake FTDI module for umockdev: the USB device with the module's product
string and serial number, its interface, the usb-serial port and the ttyUSB0
tty that ftdi_sio would have made (its "N:" line gives it a device node);
and the module's side of that tty."""

import contextlib
import errno
import os
import select
import sys
import threading
import time

SKIP = 77
# How long the module goes on reading after its block has ended, at most.
DRAIN_S = 5


def load_umockdev():
    """umockdev's Python bindings; exits with SKIP where they cannot work."""
    try:
        import gi
        gi.require_version("UMockdev", "1.0")
        from gi.repository import UMockdev
    except (ImportError, ValueError) as error:
        print(f"SKIP: umockdev's Python bindings are missing ({error}); "
              "install gir1.2-umockdev-1.0 and python3-gi")
        sys.exit(SKIP)
    if "umockdev-preload" not in os.environ.get("LD_PRELOAD", ""):
        print("SKIP: not running under umockdev-wrapper (its preload library is not loaded)")
        sys.exit(SKIP)
    return UMockdev


def replies_from(table):
    """A module's answers from a table of frame to reply; a set-point frame
    not in it is acknowledged."""
    return lambda line: table.get(line, b"P0x\r" if line[1:3] == b"P0" else b"")


def play_module(master, frames, stop, reply_for):
    """Reads frames from the tty's master side, notes each (without its
    carriage return) in `frames` and writes reply_for(frame). Once `stop` is
    set it takes what is still to be read, so that the frames of a program
    that has ended are all noted, and returns when no client has the tty open
    or nothing more comes within a step (DRAIN_S at most)."""
    line = b""
    drained_by = None
    while True:
        if stop.is_set() and drained_by is None:
            drained_by = time.monotonic() + DRAIN_S
        if drained_by is not None and time.monotonic() > drained_by:
            return
        ready, _, _ = select.select([master], [], [], 0.05)
        if not ready:
            if drained_by is not None:
                return
            continue
        try:
            data = os.read(master, 256)
        except OSError as error:
            # EIO while no client has the tty open (before the program opens
            # it, after it closes it): wait for the next one.
            if error.errno != errno.EIO:
                raise
            if drained_by is not None:
                return
            stop.wait(0.01)
            continue
        for byte in data:
            if byte != 0x0D:
                line += bytes([byte])
                continue
            frames.append(line.decode(errors="replace"))
            reply = reply_for(line)
            if reply:
                os.write(master, reply)
            line = b""

USB = "/devices/pci0000:00/0000:00:14.0/usb1"

# The module: USB device, its interface, the usb-serial port and the tty that
# ftdi_sio made. The tty's "N:" line gives it a device node (a pty underneath).
MODULE = f"""P: {USB}/1-1
N: bus/usb/001/002
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device
E: DRIVER=usb
E: BUSNUM=001
E: DEVNUM=002
A: idVendor=0403
A: idProduct=6001
A: manufacturer=FTDI
A: product=Heat/Cool Module
A: serial=S9040401

P: {USB}/1-1/1-1:1.0
E: SUBSYSTEM=usb
E: DEVTYPE=usb_interface
E: DRIVER=ftdi_sio
A: bInterfaceNumber=00
A: bInterfaceClass=ff

P: {USB}/1-1/1-1:1.0/ttyUSB0
E: SUBSYSTEM=usb-serial
E: DRIVER=ftdi_sio

P: {USB}/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0
N: ttyUSB0
E: SUBSYSTEM=tty
E: DEVNAME=/dev/ttyUSB0
E: MAJOR=188
E: MINOR=0
"""


def start_testbed(*descriptions):
    """A umockdev testbed holding the given devices, and the master side of
    the module's ttyUSB0. Exits with SKIP where umockdev cannot do this. The
    testbed must stay referenced while it is used."""
    umockdev = load_umockdev()
    testbed = umockdev.Testbed.new()
    for description in descriptions:
        if not testbed.add_from_string(description):
            print("SKIP: umockdev refused the device description")
            sys.exit(SKIP)
    # The preload library shows the testbed in place of /sys, for this
    # process and the programs it starts alike.
    if not os.path.exists(f"/sys{USB}/1-1/idVendor"):
        print("SKIP: umockdev's preload library does not redirect /sys here")
        sys.exit(SKIP)
    master = testbed.get_dev_fd("/dev/ttyUSB0")
    if master < 0:
        print("SKIP: umockdev made no tty for the module")
        sys.exit(SKIP)
    # The testbed told the C environment where it lives; programs started
    # with Python's copy of the environment need it too. A sanitizer build
    # would refuse to start behind umockdev's preload library.
    os.environ["UMOCKDEV_DIR"] = testbed.get_root_dir()
    asan = os.environ.get("ASAN_OPTIONS", "")
    os.environ["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "verify_asan_link_order=0"
    return testbed, master


@contextlib.contextmanager
def module_played(master, reply_for):
    """Plays the module on `master` while the block runs; yields the list of
    frames it heard, complete when the block ends after the program that
    talked to it has."""
    frames, stop = [], threading.Event()
    module = threading.Thread(target=play_module, args=(master, frames, stop, reply_for))
    module.start()
    try:
        yield frames
    finally:
        stop.set()
        module.join()


# The module's devices, deepest first, as they leave on unplugging.
MODULE_DEVICES = [f"/sys{USB}/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0", f"/sys{USB}/1-1/1-1:1.0/ttyUSB0",
                  f"/sys{USB}/1-1/1-1:1.0", f"/sys{USB}/1-1"]


def unplug(testbed, master):
    """The module leaves as on unplugging: udev says its tty went, the devices
    go, and the tty hangs up for the program that still holds it open."""
    testbed.uevent(MODULE_DEVICES[0], "remove")
    for device in MODULE_DEVICES:
        testbed.remove_device(device)
    os.close(master)


def replug(testbed, product):
    """The module comes back with the given product string. The kernel gives
    it ttyUSB1, as it does while a program still holds the old ttyUSB0 open
    (umockdev cannot make a node of the old name again). Returns the master
    side of the new tty, after udev has announced it."""
    description = (MODULE.replace("Heat/Cool Module", product)
                   .replace("ttyUSB0", "ttyUSB1").replace("MINOR=0", "MINOR=1"))
    if not testbed.add_from_string(description):
        raise RuntimeError("umockdev refused the returning module")
    master = testbed.get_dev_fd("/dev/ttyUSB1")
    testbed.uevent(f"/sys{USB}/1-1/1-1:1.0/ttyUSB1/tty/ttyUSB1", "add")
    return master
