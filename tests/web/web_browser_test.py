#!/usr/bin/python3
"""The web page in a real browser (Chromium, headless, through Selenium)
against build/kelvora --headless --port <pty> --http on the virtual module.

    web_browser_test.py KELVORA KELVORA_CLI VIRTUAL_MODULE SCENARIO

Scenarios:
  page    readings and the set point shown, a new reading within 3 s, the
          trend holding the history's points; no Set without the token and
          a forged POST refused; with the token (from kelvora-cli http-url) a
          Set reaching the module as its frames after the pause; a link
          with another token offers it and takes it only when asked; the
          screenshots, phone- and desktop-sized, into $KELVORA_SCREENSHOTS
          when set
  alarm   a high limit given in the settings alone: channel 1's reading in
          the alarm colour with "HIGH alarm" beside it, channel 2's as it
          was; the set point lowered, the alarm clears and the mark goes;
          the screenshot of the alarm into $KELVORA_SCREENSHOTS when set
  program with the token, the page lists the programs folder's and uploads a
          program file: one with a fault is refused with its sentence and
          sends nothing; a good one runs, its set points reach the module as
          frames, the trend draws its plan ahead (the chart's data and its
          legend), the screenshot of it into $KELVORA_SCREENSHOTS when set;
          stopped from the page its plan goes, and a saved one runs by name
  replug  the module goes and comes back: the page shows the link lost,
          shades it in the trend, and takes up the readings again; the
          program restarted on the same port: the page connects again and
          takes up what it missed
  alarms  the alarm settings shown to a viewer, not editable; with the token
          a high limit below the reading saved and raised; a bad limit
          refused with the API's sentence; a change over the control socket
          shown in the fields not being edited"""

import os
import re
import subprocess
import sys
import tempfile
import time

if not (os.path.exists("/usr/bin/chromium") and os.path.exists("/usr/bin/chromedriver")):
    print("SKIP: chromium and chromium-driver are not installed (scripts/install-deps.sh)")
    sys.exit(77)

from browser import Browser  # noqa: E402
from web_support import Checks, WebRun, run_scenarios, wait  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "remote"))
from kelvora_control import KelvoraControl, socket_path  # noqa: E402

READING = re.compile(r"^-?\d+\.\d °C$|^OPEN$")


def set_frame(channel, degrees):
    """The frame that sets `channel` to `degrees` (tenths, 16-bit hex)."""
    return f"*P0{channel}20{round(degrees * 10) & 0xFFFF:04X}"


def polls_since(module, mark):
    """The polls the module has heard since its `mark`th frame."""
    return sum(1 for _, frame in module.frames()[mark:] if frame == "*X01")


def rows_after_last_step(browser):
    """The trend's readings after its last set-point step."""
    return browser.script("const p = Trend.points();"
                          "if (!p.steps.length) return 0;"
                          "const step = p.steps[p.steps.length - 1][0];"
                          "return p.rows.filter(t => t > step).length;")


def chart_fits(browser):
    """Whether the chart's canvas has taken the width of its place."""
    return browser.script("const c = document.querySelector('#chart canvas');"
                          "const box = document.getElementById('chart');"
                          "return !!c && Math.abs(c.getBoundingClientRect().width -"
                          " box.getBoundingClientRect().width) < 2;")


def reading_time(browser, channel=1):
    return browser.script("const o = document.getElementById('channel-' + arguments[0]);"
                          "return o ? o.dataset.time || null : null;", channel)


def bookmark(cli_program, web):
    """The page's address with the token, as kelvora-cli http-url gives it."""
    done = subprocess.run([cli_program, "http-url"], capture_output=True, text=True,
                          timeout=30, env=web.environment())
    return done.stdout.strip()


