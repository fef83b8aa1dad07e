// Starting a set-point program, offered only to a client that holds the
// token: one of the programs folder's by its name (GET /api/programs, POST
// /api/program/run), or a program file of this computer's, sent as it is
// (POST /api/program/upload). A refusal shows the server's sentence, which
// for a file with a fault names its step and what is wrong.
"use strict";

const Programs = (() => {
  const $ = (id) => document.getElementById(id);
  // The largest body the server takes.
  const mostBytes = 4096;
  let control = false;
  let idle = true;
  let busy = false;

  // The panel, after the program's own.
  function build() {
    const panel = document.createElement("section");
    panel.className = "panel";
    panel.id = "programs-panel";
    panel.hidden = true;
    panel.innerHTML = `<span class="label">Start a program</span>
      <form id="program-saved-form" class="row">
        <label for="program-saved">Saved</label>
        <select id="program-saved"></select>
        <button id="program-saved-run" type="submit">Run</button>
      </form>
      <form id="program-upload-form" class="row">
        <label for="program-file">From a file</label>
        <input id="program-file" type="file" accept=".json,application/json">
        <button id="program-upload-run" type="submit">Upload and run</button>
      </form>
      <p id="programs-outcome" class="outcome" role="status"></p>`;
    $("program-panel").after(panel);
  }

  function outcome(text, kind) {
    const line = $("programs-outcome");
    line.textContent = text;
    line.className = "outcome" + (kind ? " " + kind : "");
  }

  async function refusal(answer) {
    try { return (await answer.json()).error || answer.statusText; } catch (e) { return answer.statusText; }
  }

  function enable() {
    const off = !control || !idle || busy;
    $("program-saved-run").disabled = off || !$("program-saved").value;
    $("program-upload-run").disabled = off;
  }

  async function list() {
    const answer = await Kelvora.api("/api/programs");
    if (!answer.ok) return;
    const { programs } = await answer.json();
    const select = $("program-saved");
    const chosen = select.value;
    select.replaceChildren(...programs.map(({ name }) => {
      const option = document.createElement("option");
      option.value = option.textContent = name;
      return option;
    }));
    if (programs.length === 0) {
      const none = document.createElement("option");
      none.value = "";
      none.textContent = "none saved";
      select.append(none);
    } else if (programs.some(({ name }) => name === chosen)) {
      select.value = chosen;
    }
    enable();
  }

  async function start(path, body, what) {
    busy = true;
    enable();
    try {
      const answer = await Kelvora.api(path, {
        method: "POST", headers: { "Content-Type": "application/json" }, body,
      });
      if (answer.ok) outcome(`Started ${what}.`, "good");
      else outcome("Not started: " + await refusal(answer), "bad");
    } catch (e) {
      outcome("Not started: the connection failed.", "bad");
    } finally {
      busy = false;
      enable();
    }
  }

  function runSaved(event) {
    event.preventDefault();
    const name = $("program-saved").value;
    if (name) start("/api/program/run", JSON.stringify({ name }), name);
  }

  function upload(event) {
    event.preventDefault();
    const file = $("program-file").files[0];
    if (!file) {
      outcome("Choose a program file first.", "bad");
      return;
    }
    if (file.size > mostBytes) {
      outcome(`Not started: ${file.name} is larger than 4 KiB; keep it in the programs folder ` +
              "and run it from the list.", "bad");
      return;
    }
    // Its bytes as they are: the server reads them as it reads a file.
    start("/api/program/upload?name=" + encodeURIComponent(file.name), file, file.name);
  }

  function show(state) {
    const wasIdle = idle;
    idle = state.program.state === "idle";
    // Programs saved meanwhile are there once the last one has ended.
    if (control && idle && !wasIdle) list().catch(() => {});
    enable();
  }

  function allow(allowed) {
    control = allowed;
    $("programs-panel").hidden = !allowed;
    if (allowed) list().catch(() => {});
    else outcome("");
    enable();
  }

  function begin() {
    build();
    $("program-saved-form").addEventListener("submit", runSaved);
    $("program-saved").addEventListener("change", enable);
    $("program-upload-form").addEventListener("submit", upload);
    Kelvora.on("state", show);
    Kelvora.on("control", allow);
    enable();
  }

  return { start: begin };
})();
