#!/usr/bin/python3
"""The web server of the real program as HTTP clients meet it: status codes
and headers, who needs the token from where, the limit on wrong tokens,
request limits, the log download, the live clients' limit, and HTTPS.

    web_http_test.py KELVORA VIRTUAL_MODULE SCENARIO

Scenarios:
  answers   status codes and headers; token rules from 127.0.0.1 and from
            127.0.0.2 (another address), for the API, /metrics and /ws; a
            Host of another name; the wrong-token limit from 127.0.0.3 and
            the loopback, which never holds up the right token
  limits    oversized bodies, a slow client, path tricks on the log download
  clients   64 live clients, one more refused, and a place freed taken again
  https     HTTPS and WSS with a self-signed pair made by openssl; a key
            of another certificate and a FIFO for either file refused"""

import json
import os
import socket
import subprocess
import tempfile
import time

from web_support import Checks, WebRun, next_message, run_scenarios, wait

import websocket


def no_cross_origin(checks, what, headers):
    checks.true(f"{what}: no Access-Control-Allow-Origin ({headers})",
                "access-control-allow-origin" not in headers)


def answers(kelvora_program, module_program):
    checks = Checks()
    web = WebRun(kelvora_program, module_program)
    if not web.started():
        web.stop()
        return ["the run did not start:\n" + web.kelvora.output()]
    token = web.token
    checks.true(f"the token is 32 hex digits: {token!r}",
                len(token) == 32 and all(c in "0123456789abcdef" for c in token))
    checks.equal("the token file's mode", oct(os.stat(web.token_path).st_mode & 0o777), "0o600")

    # What each path answers, from the loopback without a token.
    for method, path, status, kind, cache in (
            ("GET", "/", 200, "text/html; charset=utf-8", "no-cache"),
            ("GET", "/app.js", 200, "text/javascript; charset=utf-8", "no-cache"),
            ("GET", "/dygraphs/dygraph.min.js", 200, "text/javascript; charset=utf-8", "max-age=86400"),
            ("GET", "/api/state", 200, "application/json", "no-store"),
            ("GET", "/api/history", 200, "application/json", "no-store"),
            ("GET", "/api/history?since=0", 200, "application/json", "no-store"),
            ("GET", "/api/history?since=soon", 400, "application/json", "no-store"),
            ("GET", "/metrics", 200, "text/plain; version=0.0.4; charset=utf-8", "no-store"),
            ("GET", "/api/log", 200, "text/csv; charset=utf-8", "no-store"),
            ("GET", "/nothing", 404, "application/json", "no-store"),
            ("POST", "/api/state", 405, "application/json", "no-store"),
            ("GET", "/api/setpoint", 405, "application/json", "no-store"),
            ("DELETE", "/api/state", 405, "application/json", "no-store"),
            ("OPTIONS", "/api/setpoint", 405, "application/json", "no-store"),
            ("GET", "/ws", 426, "application/json", "no-store"),
            ("POST", "/api/setpoint", 401, "application/json", "no-store")):
        got, headers, body = web.request(method, path,
                                         headers={"Origin": "http://evil.example"})
        what = f"{method} {path}"
        checks.equal(f"{what}: status", got, status)
        checks.equal(f"{what}: Content-Type", headers.get("content-type"), kind)
        checks.equal(f"{what}: Cache-Control", headers.get("cache-control"), cache)
        checks.equal(f"{what}: Content-Length", headers.get("content-length"), str(len(body)))
        checks.equal(f"{what}: nosniff", headers.get("x-content-type-options"), "nosniff")
        no_cross_origin(checks, what, headers)
        if status >= 400:
            checks.true(f"{what}: the error says why: {body!r}", body and json.loads(body).get("error"))
    _, headers, page = web.request("GET", "/")
    checks.true("the page forbids scripts from elsewhere",
                "default-src 'self'" in headers.get("content-security-policy", ""))
    checks.true("the page is the page", b"<title>Kelvora</title>" in page)
    _, headers, _ = web.request("POST", "/api/state")
    checks.equal("405 says what is allowed", headers.get("allow"), "GET")

    # Control needs the token; a forged request of another site gets 401.
    for what, headers in (("no token", {}),
                          ("a form of another site", {"Origin": "http://evil.example",
                                                      "Content-Type": "text/plain"}),
                          ("another scheme", {"Authorization": "Basic " + token}),
                          ("a wrong token", {"Authorization": "Bearer " + "0" * 32})):
        status, answer_headers, _ = web.request("POST", "/api/setpoint", body='{"celsius": 30}',
                                                headers=headers)
        checks.equal(f"POST /api/setpoint with {what}", status, 401)
        checks.equal(f"{what}: WWW-Authenticate", answer_headers.get("www-authenticate"),
                     'Bearer realm="kelvora"')
    status, _, body = web.request("POST", "/api/setpoint", body='{"celsius": 30}',
                                  headers={"Content-Type": "text/plain"}, token=token)
    checks.equal("a body that is not declared JSON", status, 415)
    status, _, body = web.request("POST", "/api/setpoint", body='{"celsius": 30, "extra": 1}',
                                  headers={"Content-Type": "application/json"}, token=token)
    checks.equal("a body with another member", status, 400)
    checks.true(f"400 names the member: {body!r}", b"'extra'" in body)
    for what, sent, said in (
            ("a value out of range", '{"celsius": 1e300}', '"celsius" 1e+300 is out of range'),
            ('"celsius" twice', '{"celsius": 30, "celsius": 1e300}',
             "the member 'celsius' is given twice")):
        status, _, body = web.request("POST", "/api/setpoint", body=sent,
                                      headers={"Content-Type": "application/json"}, token=token)
        checks.equal(f"{what}: status", status, 400)
        checks.true(f"{what}: 400 says why: {body!r}", said in json.loads(body)["error"])
        checks.true(f"{what}: the run logs the refusal:\n" + web.kelvora.output(),
                    web.kelvora.wait_for("a set point from 127.0.0.1 is refused: " + said, 5))
    checks.equal("nothing refused reached the run's requests",
                 [r["asked"] for r in web.json("/api/state")[1]["requests"]], [])
    status, _, body = web.request("POST", "/api/setpoint", body='{"celsius": 30}',
                                  headers={"Content-Type": "application/json"}, token=token)
    checks.equal("POST /api/setpoint with the token", status, 202)
    checks.true(f"202 gives a ticket: {body!r}", json.loads(body).get("ticket", 0) > 0)
    status, _, _ = web.request("POST", "/api/program/stop", token=token)
    checks.equal("stop without a program", status, 409)

    # From 127.0.0.2, another address: nothing without the token.
    for path in ("/api/state", "/api/history", "/metrics"):
        status, _, _ = web.request("GET", path, source="127.0.0.2")
        checks.equal(f"GET {path} from 127.0.0.2 without the token", status, 401)
        status, _, _ = web.request("GET", path, source="127.0.0.2", token=token)
        checks.equal(f"GET {path} from 127.0.0.2 with the token", status, 200)
    status, _, _ = web.request("GET", "/", source="127.0.0.2")
    checks.equal("the page itself (no data) from 127.0.0.2", status, 200)
    # A name of another site pointed at this machine is not the loopback.
    status, _, _ = web.request("GET", "/api/state", headers={"Host": f"evil.example:{web.port}"})
    checks.equal("Host of another name", status, 401)
    status, state = web.json("/api/state", source="127.0.0.2", token=token)
    checks.equal("control with the token", state["control"], True)
    checks.equal("no control without it", web.json("/api/state")[1]["control"], False)

    far = web.live({}, source="127.0.0.2")
    closed = next_message(far)
    checks.equal("a live client from 127.0.0.2 without the token",
                 closed[:2] if isinstance(closed, tuple) else closed, ("closed", 1008))
    far = web.live({"token": token}, source="127.0.0.2")
    hello = next_message(far)
    checks.true(f"a live client from 127.0.0.2 with the token: {str(hello)[:80]}",
                isinstance(hello, dict) and hello["type"] == "hello" and hello["control"])
    far.close()
    near = web.live({})
    hello = next_message(near)
    checks.true("a live client on the loopback without the token views",
                isinstance(hello, dict) and hello["control"] is False)
    near.close()

    # Five wrong tokens a minute from an address, then its wrong ones get
    # 429; the right one is never held up, not even on the loopback, which
    # every process of the machine shares.
    # (The loopback has had two: another scheme and a wrong token, above.)
    for source, earlier in (("127.0.0.3", 0), ("127.0.0.1", 2)):
        for i in range(5 - earlier):
            status, _, _ = web.request("GET", "/api/state", source=source, token="f" * 32)
            checks.equal(f"{source}: wrong token {i + 1}", status, 401)
        status, headers, body = web.request("GET", "/api/state", source=source, token="f" * 32)
        checks.equal(f"{source}: one wrong token more", status, 429)
        checks.true(f"429 says when to try again: {headers.get('retry-after')}",
                    0 < int(headers.get("retry-after", "0")) <= 60)
        checks.true(f"429 says the token is wrong: {body!r}", b"the token is wrong" in body)
        status, _, _ = web.request("POST", "/api/setpoint", body='{"celsius": 30}',
                                   headers={"Content-Type": "application/json"}, source=source,
                                   token=token)
        checks.equal(f"{source}: a Set with the right token after them", status, 202)
        client = web.live({"token": token}, source=source)
        hello = next_message(client)
        checks.true(f"{source}: a live client with the right token after them: {str(hello)[:80]}",
                    isinstance(hello, dict) and hello["type"] == "hello" and hello["control"])
        client.close()
        client = web.live({"token": "f" * 32}, source=source)
        closed = next_message(client)
        checks.true(f"{source}: a live client with a wrong one: {closed}",
                    isinstance(closed, tuple) and closed[1] == 1008 and
                    closed[2].startswith("the token is wrong"))
    status, _, _ = web.request("GET", "/api/state", source="127.0.0.2", token="f" * 32)
    checks.equal("another address is not held up", status, 401)
    checks.true("the log tells of the guessing:\n" + web.kelvora.output(),
                web.kelvora.wait_for("5 wrong tokens within a minute from 127.0.0.1", 5))

    checks.equal("exit status after SIGTERM", web.stop(), 0)
    checks.true("the run said nothing of the token:\n" + web.kelvora.output(),
                token not in web.kelvora.output())
    return checks.failures


