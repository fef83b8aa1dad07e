#!/usr/bin/env python3
"""Set a temperature on a running Kelvora with PyMeasure, and wait until it has settled.

With Kelvora running on this machine (with a module, or `kelvora --simulate`):

    python3 docs/pymeasure_example.py 25.0               # the run without a name, or the only one
    python3 docs/pymeasure_example.py 25.0 --name bench  # the run started with --name bench

or over TCP, with Kelvora started with --listen:

    python3 docs/pymeasure_example.py 25.0 --address TCPIP::127.0.0.1::5025::SOCKET

It sets the temperature, reports what the error queue says of it (a value
clamped to the module's limits is a note), then waits until channel 1 has
settled, printing where it stands. Exit status: 0 settled; 1 an error from
Kelvora, a refusal, a lost module or the time-out; 2 a usage error. It needs
the kelvora package (Debian: python3-kelvora; from the source tree,
PYTHONPATH=python) and, for --address, pyvisa-py.
"""

import argparse
import sys

from kelvora import Kelvora, KelvoraError

try:
    from pyvisa.errors import VisaIOError
except ImportError:  # without PyVISA only the local socket is there
    VisaIOError = OSError


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("set_point", type=float, help="the temperature to set, in °C")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--name", help="the run's name, on this machine")
    where.add_argument("--address", help="a VISA address, for Kelvora's --listen")
    parser.add_argument("--timeout", type=float, default=3600.0,
                        help="seconds to wait until settled (default: %(default)s)")
    parser.add_argument("--band", type=float,
                        help="settled within ±BAND °C (default: the 'set point reached' alarm's)")
    parser.add_argument("--seconds", type=int,
                        help="... for SECONDS (default: the 'set point reached' alarm's)")
    args = parser.parse_args()

    try:
        oven = Kelvora(args.address) if args.address else Kelvora.local(args.name)
    except (OSError, LookupError, ValueError) as error:
        print(f"no Kelvora: {error}", file=sys.stderr)
        return 1
    with oven:
        try:
            print(oven.id)
            oven.clear()  # a clean start: an empty error queue
            if args.band is not None or args.seconds is not None:
                band, seconds = oven.tolerance
                oven.tolerance = (band if args.band is None else args.band,
                                  seconds if args.seconds is None else args.seconds)

            oven.setpoint = args.set_point
            failed = False
            for code, message in oven.check_errors():
                # -222: clamped to the module's limits, and still sent.
                print(f"{'note' if code == -222 else 'error'}: {code} {message}", file=sys.stderr)
                failed = failed or code != -222
            if failed:
                return 1
            print(f"set point sent: {oven.setpoint:.1f} °C")
            band, seconds = oven.tolerance
            print(f"waiting until channel 1 stays within ±{band:g} °C for {seconds} s")

            def show():
                reading = oven.temperature_1
                print("channel 1: " + ("no reading" if reading is None else f"{reading:.1f} °C"),
                      flush=True)
                return False

            oven.wait_until_settled(timeout=args.timeout, interval=2, should_stop=show)
            print("settled")
            return 0
        except KelvoraError as error:
            print(error, file=sys.stderr)
            return 1
        except (OSError, ValueError, VisaIOError) as error:
            print(f"no answer from Kelvora: {error}", file=sys.stderr)
            return 1


if __name__ == "__main__":
    sys.exit(main())
