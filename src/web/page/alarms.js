// The alarm settings: shown to every viewer, changed by a client that holds
// the token. Save sends the fields changed here to POST /api/alarms, which
// checks them as the Alarms dialog does (its refusal is shown as it comes).
// A change made elsewhere comes with the state and shows in every field that
// is not being edited here.
"use strict";

const Alarms = (() => {
  const $ = (id) => document.getElementById(id);
  let settings = null; // as the state last gave them
  let control = false;

  // Each field: its element's id, whether it is a switch, where its value
  // lies in the settings, and where it goes in a change.
  const fields = [];
  const channel = (change, n) => {
    change.channels = change.channels || [];
    let entry = change.channels.find((c) => c.channel === n);
    if (!entry) change.channels.push(entry = { channel: n });
    return entry;
  };
  for (const n of [1, 2]) {
    for (const limit of ["high", "low"]) {
      fields.push({ id: `alarm-${n}-${limit}-on`, flag: true,
                    read: (s) => s.channels[n - 1][limit].on,
                    write: (c, v) => { const e = channel(c, n); e[limit] = Object.assign(e[limit] || {}, { on: v }); } });
      fields.push({ id: `alarm-${n}-${limit}`, flag: false, digits: 1,
                    read: (s) => s.channels[n - 1][limit].celsius,
                    write: (c, v) => { const e = channel(c, n); e[limit] = Object.assign(e[limit] || {}, { celsius: v }); } });
    }
    fields.push({ id: `alarm-${n}-open`, flag: true, read: (s) => s.channels[n - 1].sensorOpen,
                  write: (c, v) => { channel(c, n).sensorOpen = v; } });
  }
  const run = (id, flag, digits, read, write) => fields.push({ id, flag, digits, read, write });
  const reached = (c) => (c.reached = c.reached || {});
  run("alarm-link-lost", true, 0, (s) => s.linkLost, (c, v) => { c.linkLost = v; });
  run("alarm-not-responding", true, 0, (s) => s.notResponding, (c, v) => { c.notResponding = v; });
  run("alarm-reached-on", true, 0, (s) => s.reached.on, (c, v) => { reached(c).on = v; });
  run("alarm-reached-band", false, 1, (s) => s.reached.band, (c, v) => { reached(c).band = v; });
  run("alarm-reached-seconds", false, 0, (s) => s.reached.seconds, (c, v) => { reached(c).seconds = v; });
  run("alarm-hysteresis", false, 1, (s) => s.hysteresis, (c, v) => { c.hysteresis = v; });

  function build() {
    const limitRow = (n, limit, words) =>
      `<label><input type="checkbox" id="alarm-${n}-${limit}-on"> ${words}</label>` +
      `<input id="alarm-${n}-${limit}" type="text" inputmode="decimal" autocomplete="off" ` +
      `aria-label="Channel ${n} ${limit} limit, °C"> °C`;
    const channelBox = (n) =>
      `<fieldset><legend>Channel ${n}</legend>` +
      `<div class="row">${limitRow(n, "high", "Above")}</div>` +
      `<div class="row">${limitRow(n, "low", "Below")}</div>` +
      `<label><input type="checkbox" id="alarm-${n}-open"> Sensor open</label></fieldset>`;
    $("alarm-settings-panel").innerHTML =
      `<details id="alarm-settings"><summary class="label">Alarm settings</summary>` +
      `<form id="alarm-form">${channelBox(1)}${channelBox(2)}` +
      `<fieldset><legend>Run</legend>` +
      `<div class="row"><label><input type="checkbox" id="alarm-reached-on"> Set point reached: ` +
      `channel 1 within ±</label>` +
      `<input id="alarm-reached-band" type="text" inputmode="decimal" autocomplete="off" ` +
      `aria-label="Band, °C"> °C for ` +
      `<input id="alarm-reached-seconds" type="text" inputmode="numeric" autocomplete="off" ` +
      `aria-label="Time, s"> s</div>` +
      `<label><input type="checkbox" id="alarm-link-lost"> Link to the module lost</label><br>` +
      `<label><input type="checkbox" id="alarm-not-responding"> Module not responding</label>` +
      `</fieldset>` +
      `<div class="row"><label for="alarm-hysteresis">Clear after coming back by</label>` +
      `<span><input id="alarm-hysteresis" type="text" inputmode="decimal" autocomplete="off"> °C` +
      `</span></div>` +
      `<div class="row"><button id="alarm-save" type="submit">Save</button></div>` +
      `</form><p id="alarm-outcome" class="outcome" role="status"></p></details>`;
    for (const f of fields)
      $(f.id).addEventListener(f.flag ? "change" : "input", () => { $(f.id).dataset.edited = "1"; });
    $("alarm-form").addEventListener("submit", (event) => save(event).catch(() =>
      outcome("Not saved: the connection failed.", "bad")));
  }

  function outcome(text, kind) {
    $("alarm-outcome").textContent = text;
    $("alarm-outcome").className = "outcome" + (kind ? " " + kind : "");
  }

  const text = (f, value) => f.digits ? value.toFixed(f.digits) : String(value);

  // Every field not being edited shows the settings; `all` puts back the
  // edited ones too.
  function show(all) {
    for (const f of fields) {
      const element = $(f.id);
      if (element.dataset.edited && !all) continue;
      delete element.dataset.edited;
      const value = f.read(settings);
      if (f.flag) element.checked = value;
      else element.value = text(f, value);
      element.disabled = !control;
    }
    $("alarm-save").hidden = !control;
  }

  // The fields changed here, as POST /api/alarms takes them; or the sentence
  // for one that is not a number.
  function change() {
    const asked = {};
    let named = false;
    for (const f of fields) {
      const element = $(f.id);
      if (!element.dataset.edited) continue;
      let value = element.checked;
      if (!f.flag) {
        const typed = element.value.trim().replace(",", ".");
        value = Number(typed);
        if (typed === "" || !Number.isFinite(value)) return { problem: `'${element.value}' is not a number.` };
        if (text(f, value) === text(f, f.read(settings))) continue;
      } else if (value === f.read(settings)) {
        continue;
      }
      f.write(asked, value);
      named = true;
    }
    return { asked: named ? asked : null };
  }

  async function save(event) {
    event.preventDefault();
    const { asked, problem } = change();
    if (problem) { outcome("Not saved: " + problem, "bad"); return; }
    if (!asked) { outcome("Nothing to save."); show(true); return; }
    $("alarm-save").disabled = true;
    try {
      const answer = await Kelvora.api("/api/alarms", {
        method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(asked),
      });
      let body = {};
      try { body = await answer.json(); } catch (e) { body = {}; }
      if (!answer.ok) { outcome("Not saved: " + (body.error || answer.statusText), "bad"); return; }
      settings = body.settings;
      show(true);
      outcome("Saved.", "good");
    } finally {
      $("alarm-save").disabled = false;
    }
  }

  function state(now) {
    $("alarm-settings-panel").hidden = !now.alarmSettings;
    if (!now.alarmSettings) return;
    settings = now.alarmSettings;
    show(false);
  }

  function allow(allowed) {
    control = allowed;
    if (!allowed) outcome("");
    if (settings) show(!allowed);
  }

  function start() {
    build();
    Kelvora.on("state", state);
    Kelvora.on("control", allow);
  }

  return { start };
})();
