// Control, offered only to a client that holds the token: Set (the same Set
// action as the window's, with its pause and clamping, and its outcome
// shown) and a program's pause, resume and stop.
"use strict";

const Control = (() => {
  const $ = (id) => document.getElementById(id);
  const asked = new Map(); // ticket -> the value asked for

  function outcome(id, text, kind) {
    const line = $(id);
    line.textContent = text;
    line.className = "outcome" + (kind ? " " + kind : "");
  }

  async function refusal(answer) {
    try { return (await answer.json()).error || answer.statusText; } catch (e) { return answer.statusText; }
  }

  async function set(event) {
    event.preventDefault();
    const text = $("set-value").value.trim().replace(",", ".");
    const celsius = Number(text);
    if (text === "" || !Number.isFinite(celsius)) {
      outcome("set-outcome", `'${$("set-value").value}' is not a number.`, "bad");
      return;
    }
    $("set-button").disabled = true;
    try {
      const answer = await Kelvora.api("/api/setpoint", {
        method: "POST", headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ celsius }),
      });
      if (answer.status !== 202) {
        outcome("set-outcome", "Not sent: " + await refusal(answer), "bad");
        return;
      }
      const { ticket } = await answer.json();
      asked.set(ticket, text);
      outcome("set-outcome", `Setting ${text} °C…`);
    } catch (e) {
      outcome("set-outcome", "Not sent: the connection failed.", "bad");
    } finally {
      $("set-button").disabled = !Kelvora.canControl() || Kelvora.link() !== "RUNNING";
    }
  }

  function events(list) {
    for (const event of list) {
      if (!asked.has(event.ticket)) continue;
      if (event.event === "pause") {
        outcome("set-outcome", `Sending ${event.typed.toFixed(1)} °C after the 2-second pause…`);
      } else if (event.event === "request") {
        const what = asked.get(event.ticket);
        asked.delete(event.ticket);
        if (event.state === "sent")
          outcome("set-outcome", `Sent ${event.celsius.toFixed(1)} °C` +
                  (event.clamped ? ` (${what} °C clamped to the limits).` : "."), "good");
        else
          outcome("set-outcome", (event.state === "refused" ? "Refused: " : "Not sent: ") + event.text, "bad");
      }
    }
  }

  async function program(event) {
    const button = event.target.closest("button[data-command]");
    if (!button) return;
    const answer = await Kelvora.api("/api/program/" + button.dataset.command, { method: "POST" });
    outcome("program-outcome", answer.ok ? "" : await refusal(answer), answer.ok ? "" : "bad");
  }

  function show(state) {
    const running = state.link === "RUNNING";
    $("set-button").disabled = !Kelvora.canControl() || !running;
    const phase = state.program.state;
    for (const button of document.querySelectorAll("#program-buttons button")) {
      const command = button.dataset.command;
      button.disabled = (command === "pause" && phase !== "running") ||
                        (command === "resume" && phase !== "paused");
    }
  }

  function allow(control) {
    // Without the token there is nothing to press.
    $("set-form").hidden = !control;
    $("program-buttons").hidden = !control;
    if (!control) { $("set-outcome").textContent = ""; $("program-outcome").textContent = ""; }
  }

  function start() {
    $("set-form").addEventListener("submit", (event) => set(event));
    $("program-buttons").addEventListener("click", (event) => program(event).catch(() => {}));
    Kelvora.on("events", events);
    Kelvora.on("state", show);
    Kelvora.on("control", allow);
  }

  return { start };
})();
