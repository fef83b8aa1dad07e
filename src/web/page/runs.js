// The other runs of this host (GET /api/runs, every few seconds while there
// are others, every half minute while there are none): each its name, model,
// readings and link state, and a link to its page that carries the token
// this page keeps, so that one bookmark reaches them all.
"use strict";

const Runs = (() => {
  const $ = (id) => document.getElementById(id);
  const everyMs = 5000;
  // Alone on the host, the page asks less often: a run that starts shows
  // within this, or at once when the page is shown again.
  const aloneEveryMs = 30000;
  let alone = false;
  let timer = null;

  function readingText(reading) {
    if (reading.open) return "OPEN";
    return reading.celsius === null ? "—" : reading.celsius.toFixed(1) + " °C";
  }

  function row(run) {
    const item = document.createElement("li");
    item.className = "run";
    item.dataset.run = run.name;
    const title = document.createElement(run.url ? "a" : "span");
    title.className = "run-name";
    title.textContent = run.name || "(no name)";
    if (run.url) {
      // The fragment never reaches a server; the page there keeps the token.
      const token = Kelvora.token();
      title.href = run.url + (token ? "#token=" + encodeURIComponent(token) : "");
    }
    const link = document.createElement("span");
    link.className = "link";
    const state = run.state;
    link.dataset.state = state ? state.link : "UNKNOWN";
    link.textContent = state ? state.link.toLowerCase().replace(/_/g, " ") : "?";
    const head = document.createElement("div");
    head.className = "row";
    head.append(title, link);
    const readings = document.createElement("p");
    readings.className = "run-readings";
    readings.textContent = state && state.readings.length
      ? state.readings.map(readingText).join("  ·  ") : "—";
    readings.classList.toggle("stale", !state || state.link !== "RUNNING");
    const about = document.createElement("p");
    about.className = "quiet";
    about.textContent = [state && state.model, run.usb_port && "port " + run.usb_port,
                         state && state.setpoint !== null && "set point " + state.setpoint.toFixed(1) + " °C",
                         !run.url && "no page"].filter(Boolean).join(", ");
    item.append(head, readings, about);
    return item;
  }

  async function refresh() {
    clearTimeout(timer);
    try {
      const answer = await Kelvora.api("/api/runs");
      if (answer.ok) {
        const others = (await answer.json()).runs.filter((run) => !run.self);
        $("runs").replaceChildren(...others.map(row));
        $("runs-panel").hidden = others.length === 0;
        alone = others.length === 0;
      }
    } catch (e) {
      // Offline: the list stays as it was until the next try.
    }
    timer = setTimeout(refresh, alone ? aloneEveryMs : everyMs);
  }

  function start() {
    refresh();
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState === "visible") refresh();
    });
  }

  return { start, refresh };
})();