def limits(kelvora_program, module_program):
    checks = Checks()
    folder = tempfile.TemporaryDirectory()
    log = os.path.join(folder.name, "run.csv")
    web = WebRun(kelvora_program, module_program, "--log", log)
    if not web.started():
        web.stop()
        return ["the run did not start:\n" + web.kelvora.output()]
    token = web.token
    json_body = {"Content-Type": "application/json"}

    # A body over 4 KiB is refused whole; a body of any length is not read for ever.
    status, _, _ = web.request("POST", "/api/setpoint", body='{"celsius": 30}' + " " * 5000,
                               headers=json_body, token=token)
    checks.equal("a 5 kB body", status, 413)
    huge = socket.create_connection(("127.0.0.1", web.port), timeout=10)
    huge.sendall(f"POST /api/setpoint HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer {token}\r\n"
                 "Content-Type: application/json\r\nContent-Length: 100000000\r\n\r\n".encode())
    sent = 0
    try:
        while sent < 100_000_000:
            huge.sendall(b" " * 65536)
            sent += 65536
    except OSError:
        pass
    try:
        reply = huge.recv(4096)
    except OSError:
        reply = b""
    huge.close()
    checks.true(f"a body of 100 MB is cut off early ({sent} bytes sent, reply {reply[:40]!r})",
                sent < 20_000_000 and (reply == b"" or reply.startswith(b"HTTP/1.1 413")))
    status, _, _ = web.request("GET", "/api/state")
    checks.equal("the server goes on", status, 200)

    # A client that sends half a request and waits is cut off; others are served meanwhile.
    slow = socket.create_connection(("127.0.0.1", web.port), timeout=30)
    slow.sendall(b"GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n")
    began = time.monotonic()
    status, _, _ = web.request("GET", "/api/state")
    checks.equal("served while a slow client waits", status, 200)
    try:
        rest = slow.recv(4096)
    except OSError:
        rest = b""
    waited = time.monotonic() - began
    checks.true(f"the slow client is closed after about 10 s ({waited:.1f} s, {rest!r})",
                rest == b"" and 9 <= waited <= 15)
    slow.close()

    # The log: the run's own file, and nothing else by any path.
    status, headers, body = web.request("GET", "/api/log")
    checks.equal("GET /api/log", status, 200)
    checks.equal("the log's type", headers.get("content-type"), "text/csv; charset=utf-8")
    checks.equal("the log's name", headers.get("content-disposition"), 'attachment; filename="run.csv"')
    with open(log, "rb") as file:
        recorded = file.read()
    checks.true("the log as recorded", body.startswith(b"time_utc,") and recorded.startswith(body))
    status, _, _ = web.request("GET", "/api/log", source="127.0.0.2")
    checks.equal("the log from 127.0.0.2 without the token", status, 401)
    for trick in ("/api/log/../../../../etc/passwd", "/api/log/..%2f..%2f..%2fetc%2fpasswd",
                  "/api/log?file=/etc/passwd", "/api/log?../../etc/passwd", "/api/../etc/passwd",
                  "/%2e%2e/%2e%2e/etc/passwd", "/api/log%00/etc/passwd", "/api//log",
                  "//etc/passwd", "/api/log/", "/dygraphs/../../../../etc/passwd",
                  "/dygraphs/..%2f..%2f..%2f..%2fetc%2fpasswd", "/app.js/../../etc/passwd"):
        status, _, body = web.request("GET", trick)
        checks.true(f"GET {trick}: {status}", status in (400, 404) and b"root:" not in body)

    checks.equal("exit status after SIGTERM", web.stop(), 0)
    return checks.failures