def page(kelvora_program, cli_program, module_program):
    checks = Checks()
    web = WebRun(kelvora_program, module_program)
    if not web.started():
        return ["the run did not start:\n" + web.kelvora.output()]
    browser = Browser()
    try:
        driver = browser.driver
        driver.get(f"http://127.0.0.1:{web.port}/")
        checks.true("the readings are shown: " + str(browser.text("channel-1")),
                    wait(lambda: READING.match(browser.text("channel-1") or "") and
                         READING.match(browser.text("channel-2") or ""), 10))
        _, state = web.json("/api/state")
        checks.equal("the set point shown", browser.text("setpoint"), f"{state['setpoint']:.1f} °C")
        checks.equal("the limits shown", browser.text("limits"), "limits -20.0 to 100.0 °C")
        checks.equal("the link shown", browser.text("link"), "running")
        first = reading_time(browser)
        checks.true("a new reading within 3 s",
                    wait(lambda: reading_time(browser) not in (None, first), 3))

        # The trend holds what the history holds, up to its latest point.
        wait(lambda: len(browser.script("return Trend.points().rows")) >= 4, 10)
        shown = browser.script("return Trend.points()")
        _, history = web.json("/api/history")
        expected = [row[0] for row in history["rows"] if row[0] <= shown["rows"][-1]]
        checks.equal("the trend's points are the history's", shown["rows"], expected)
        checks.true(f"the chart draws them ({shown['drawn']} rows)", shown["drawn"] >= len(expected))
        checks.equal("the set point's step", [s[1] for s in shown["steps"]],
                     [s[1] for s in history["setpoints"]])

        # Without the token there is nothing to press, and a forged request fails.
        checks.true("no Set without the token", not browser.shown("set-form"))
        checks.true("no program buttons without the token", not browser.shown("program-buttons"))
        status = driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            fetch('/api/setpoint', {method: 'POST', headers: {'Content-Type': 'application/json'},
                                    body: JSON.stringify({celsius: 99})}).then(r => done(r.status));
        """)
        checks.equal("a POST from the page without the token", status, 401)
        frames_before = len(web.module.frames())
        # Another site's page posting a form at the run, as a visitor's browser would.
        driver.get("data:text/html,<form method=post enctype=text/plain action='http://127.0.0.1:"
                   f"{web.port}/api/setpoint'><input name='{{\"celsius\":99,\"x\":\"' value='\"}}'>"
                   "</form><script>document.forms[0].submit()</script>")
        checks.true("the forged form gets 401: " + driver.page_source[:200],
                    wait(lambda: "needs the token" in driver.page_source, 5))
        # A Set taken would hold the polling for its pause and go out before
        # the next poll but one: two polls later, nothing more can come.
        refused = len(web.module.frames())
        checks.true("the polling goes on", wait(lambda: polls_since(web.module, refused) >= 2, 10))
        checks.true("nothing forged reached the module",
                    not any(f.startswith("*P") for _, f in web.module.frames()[frames_before:]))

        # The bookmark with the token: the page keeps it and offers Set.
        bookmarked = bookmark(cli_program, web)
        checks.equal("kelvora-cli http-url", bookmarked,
                     f"http://127.0.0.1:{web.port}/#token={web.token}")
        driver.get(bookmarked)
        checks.true("with the token, Set is offered", wait(lambda: browser.shown("set-form"), 10))
        checks.equal("the token is taken out of the address", driver.execute_script("return location.hash"), "")
        checks.true("the token is kept", driver.execute_script(
            "return localStorage.getItem('kelvora-token')") == web.token)
        wait(lambda: READING.match(browser.text("channel-1") or ""), 10)

        mark = len(web.module.frames())
        driver.find_element("id", "set-value").send_keys("30.5")
        clicked = time.monotonic()
        driver.find_element("id", "set-button").click()
        sent = set_frame(1, 30.5)
        checks.true("the Set's frame reaches the module",
                    wait(lambda: sent in [f for _, f in web.module.frames()[mark:]], 10))
        arrived = time.monotonic()
        checks.true(f"after the 2-second pause ({arrived - clicked:.2f} s)", arrived - clicked >= 1.9)
        new = [f for _, f in web.module.frames()[mark:] if f.startswith("*P")]
        checks.equal("the set point's frames", new[:1], [sent])
        checks.true("the outcome is shown: " + str(browser.text("set-outcome")),
                    wait(lambda: browser.text("set-outcome") == "Sent 30.5 °C.", 10))
        checks.true("the new set point is shown",
                    wait(lambda: browser.text("setpoint") == "30.5 °C", 5))
        # The state the page built from its hello and the changes since is
        # the one /api/state gives, but for the moment it was made.
        browser.script("window.shownState = null;"
                       "Kelvora.on('state', (state) => { window.shownState = state; });")
        compared = []

        def page_state_is_api_state():
            got = driver.execute_async_script("""
                const done = arguments[arguments.length - 1];
                Kelvora.api('/api/state').then((r) => r.json())
                  .then((api) => done({page: window.shownState, api}));
            """)
            compared[:] = [{k: v for k, v in (got[side] or {}).items() if k not in ("time", "control")}
                           for side in ("page", "api")]
            return got["page"] is not None and compared[0] == compared[1]
        same = wait(page_state_is_api_state, 10)
        checks.true("the page's state is /api/state's" + ("" if same else f": {compared}"), same)

        # The pictures for the README, phone- and desktop-sized, once the
        # trend shows readings after the new set point's step.
        checks.true("the trend goes on after the step", wait(
            lambda: rows_after_last_step(browser) >= 2, 15))
        folder = os.environ.get("KELVORA_SCREENSHOTS") or tempfile.mkdtemp()
        for name, width, height, scale, mobile in (("web-phone.png", 390, 844, 2, True),
                                                   ("web-desktop.png", 1280, 800, 1, False)):
            browser.viewport(width, height, scale, mobile)
            wait(lambda: browser.script("return window.innerWidth") == width, 5)
            driver.execute_script("window.dispatchEvent(new Event('resize'))")
            checks.true(f"the chart fits the {width} px page",
                        wait(lambda: chart_fits(browser), 5))
            wait(lambda: READING.match(browser.text("channel-1") or ""), 5)
            browser.painted()
            path = os.path.join(folder, name)
            driver.save_screenshot(path)
            checks.true(f"{name} saved", os.path.getsize(path) > 10_000)
        driver.find_element("id", "set-value").clear()
        driver.find_element("id", "set-value").send_keys("150")
        driver.find_element("id", "set-button").click()
        checks.true("the clamped outcome: " + str(browser.text("set-outcome")),
                    wait(lambda: browser.text("set-outcome") ==
                         "Sent 100.0 °C (150 °C clamped to the limits).", 10))
        # A link on another site to this page with a token of its own: the
        # page keeps its token and control, and only offers the other.
        kept = "return localStorage.getItem('kelvora-token')"
        foreign = f"http://127.0.0.1:{web.port}/#token={'0' * 32}"
        driver.get("about:blank")
        driver.get(foreign)
        checks.true("another token is offered", wait(lambda: browser.shown("token-offer"), 10))
        checks.equal("it is taken out of the address", driver.execute_script("return location.hash"), "")
        checks.true("control stays with the page's token", wait(
            lambda: browser.text("connection") == "live" and browser.shown("set-form"), 10))
        checks.equal("the page's token is kept", driver.execute_script(kept), web.token)
        driver.find_element("id", "token-offer-refuse").click()
        checks.true("refused, the offer goes", not browser.shown("token-offer"))
        checks.equal("and the page's token stays", driver.execute_script(kept), web.token)
        # Taken only when the operator says so; the page then says it is wrong.
        driver.get("about:blank")
        driver.get(foreign)
        wait(lambda: browser.shown("token-offer"), 10)
        driver.find_element("id", "token-offer-take").click()
        checks.equal("taken when asked to", driver.execute_script(kept), "0" * 32)
        checks.true("the page says the token is wrong: " + str(browser.text("connection")),
                    wait(lambda: browser.text("connection") == "The token is wrong.", 10))
        checks.true("and offers no Set", not browser.shown("set-form"))

        # But for the refusals asked for above, and the icon the JSON of one had none of.
        checks.equal("the page's console has no errors",
                     [e for e in browser.errors() if "/api/setpoint" not in e and
                      "/favicon.ico" not in e], [])
    finally:
        browser.quit()
    checks.equal("exit status after SIGTERM", web.stop(), 0)
    return checks.failures


def alarm(kelvora_program, cli_program, module_program):
    checks = Checks()
    # Both channels read 21.5 °C and drift to the start's 20.0 °C: above 20.0
    # channel 1 stays in alarm until the set point is lowered.
    web = WebRun(kelvora_program, module_program, "--model", "heat-cool",
                 config="[alarms]\nchannel1\\high=20\n")
    if not web.started():
        return ["the run did not start:\n" + web.kelvora.output()]
    browser = Browser()
    colour = "return getComputedStyle(document.getElementById(arguments[0])).color"
    marked = "return document.getElementById(arguments[0]).classList.contains('alarm')"
    try:
        driver = browser.driver
        driver.get(f"http://127.0.0.1:{web.port}/")
        checks.true("channel 1 is marked", wait(lambda: browser.script(marked, "readout-1"), 10))
        checks.equal("its label", browser.text("alarm-1"), "HIGH alarm")
        checks.true("shown beside the reading", browser.shown("alarm-1"))
        checks.equal("the reading in the alarm colour", browser.script(colour, "channel-1"),
                     "rgb(176, 0, 32)")
        checks.true("channel 2 is not marked", not browser.script(marked, "readout-2"))
        checks.true("and has no label", not browser.shown("alarm-2"))
        checks.equal("its reading as ever", browser.script(colour, "channel-2"), "rgb(0, 128, 0)")
        _, state = web.json("/api/state")
        checks.equal("the state's alarm", [(a["alarm"], a["channel"], a["name"]) for a in state["alarms"]],
                     [("HIGH1", 1, "HIGH alarm")])
        folder = os.environ.get("KELVORA_SCREENSHOTS") or tempfile.mkdtemp()
        path = os.path.join(folder, "web-alarm.png")
        # A few points in the trend for the picture.
        wait(lambda: len(browser.script("return Trend.points().rows")) >= 3, 10)
        driver.save_screenshot(path)
        checks.true("web-alarm.png saved", os.path.getsize(path) > 10_000)

        status, _, body = web.request("POST", "/api/setpoint", body=b'{"celsius": -20}',
                                      headers={"Content-Type": "application/json"},
                                      token=web.token)
        checks.equal("the lower set point is taken: " + body.decode(), status, 202)
        checks.true("the alarm clears and channel 1's mark goes",
                    wait(lambda: not browser.script(marked, "readout-1"), 20))
        checks.true("and its label", not browser.shown("alarm-1"))
        checks.equal("its reading as ever", browser.script(colour, "channel-1"), "rgb(0, 128, 0)")
        checks.equal("the page's console has no errors", browser.errors(), [])
    finally:
        browser.quit()
    checks.equal("exit status after SIGTERM", web.stop(), 0)
    return checks.failures


def set_points_since(module, mark):
    """The set points (tenths) the module's frames carried since its `mark`th:
    channel 2's parameter, which is the set point itself."""
    prefix = "*P0220"
    return [int(frame[len(prefix):], 16) for _, frame in module.frames()[mark:]
            if frame.startswith(prefix)]


