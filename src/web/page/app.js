// The page: the run's state from /api/state, live updates over /ws, the
// history it missed taken up with /api/history?since=. No framework.
"use strict";

const Kelvora = (() => {
  const tokenKey = "kelvora-token";
  const $ = (id) => document.getElementById(id);
  const listeners = { state: [], events: [], control: [] };
  let control = false;
  let lastLink = "STARTING";
  const shownReadings = {};

  // A token given in the address (#token=...) is taken out of the address
  // bar (the fragment never reached the server) and kept when the page keeps
  // none. Another than the one kept is only offered: a link on any other
  // site can open this page with a token of its choosing, and taking it
  // silently would cost the operator control.
  const fragment = new URLSearchParams(location.hash.slice(1));
  let offeredToken = null;
  if (fragment.has("token")) {
    const given = fragment.get("token").trim();
    const kept = localStorage.getItem(tokenKey);
    if (given && !kept) localStorage.setItem(tokenKey, given);
    else if (given && given !== kept) offeredToken = given;
    history.replaceState(null, "", location.pathname + location.search);
  }
  const token = () => localStorage.getItem(tokenKey) || "";

  function api(path, options = {}) {
    const headers = Object.assign({}, options.headers || {});
    if (token()) headers.Authorization = "Bearer " + token();
    return fetch(path, Object.assign({}, options, { headers, cache: "no-store" }));
  }

  function on(what, callback) { listeners[what].push(callback); }
  function tell(what, value) { for (const callback of listeners[what]) callback(value); }

  function degrees(value) { return value === null || value === undefined ? "—" : value.toFixed(1) + " °C"; }

  function duration(ms) {
    if (ms === null || ms === undefined || ms < 0) return "?";
    const s = Math.ceil(ms / 1000);
    const h = Math.floor(s / 3600), m = Math.floor((s % 3600) / 60), r = s % 60;
    const two = (n) => String(n).padStart(2, "0");
    return h > 0 ? `${h}:${two(m)}:${two(r)}` : `${m}:${two(r)}`;
  }

  function readout(channel) {
    let box = $("readout-" + channel);
    if (!box) {
      box = document.createElement("div");
      box.className = "readout";
      box.id = "readout-" + channel;
      box.innerHTML = `<div class="readout-head"><span class="label"></span>` +
                      `<span class="alarm-label" id="alarm-${channel}" hidden></span></div>` +
                      `<output id="channel-${channel}">—</output><p class="quiet"></p>`;
      $("readouts").appendChild(box);
    }
    return box;
  }

  // What a channel's display shows: the reading events show each reading as
  // soon as the run has it; the state's copy comes at the exchange's end and
  // is taken only for what the events did not bring (a page just opened).
  function showReading(channel, text, time) {
    const box = readout(channel);
    shownReadings[channel] = { text, time };
    const output = box.querySelector("output");
    if (output.textContent !== text) output.textContent = text;
    output.dataset.time = time;
    box.querySelector(".quiet").textContent = time ? "read " + new Date(time).toLocaleTimeString() : "";
  }

  function showReadings(state) {
    const channels = Math.max(state.channels, state.readings.length);
    for (let channel = 1; channel <= channels; ++channel) {
      const box = readout(channel);
      box.querySelector(".label").textContent = channels > 1 ? `Temperature ${channel}` : "Temperature";
      const reading = state.readings.find((r) => r.channel === channel);
      const shown = shownReadings[channel];
      // Like the window: a reading without a fresh value keeps the last one shown.
      if (reading && (reading.open || reading.celsius !== null) &&
          (!shown || reading.time - shown.time > 1000))
        showReading(channel, reading.open ? "OPEN" : degrees(reading.celsius), reading.time);
      box.classList.toggle("stale", state.link !== "RUNNING");
    }
    for (let channel = channels + 1; $("readout-" + channel); ++channel) $("readout-" + channel).remove();
  }

  function takeReadings(events) {
    for (const event of events) {
      if (event.event !== "reading" || (!event.open && event.celsius === null)) continue;
      showReading(event.channel, event.open ? "OPEN" : degrees(event.celsius), event.time);
    }
  }

  function showProgram(program) {
    $("program-panel").hidden = program.state === "idle";
    if (program.state === "idle") return;
    const phases = { waiting: "waiting for the module", running: "running", paused: "paused" };
    $("program-phase").textContent = phases[program.state] || program.state;
    $("program-step").textContent =
      `${program.file ? program.file + ": " : ""}step ${program.step} of ${program.steps}` +
      (program.stepText ? `, ${program.stepText}` : "");
    // A time that a wait ahead makes unknown (-1) is said so, as kelvora-cli says it.
    const left = (ms) => (ms === null || ms === undefined || ms < 0 ? "unknown" : duration(ms));
    $("program-left").textContent = program.step > 0
      ? `time left: ${left(program.stepLeftMs)} in the step, ${left(program.programLeftMs)} in all`
      : "";
  }

  // A channel in alarm: its reading in the alarm colour with the alarm's
  // name beside it, as the window shows it; the run's alarms mark no reading.
  function markReadings(alarms) {
    for (const box of document.querySelectorAll(".readout")) {
      const channel = Number(box.id.slice("readout-".length));
      const names = alarms.filter((alarm) => alarm.channel === channel).map((alarm) => alarm.name);
      box.classList.toggle("alarm", names.length > 0);
      const label = box.querySelector(".alarm-label");
      label.textContent = names.join(", ");
      label.hidden = names.length === 0;
    }
  }

  function showAlarms(alarms) {
    markReadings(alarms);
    $("alarm-panel").hidden = alarms.length === 0;
    $("alarms").replaceChildren(...alarms.map((alarm) => {
      const item = document.createElement("li");
      item.textContent = alarm.text;
      item.dataset.alarm = alarm.alarm;
      return item;
    }));
  }

  function showState(state) {
    lastLink = state.link;
    $("name").textContent = state.name || state.model || "Kelvora";
    document.title = (state.name || state.model || "Kelvora") + " – Kelvora";
    $("model").textContent = [state.model, state.serial && "serial " + state.serial]
      .filter(Boolean).join(", ");
    $("link").textContent = state.linkText;
    $("link").dataset.state = state.link;
    showReadings(state);
    $("setpoint").textContent = degrees(state.setpoint);
    $("limits").textContent = state.limits
      ? `limits ${state.limits.lower.toFixed(1)} to ${state.limits.upper.toFixed(1)} °C` : "";
    showProgram(state.program);
    showAlarms(state.alarms);
    $("log-button").hidden = !state.log;
    tell("state", state);
  }

  function setControl(allowed) {
    control = allowed;
    $("token-summary").textContent = allowed ? "Token (control allowed)" : "Token";
    tell("control", allowed);
  }

  function note(text) { $("connection").textContent = text; }

  function showEvents(events) {
    const list = $("events");
    for (const event of events) {
      if (!event.text || event.event === "request" || event.event === "reading") continue;
      const item = document.createElement("li");
      item.textContent = `${new Date(event.time).toLocaleTimeString()}  ${event.text}`;
      list.prepend(item);
    }
    while (list.children.length > 8) list.lastChild.remove();
    $("events-panel").hidden = list.children.length === 0;
    tell("events", events);
  }

  // The live connection: hello, then updates; taken up again after a break
  // with what was missed.
  let socket = null;
  let retryMs = 1000;
  let retryTimer = null;

  // The state as the updates tell it: whole in the hello and whenever the
  // server sends it so, otherwise as the members that changed since (the
  // hello asks for changes). A new object each time: listeners may keep the
  // one they were given. Null when the update left the state as it was.
  let liveState = null;
  function applyUpdate(data) {
    if (data.type === "hello" || data.state) liveState = data.state;
    else if (data.changes && liveState) liveState = Object.assign({}, liveState, data.changes);
    else return null;
    return liveState;
  }

  async function takeHistory() {
    const since = Trend.latest() !== null ? Trend.latest() : Date.now() - Trend.keptMs;
    const answer = await api("/api/history?since=" + Math.max(0, Math.floor(since)));
    if (answer.ok) Trend.merge(await answer.json());
  }

  function connect() {
    clearTimeout(retryTimer);
    if (socket) socket.close();
    const scheme = location.protocol === "https:" ? "wss:" : "ws:";
    socket = new WebSocket(`${scheme}//${location.host}/ws`);
    const mine = socket;
    socket.onopen = () => {
      const hello = { updates: "changes" };
      if (token()) hello.token = token();
      mine.send(JSON.stringify(hello));
    };
    socket.onmessage = (message) => {
      const data = JSON.parse(message.data);
      if (data.type === "hello") {
        retryMs = 1000;
        setControl(data.control);
        showState(applyUpdate(data));
        note("live");
        takeHistory().catch(() => {});
      } else if (data.type === "update") {
        takeReadings(data.events);
        const state = applyUpdate(data);
        if (state) showState(state);
        if (data.history) Trend.merge(data.history);
        if (data.events.length) showEvents(data.events);
      }
    };
    socket.onclose = (event) => {
      if (mine !== socket) return;
      socket = null;
      $("link").textContent = "offline";
      $("link").dataset.state = "OFFLINE";
      for (const box of document.querySelectorAll(".readout")) box.classList.add("stale");
      const tooMany = event.code === 1008 && event.reason.startsWith("too many");
      if (event.code === 1008 && !tooMany) {
        note(token() ? "The token is wrong." : "Viewing from here needs the token.");
        $("token-box").open = true;
        setControl(false);
        return; // until a token is given
      }
      if (tooMany) retryMs = Math.max(retryMs, 60000);
      note(tooMany ? `Refused: ${event.reason}.` :
           `Connection lost; trying again in ${Math.round(retryMs / 1000)} s.`);
      retryTimer = setTimeout(connect, retryMs);
      retryMs = Math.min(retryMs * 2, 30000);
    };
  }

  async function downloadLog() {
    const answer = await api("/api/log");
    if (!answer.ok) { note("The log cannot be downloaded."); return; }
    const name = (/filename="([^"]+)"/.exec(answer.headers.get("Content-Disposition") || "") || [])[1];
    const link = document.createElement("a");
    link.href = URL.createObjectURL(await answer.blob());
    link.download = name || "kelvora.csv";
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  function offerToken() {
    if (offeredToken === null) return;
    $("token-offer").hidden = false;
    $("token-box").open = true;
    const answered = (take) => {
      if (take) {
        localStorage.setItem(tokenKey, offeredToken);
        $("token-value").value = offeredToken;
      }
      offeredToken = null;
      $("token-offer").hidden = true;
      if (take) { retryMs = 1000; connect(); }
    };
    $("token-offer-take").addEventListener("click", () => answered(true));
    $("token-offer-refuse").addEventListener("click", () => answered(false));
  }

  function start() {
    $("token-value").value = token();
    offerToken();
    $("token-form").addEventListener("submit", (event) => {
      event.preventDefault();
      localStorage.setItem(tokenKey, $("token-value").value.trim());
      retryMs = 1000;
      connect();
    });
    $("token-forget").addEventListener("click", () => {
      localStorage.removeItem(tokenKey);
      $("token-value").value = "";
      setControl(false);
      connect();
    });
    $("log-button").addEventListener("click", () => downloadLog().catch(() => note("The log cannot be downloaded.")));
    // A phone that wakes the page finds its connection gone: take it up at once.
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState === "visible" && !socket) { retryMs = 1000; connect(); }
    });
    Trend.start($("chart"), $("legend"), $("trend-note"), $("spans"));
    Control.start();
    Runs.start();
    Alarms.start();
    Programs.start();
    connect();
  }

  document.addEventListener("DOMContentLoaded", start);
  return { api, on, degrees, token, canControl: () => control, link: () => lastLink };
})();