def clients(kelvora_program, module_program):
    checks = Checks()
    web = WebRun(kelvora_program, module_program)
    if not web.started():
        web.stop()
        return ["the run did not start:\n" + web.kelvora.output()]
    live = []
    for i in range(64):
        client = web.live({})
        message = next_message(client)
        if not checks.true(f"live client {i + 1} is welcomed: {str(message)[:60]}",
                           isinstance(message, dict) and message["type"] == "hello"):
            break
        live.append(client)
    try:
        web.live({})
        checks.true("the 65th live client is refused", False)
    except websocket.WebSocketBadStatusException as refused:
        checks.equal("the 65th live client's answer", refused.status_code, 503)
    # Every one of them hears the next reading.
    updated = 0
    for client in live:
        message = next_message(client)
        updated += isinstance(message, dict) and message["type"] == "update"
    checks.equal("live clients that got the next update", updated, 64)
    status, _, _ = web.request("GET", "/api/state")
    checks.equal("HTTP is served beside them", status, 200)
    live.pop().close()
    # Refused with 503 until the server has seen the close and freed its place.
    again = []

    def welcomed():
        try:
            client = web.live({})
        except websocket.WebSocketBadStatusException:
            return False
        again.append(client)
        message = next_message(client)
        return isinstance(message, dict) and message["type"] == "hello"
    checks.true("a freed place is taken again", wait(welcomed, 10))
    for client in live + again:
        client.close()
    checks.equal("exit status after SIGTERM", web.stop(), 0)
    return checks.failures