def program(kelvora_program, cli_program, module_program):
    checks = Checks()
    web = WebRun(kelvora_program, module_program)
    if not web.started():
        return ["the run did not start:\n" + web.kelvora.output()]
    folder = tempfile.TemporaryDirectory()
    programs = os.path.join(web.kelvora.home.name, "config", "kelvora", "programs")
    os.makedirs(programs, exist_ok=True)
    with open(os.path.join(programs, "hold.json"), "w") as saved:
        # A wait ahead: its end cannot be known.
        saved.write('{"steps": [{"type": "hold", "minutes": 30}, {"type": "wait", "band": 0.5}]}')
    bad = os.path.join(folder.name, "bad.json")
    with open(bad, "w") as file:
        file.write('{"steps": [{"type": "hold", "minutes": -5}]}')
    # Up by 3.0 °C at 2 °C/min (a tenth every 3 s), an hour's hold, and down.
    ramp = os.path.join(folder.name, "ramp up.json")
    browser = Browser()
    try:
        driver = browser.driver
        driver.get(bookmark(cli_program, web))
        checks.true("with the token, the programs panel",
                    wait(lambda: browser.shown("programs-panel"), 10))
        checks.true("it lists the programs folder's", wait(lambda: browser.script(
            "return [...document.querySelectorAll('#program-saved option')].map(o => o.value)")
            == ["hold.json"], 10))
        wait(lambda: READING.match(browser.text("channel-1") or ""), 10)
        _, state = web.json("/api/state")
        start = state["setpoint"]
        with open(ramp, "w") as file:
            file.write('{"steps": [{"type": "ramp", "to": %.1f, "rate": 2},\n'
                       ' {"type": "hold", "minutes": 60},\n'
                       ' {"type": "ramp", "to": %.1f, "minutes": 30}]}\n' % (start + 3, start))

        mark = len(web.module.frames())
        driver.find_element("id", "program-file").send_keys(bad)
        driver.find_element("id", "program-upload-run").click()
        checks.true("a file with a fault is refused with its sentence: " +
                    str(browser.text("programs-outcome")),
                    wait(lambda: browser.text("programs-outcome") ==
                         "Not started: bad.json: step 1 (hold): negative duration -5", 10))
        driver.find_element("id", "program-file").clear()
        driver.find_element("id", "program-file").send_keys(ramp)
        driver.find_element("id", "program-upload-run").click()
        checks.true("the good one starts: " + str(browser.text("programs-outcome")),
                    wait(lambda: browser.text("programs-outcome") == "Started ramp up.json.", 10))
        checks.true("the page shows it running", wait(
            lambda: (browser.text("program-step") or "").startswith("ramp up.json: step 1 of 3"), 10))
        left = re.compile(r"time left: \d+:\d\d in the step, 1:\d\d:\d\d in all")
        checks.true("its time left: " + str(browser.text("program-left")),
                    wait(lambda: left.fullmatch(browser.text("program-left") or ""), 10))
        checks.true("nothing of the refused one was sent before it",
                    set_points_since(web.module, mark)[:1] in ([], [round(start * 10)]))
        # Its set points at the module: the start's, then a tenth up every 3 s.
        tenths = round(start * 10)
        checks.true("its ramp reaches the module as frames", wait(
            lambda: tenths + 2 in set_points_since(web.module, mark), 20))
        sent = set_points_since(web.module, mark)
        checks.true(f"from the start, a tenth at a time: {sent}",
                    sent[0] == tenths and sent == sorted(sent) and sent[-1] <= tenths + 30)

        # The plan ahead in the trend: the chart is given its corners and
        # names it in its legend.
        _, plan = web.json("/api/program/plan")
        checks.equal("the plan's corners", [point[1] for point in plan["plan"]][1:],
                     [start + 3, start + 3, start])
        checks.true("the trend draws the plan", wait(lambda: browser.script(
            "const p = Trend.points(); return p.planned >= 3 && "
            "p.labels.includes('Program (planned)')"), 10))
        checks.equal("the plan the chart has is the server's",
                     [point[1] for point in browser.script("return Trend.points().plan")][1:],
                     [start + 3, start + 3, start])
        checks.true("the legend names it", "Program (planned)" in (browser.text("legend") or ""))
        # The picture: tall enough for the panel that started it.
        browser.viewport(1280, 960)
        wait(lambda: browser.script("return window.innerHeight") == 960, 5)
        driver.find_element("css selector", "#spans button[data-span='600000']").click()
        wait(lambda: len(browser.script("return Trend.points().rows")) >= 8, 30)
        driver.execute_script("window.dispatchEvent(new Event('resize'))")
        checks.true("the chart fits the page", wait(lambda: chart_fits(browser), 5))
        browser.painted()
        screenshots = os.environ.get("KELVORA_SCREENSHOTS") or tempfile.mkdtemp()
        path = os.path.join(screenshots, "web-program.png")
        driver.save_screenshot(path)
        checks.true("web-program.png saved", os.path.getsize(path) > 10_000)

        # Stopped from the page, the plan goes; the programs folder's runs.
        checks.true("no second program while one runs", browser.script(
            "return document.getElementById('program-saved-run').disabled") is True)
        driver.find_element("css selector", "#program-buttons button[data-command='stop']").click()
        checks.true("stopped, the plan goes", wait(
            lambda: browser.script("return Trend.points().planned") == 0, 10))
        checks.true("the saved one may run", wait(lambda: not browser.script(
            "return document.getElementById('program-saved-run').disabled"), 10))
        driver.find_element("id", "program-saved-run").click()
        checks.true("it starts by its name: " + str(browser.text("programs-outcome")),
                    wait(lambda: browser.text("programs-outcome") == "Started hold.json.", 10))
        _, state = web.json("/api/state")
        checks.equal("the run's program", (state["program"]["file"], state["program"]["state"]),
                     ("hold.json", "running"))
        unknown = re.compile(r"time left: (30:00|29:\d\d) in the step, unknown in all")
        checks.true("a wait ahead: its end is unknown, said so: " +
                    str(browser.text("program-left")),
                    wait(lambda: unknown.fullmatch(browser.text("program-left") or ""), 10))
        checks.equal("the page's console has no errors but the refusal asked for",
                     [e for e in browser.errors() if "/api/program/upload" not in e], [])
    finally:
        browser.quit()
    checks.equal("exit status after SIGTERM", web.stop(), 0)
    return checks.failures


