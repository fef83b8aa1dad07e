#!/usr/bin/python3
"""Resident memory of build/kelvora --headless --http under three floods from
127.0.0.2, each for BENCH_SECONDS (default 15) on a connection of its own that
reads nothing: pipelined GET /api/state, and WebSocket pings before and after
the hello. Prints the program's RSS before and at the most during each flood,
and how the flood ended (dropped, or still going).

    bench/web_floods.py            # KELVORA_BUILD (default build)
"""

import json
import os
import socket
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
from web_support import WebRun  # noqa: E402

BUILD = os.environ.get("KELVORA_BUILD", os.path.join(HERE, "..", "build"))
SECONDS = float(os.environ.get("BENCH_SECONDS", "15"))


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def flood(web, payload, preludes=()):
    """Sends `payload` over and over for SECONDS from 127.0.0.2, reading
    nothing, after each of `preludes` (bytes, what to wait for); returns
    (peak RSS in MB, MB sent, how it ended)."""
    client = socket.create_connection(("127.0.0.1", web.port), source_address=("127.0.0.2", 0),
                                      timeout=10)
    client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    for prelude, until in preludes:
        client.sendall(prelude)
        received = b""
        while until not in received:
            more = client.recv(65536)
            if not more:
                return 0.0, 0.0, "closed before the flood"
            received += more
    client.setblocking(False)
    pid = web.kelvora.process.pid
    peak, sent, ended = rss_mb(pid), 0, "still served"
    began = time.monotonic()
    while time.monotonic() - began < SECONDS:
        try:
            sent += client.send(payload)
        except BlockingIOError:
            time.sleep(0.001)
        except OSError:
            ended = "dropped"
            break
        peak = max(peak, rss_mb(pid))
    client.close()
    return peak, sent / 1e6, ended


def main():
    web = WebRun(os.path.join(BUILD, "kelvora"), os.path.join(BUILD, "kelvora-virtual-module"))
    if not web.started():
        print(web.kelvora.output())
        return 1
    # The token reaches only this process, never a command line or a log.
    token = web.token
    upgrade = (f"GET /ws HTTP/1.1\r\nHost: 127.0.0.1:{web.port}\r\nUpgrade: websocket\r\n"
               "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
               "Sec-WebSocket-Version: 13\r\n\r\n").encode()
    # Client frames, masked with a zero key.
    ping = bytes([0x89, 0x80 | 125]) + bytes(4) + b"p" * 125
    hello = json.dumps({"token": token}).encode()
    hello_frame = bytes([0x81, 0x80 | len(hello)]) + bytes(4) + hello
    state = (f"GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n"
             f"Authorization: Bearer {token}\r\n\r\n").encode()
    # The hello after the upgrade's answer, as a browser sends it.
    floods = (("pipelined GET /api/state", state * 64, ()),
              ("pings before the hello", ping * 64, ((upgrade, b"\r\n\r\n"),)),
              ("pings after the hello", ping * 64,
               ((upgrade, b"\r\n\r\n"), (hello_frame, b'"hello"'))))
    print(f"{'flood':28} {'RSS before':>11} {'RSS peak':>9} {'sent':>9}  end")
    for name, payload, preludes in floods:
        before = rss_mb(web.kelvora.process.pid)
        peak, sent, ended = flood(web, payload, preludes)
        print(f"{name:28} {before:8.1f} MB {peak:6.1f} MB {sent:6.1f} MB  {ended}")
        time.sleep(1)  # the server lets go of the connection
    web.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