def https(kelvora_program, module_program):
    checks = Checks()
    folder = tempfile.TemporaryDirectory()
    cert, key = os.path.join(folder.name, "cert.pem"), os.path.join(folder.name, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                    "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1"],
                   check=True, capture_output=True)
    os.chmod(key, 0o600)

    other_cert, other_key = (os.path.join(folder.name, name) for name in ("other.pem", "other.key"))
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", other_key,
                    "-out", other_cert, "-days", "1", "-subj", "/CN=127.0.0.1"],
                   check=True, capture_output=True)
    os.chmod(other_key, 0o600)
    fifo = os.path.join(folder.name, "pipe")
    os.mkfifo(fifo)

    # What cannot be served is refused before anything is, in a sentence
    # that names the files; a FIFO is never waited for.
    for what, certificate, private_key, said in (
            ("a certificate given as the key", cert, cert, ["--http-key", cert]),
            ("a key of another certificate", cert, other_key,
             ["--http-key", other_key, cert, "is not the key of the certificate"]),
            ("a FIFO as the certificate", fifo, key, ["--http-cert", fifo, "FIFO"]),
            ("a FIFO as the key", cert, fifo, ["--http-key", fifo, "FIFO"])):
        bad = WebRun(kelvora_program, module_program, "--http-cert", certificate,
                     "--http-key", private_key)
        try:
            status = bad.kelvora.process.wait(15)
        except subprocess.TimeoutExpired:
            status = "still running after 15 s"
        checks.equal(f"{what}: exit status", status, 1)
        checks.true(f"{what}: the error names it:\n" + bad.kelvora.output(),
                    all(part in bad.kelvora.output() for part in said))
        checks.true(f"{what}: nothing is served", "serving the web page" not in bad.kelvora.output())
        bad.stop()

    # A key its group may read (as Debian's ssl-cert group does) is served, with a word.
    os.chmod(key, 0o640)
    web = WebRun(kelvora_program, module_program, "--http-cert", cert, "--http-key", key,
                 scheme="https", ca=cert)
    if not web.started():
        web.stop()
        return checks.failures + ["the run did not start:\n" + web.kelvora.output()]
    checks.true("a key its group may read is warned of:\n" + web.kelvora.output(),
                f"--http-key: '{key}' may be read by its group (mode 0640)" in web.kelvora.output())
    checks.true("it says where, with https", f"https://127.0.0.1:{web.port}/" in web.kelvora.output())
    status, state = web.json("/api/state")
    checks.equal("GET /api/state over HTTPS", status, 200)
    checks.equal("the module over HTTPS", state["link"], "RUNNING")
    status, _, _ = web.request("POST", "/api/setpoint", body='{"celsius": 31}',
                               headers={"Content-Type": "application/json"}, token=web.token)
    checks.equal("a Set over HTTPS", status, 202)
    client = web.live({"token": web.token})
    hello = next_message(client)
    checks.true("a live client over WSS", isinstance(hello, dict) and hello["control"] is True)
    client.close()
    # Plain HTTP to the HTTPS port gets no page.
    plain = socket.create_connection(("127.0.0.1", web.port), timeout=15)
    plain.sendall(b"GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
    try:
        reply = plain.recv(4096)
    except OSError:
        reply = b""
    checks.true(f"plain HTTP on the HTTPS port: {reply[:30]!r}", not reply.startswith(b"HTTP/1.1 200"))
    plain.close()
    checks.equal("exit status after SIGTERM", web.stop(), 0)
    return checks.failures


if __name__ == "__main__":
    run_scenarios({"answers": answers, "limits": limits, "clients": clients, "https": https})