def replug(kelvora_program, cli_program, module_program):
    checks = Checks()
    folder = tempfile.TemporaryDirectory()
    link = os.path.join(folder.name, "module")
    # The module goes with its 25th frame, some 8 s into polling, and is back 4 s later.
    web = WebRun(kelvora_program, module_program, link=link,
                 module_options=("--vanish-after", "25", "--replug-after", "4"))
    if not web.started():
        return ["the run did not start:\n" + web.kelvora.output()]
    browser = Browser()
    try:
        driver = browser.driver
        driver.get(f"http://127.0.0.1:{web.port}/")
        checks.true("readings at first", wait(lambda: READING.match(browser.text("channel-1") or ""), 10))
        state = lambda: browser.script("return document.getElementById('link').dataset.state")
        checks.true("the page shows the link lost", wait(lambda: state() == "DISCONNECTED", 20))
        checks.true("the readings look stale meanwhile", browser.script(
            "return document.getElementById('readout-1').classList.contains('stale')"))
        lost = reading_time(browser)
        checks.true("the page shows the module back", wait(lambda: state() == "RUNNING", 20))
        checks.true("and new readings", wait(lambda: reading_time(browser) not in (None, lost), 10))
        checks.true("not stale any more", not browser.script(
            "return document.getElementById('readout-1').classList.contains('stale')"))
        losses = browser.script("return Trend.points().losses")
        checks.true(f"the trend shades the time it was lost: {losses}",
                    len(losses) == 1 and losses[0][1] is not None and losses[0][1] > losses[0][0])

        # The program goes and comes back on the same port: the page connects
        # again by itself, and takes up the history it missed.
        web.kelvora.terminate()
        checks.true("the page says the connection is lost",
                    wait(lambda: state() == "OFFLINE", 10))
        web.restart()
        checks.true("the run starts again", web.started())
        checks.true("the page is live again", wait(lambda: state() == "RUNNING" and
                                                   browser.text("connection") == "live", 40))
        _, history = web.json("/api/history")
        shown = browser.script("return Trend.points().rows")
        checks.true("it took up the new run's history",
                    all(row[0] in shown for row in history["rows"][:-1]))
        checks.equal("the page's console has no errors but the lost connection's",
                     [e for e in browser.errors() if "/ws" not in e and "ERR_CONNECTION" not in e], [])
    finally:
        browser.quit()
    checks.equal("exit status after SIGTERM", web.stop(), 0)
    return checks.failures


