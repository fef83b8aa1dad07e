#!/usr/bin/env python3
"""Set a temperature on a running Kelvora with PyVISA, and wait until it has settled.

Start Kelvora with its TCP port open, for example

    kelvora --listen             # 127.0.0.1, port 5025
    kelvora --simulate --listen  # the same with the virtual module

then run

    python3 docs/pyvisa_example.py 25.0
    python3 docs/pyvisa_example.py 25.0 --host 192.0.2.7 --port 5025 --timeout 1800

It sets the temperature, waits with *OPC? until the set point has gone out,
reads the error queue until it is empty, and then prints the readings every
few seconds until SOURce:TEMPerature:SETTled? says 1, or the time-out.

Exit status: 0 settled; 1 an error from Kelvora, a refusal or the time-out;
2 a usage error. It needs PyVISA with the pure-Python backend (Debian:
python3-pyvisa-py).
"""

import argparse
import sys
import time

import pyvisa

# SCPI's not-a-number: what Kelvora answers where it has no reading.
NOT_A_NUMBER = 9.91e37


def read_errors(instrument):
    """Every entry of the error queue, oldest first, as (code, text): SYST:ERR? until code 0."""
    errors = []
    while True:
        entry = instrument.query("SYST:ERR?")
        code, _, text = entry.partition(",")
        if int(code) == 0:
            return errors
        errors.append((int(code), text.strip('"')))


def tolerance(text):
    """BAND or BAND,SECONDS, as numbers."""
    try:
        return [float(part) for part in text.split(",", 1)]
    except ValueError:
        raise argparse.ArgumentTypeError(f"not BAND[,SECONDS]: {text!r}") from None


def reading_text(value):
    number = float(value)
    return "no reading" if number >= NOT_A_NUMBER else f"{number:.1f} °C"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("set_point", type=float, help="the temperature to set, in °C")
    parser.add_argument("--host", default="127.0.0.1", help="Kelvora's address (default: %(default)s)")
    parser.add_argument("--port", type=int, default=5025, help="its TCP port (default: %(default)s)")
    parser.add_argument("--timeout", type=float, default=3600.0,
                        help="seconds to wait until settled (default: %(default)s)")
    parser.add_argument("--tolerance", metavar="BAND[,SECONDS]", type=tolerance,
                        help="settled within ±BAND °C for SECONDS (default: the 'set point "
                             "reached' alarm's band and time)")
    args = parser.parse_args()

    resources = pyvisa.ResourceManager("@py")
    try:
        instrument = resources.open_resource(
            f"TCPIP0::{args.host}::{args.port}::SOCKET",
            read_termination="\n", write_termination="\n",
            # Error texts may say °C.
            encoding="utf-8",
            # *OPC? answers once the set point has gone out, after Set's pause.
            timeout=15000)
    except (pyvisa.errors.VisaIOError, OSError) as error:
        print(f"no Kelvora at {args.host}:{args.port}: {error}", file=sys.stderr)
        return 1
    try:
        print(instrument.query("*IDN?"))
        # A clean start: an empty error queue and event registers.
        instrument.write("*CLS")
        if args.tolerance:
            instrument.write("SOUR:TEMP:TOL " + ",".join(f"{part:g}" for part in args.tolerance))
            for code, text in read_errors(instrument):
                print(f"error: {code} {text}", file=sys.stderr)
                return 1

        # A command answers nothing; *OPC? answers 1 once it has been carried out.
        instrument.write(f"SOUR:TEMP {args.set_point}")
        instrument.query("*OPC?")
        failed = False
        for code, text in read_errors(instrument):
            # -222: the value was clamped to the module's limits; it was still sent.
            print(f"{'note' if code == -222 else 'error'}: {code} {text}", file=sys.stderr)
            failed = failed or code != -222
        if failed:
            return 1
        print(f"set point sent: {float(instrument.query('SOUR:TEMP?')):.1f} °C")
        band, seconds = instrument.query("SOUR:TEMP:TOL?").split(",")
        print(f"waiting until channel 1 stays within ±{band} °C for {seconds} s")

        deadline = time.monotonic() + args.timeout
        while True:
            # One message, two queries: the responses come on one line.
            reading, settled = instrument.query("MEAS:TEMP?;:SOUR:TEMP:SETT?").split(";")
            print(f"channel 1: {reading_text(reading)}", flush=True)
            if settled == "1":
                print("settled")
                return 0
            if time.monotonic() >= deadline:
                print(f"not settled within {args.timeout:g} s", file=sys.stderr)
                return 1
            time.sleep(2)
    except (pyvisa.errors.VisaIOError, OSError) as error:
        # pyvisa-py connects at the first write: a refused connection shows here.
        print(f"no answer from Kelvora at {args.host}:{args.port}: {error}", file=sys.stderr)
        return 1
    finally:
        instrument.close()
        resources.close()


if __name__ == "__main__":
    sys.exit(main())