def alarms(kelvora_program, cli_program, module_program):
    checks = Checks()
    web = WebRun(kelvora_program, module_program)
    if not web.started():
        return ["the run did not start:\n" + web.kelvora.output()]
    browser = Browser()
    value = lambda element_id: browser.script(
        "const e = document.getElementById(arguments[0]);"
        "return e.type === 'checkbox' ? e.checked : e.value;", element_id)
    disabled = lambda element_id: browser.script(
        "return document.getElementById(arguments[0]).disabled", element_id)
    try:
        driver = browser.driver
        driver.get(f"http://127.0.0.1:{web.port}/")
        checks.true("the alarm settings are shown",
                    wait(lambda: browser.script(
                        "return !document.getElementById('alarm-settings-panel').hidden"), 10))
        driver.find_element("css selector", "#alarm-settings summary").click()
        checks.equal("the limit shown", value("alarm-1-high"), "40.0")
        checks.true("a viewer may not change them",
                    disabled("alarm-1-high") and not browser.shown("alarm-save"))

        bookmarked = bookmark(cli_program, web)
        # A page of its own: only the fragment differs, which would not load it again.
        driver.get("about:blank")
        driver.get(bookmarked)
        checks.true("with the token, Save is offered",
                    wait(lambda: browser.script(
                        "return !document.getElementById('alarm-save').hidden"), 10))
        driver.find_element("css selector", "#alarm-settings summary").click()
        wait(lambda: not disabled("alarm-1-high"), 5)
        _, state = web.json("/api/state")
        limit = round(state["readings"][0]["celsius"] - 5.0, 1)
        high = driver.find_element("id", "alarm-1-high")
        high.clear()
        high.send_keys(f"{limit}")
        driver.find_element("id", "alarm-1-high-on").click()
        driver.find_element("id", "alarm-save").click()
        checks.true("saved: " + str(browser.text("alarm-outcome")),
                    wait(lambda: browser.text("alarm-outcome") == "Saved.", 10))
        _, alarms_now = web.json("/api/alarms")
        checks.equal("in force", alarms_now["settings"]["channels"][0]["high"],
                     {"on": True, "celsius": limit})
        checks.true("raised at the next reading and shown",
                    wait(lambda: browser.script(
                        "return !!document.querySelector('#alarms li[data-alarm=\"HIGH1\"]')"), 10))

        # A low limit above the high one: the API's sentence, as it came.
        low = driver.find_element("id", "alarm-1-low")
        low.clear()
        low.send_keys("500")
        driver.find_element("id", "alarm-1-low-on").click()
        driver.find_element("id", "alarm-save").click()
        sentence = (f"The high limit of channel 1 ({limit:.1f} °C) must be above its low limit "
                    "(500.0 °C).")
        checks.true("refused with the sentence: " + str(browser.text("alarm-outcome")),
                    wait(lambda: browser.text("alarm-outcome") == "Not saved: " + sentence, 10))
        checks.equal("the refused edit stays for the operator to put right",
                     value("alarm-1-low"), "500")

        # A change elsewhere shows in the fields not being edited.
        with KelvoraControl.wait_for(socket_path(runtime_dir=web.kelvora.runtime)) as control:
            control.write("ALAR:LINK ON;:ALAR:LOW 3")
        checks.true("the socket's change shows", wait(lambda: value("alarm-link-lost") is True, 10))
        checks.equal("the field being edited keeps the operator's value",
                     value("alarm-1-low"), "500")
        checks.equal("the page's console has no errors but the refusal",
                     [e for e in browser.errors() if "/api/alarms" not in e and
                      "/favicon.ico" not in e], [])
    finally:
        browser.quit()
    checks.equal("exit status after SIGTERM", web.stop(), 0)
    return checks.failures


if __name__ == "__main__":
    run_scenarios({"page": page, "alarm": alarm, "program": program, "replug": replug,
                   "alarms": alarms})
