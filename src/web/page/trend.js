// The trend: readings of each channel, the set point as a step line, the
// times the link was lost shaded and alarms as dotted lines, on dygraphs.
// It keeps what the largest span shows and merges what comes by time, so a
// history taken up again after a break fits in where it belongs. While a
// program is under way, its plan ahead (GET /api/program/plan, the curve the
// trend window draws) is a dashed line, with a quarter of the span ahead.
"use strict";

const Trend = (() => {
  const keptMs = 24 * 3600 * 1000;
  const plannedLabel = "Program (planned)";
  let rows = [];        // [ms, c1, c2]; NaN is a gap
  let steps = [];       // [ms, °C]
  let losses = [];      // [start, end or null]
  let marks = [];       // [ms, text]
  let plan = [];        // [ms, °C]: the program's planned set point ahead
  let planKey = null;   // the program's place the plan was asked for
  let planAskedMs = 0;
  let channels = 1;
  let spanMs = 3600 * 1000;
  let follow = true;
  let chart = null;
  let drawn = null;     // the data last given to the chart
  let pending = false;
  let note = null;

  function value(v) { return v === null ? NaN : v; }

  // Finds where `time` belongs in `list` (sorted by its first item).
  function place(list, time) {
    let low = 0, high = list.length;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (list[mid][0] < time) low = mid + 1; else high = mid;
    }
    return low;
  }

  function upsert(list, item) {
    const at = place(list, item[0]);
    if (at < list.length && list[at][0] === item[0]) list[at] = item;
    else list.splice(at, 0, item);
  }

  function latest() { return rows.length ? rows[rows.length - 1][0] : null; }

  function merge(history) {
    channels = Math.max(channels, history.channels || 1);
    for (const row of history.rows) upsert(rows, [row[0], value(row[1]), value(row[2])]);
    for (const step of history.setpoints) upsert(steps, step);
    for (const loss of history.losses) upsert(losses, loss);
    for (const mark of history.alarms) {
      if (!marks.some((m) => m[0] === mark[0] && m[1] === mark[1])) upsert(marks, mark);
    }
    trim();
    redrawSoon();
  }

  function trim() {
    const end = latest();
    if (end === null) return;
    const first = end - keptMs;
    rows = rows.slice(place(rows, first));
    // The step in force at the first row stays.
    const at = place(steps, first);
    steps = steps.slice(Math.max(0, at - 1));
    losses = losses.filter((loss) => loss[1] === null || loss[1] >= first);
    marks = marks.slice(place(marks, first));
  }

  // One table for the chart: each row with the set point in force, and a
  // point at each step so the step line turns where it did; with a plan, its
  // corners too, in a column of their own.
  function table() {
    const out = [];
    let s = 0;
    let setpoint = null;
    const planned = plan.length > 0;
    const add = (time, c1, c2) => {
      const row = [new Date(time), c1];
      if (channels > 1) row.push(c2);
      row.push(setpoint);
      if (planned) row.push(null);
      out.push(row);
    };
    for (const [time, c1, c2] of rows) {
      while (s < steps.length && steps[s][0] <= time) {
        setpoint = steps[s][1];
        if (steps[s][0] < time) add(steps[s][0], null, null);
        ++s;
      }
      add(time, c1, c2);
    }
    if (!planned) return out;
    for (const [time, celsius] of plan) {
      const row = [new Date(time), null];
      if (channels > 1) row.push(null);
      row.push(null, celsius);
      out.push(row);
    }
    return out.sort((a, b) => a[0] - b[0]);
  }

  // The plan is asked for again when the program's place changes, and while
  // it is paused (its plan moves on with the time) every few seconds.
  async function takePlan(key) {
    const answer = await Kelvora.api("/api/program/plan");
    if (!answer.ok) return;
    const { plan: asked } = await answer.json();
    // An answer that the program has moved on from since is not drawn.
    if (key !== planKey) return;
    plan = asked;
    redrawSoon();
  }

  function followProgram(state) {
    const program = state.program;
    if (program.state === "idle") {
      planKey = null;
      if (plan.length) { plan = []; redrawSoon(); }
      return;
    }
    const key = [program.state, program.file, program.step, program.steps].join("|");
    const now = Date.now();
    if (key === planKey && !(program.state === "paused" && now - planAskedMs > 5000)) return;
    planKey = key;
    planAskedMs = now;
    takePlan(key).catch(() => {});
  }

  function redrawSoon() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => { pending = false; redraw(); });
  }

  function shade(canvas, area, g) {
    const [from, to] = g.xAxisRange();
    const dark = matchMedia("(prefers-color-scheme: dark)").matches;
    canvas.fillStyle = dark ? "rgba(230, 80, 80, 0.22)" : "rgba(200, 40, 40, 0.18)";
    for (const [start, end] of losses) {
      const right = end === null ? to : end;
      if (right < from || start > to) continue;
      const x1 = g.toDomXCoord(Math.max(start, from)), x2 = g.toDomXCoord(Math.min(right, to));
      canvas.fillRect(x1, area.y, Math.max(1, x2 - x1), area.h);
    }
    canvas.strokeStyle = dark ? "#e06060" : "#aa1414";
    canvas.setLineDash([2, 3]);
    for (const [time] of marks) {
      if (time < from || time > to) continue;
      const x = Math.round(g.toDomXCoord(time)) + 0.5;
      canvas.beginPath();
      canvas.moveTo(x, area.y);
      canvas.lineTo(x, area.y + area.h);
      canvas.stroke();
    }
    canvas.setLineDash([]);
  }

  // The span up to the latest point; all there is while there is less. With
  // a plan ahead, the last quarter of the span is what comes.
  function shownWindow() {
    const end = latest();
    if (end === null) return null;
    if (plan.length && plan[plan.length - 1][0] > end)
      return [Math.max(rows[0][0], end - spanMs * 0.75), end + spanMs * 0.25];
    return [Math.max(rows[0][0], end - spanMs), end];
  }

  function redraw() {
    if (typeof Dygraph === "undefined") return;
    const data = table();
    if (data.length === 0) return;
    const dark = matchMedia("(prefers-color-scheme: dark)").matches;
    const labels = ["Time", channels > 1 ? "Channel 1" : "Temperature"];
    if (channels > 1) labels.push("Channel 2");
    labels.push("Set point");
    const colors = ["#1f77b4"];
    if (channels > 1) colors.push("#d66014");
    colors.push(dark ? "#bbbbbb" : "#3c3c3c");
    if (plan.length) {
      labels.push(plannedLabel);
      colors.push(dark ? "#9a9a9a" : "#808080");
    }
    const options = { file: data, labels, colors };
    if (follow) options.dateWindow = shownWindow();
    if (!chart || drawn !== labels.length) {
      if (chart) chart.destroy();
      chart = new Dygraph(document.getElementById("chart"), data, Object.assign(options, {
        connectSeparatedPoints: true,
        drawGapEdgePoints: true,
        legend: "always",
        labelsDiv: document.getElementById("legend"),
        labelsSeparateLines: false,
        ylabel: "°C",
        axisLabelFontSize: 12,
        series: { "Set point": { stepPlot: true, strokePattern: [6, 3] },
                  [plannedLabel]: { strokePattern: [3, 3], strokeWidth: 1.5 } },
        underlayCallback: shade,
        zoomCallback: () => { follow = false; pressed(null); },
        valueFormatter: (v, opts, series) => series === "Time" ? new Date(v).toLocaleString()
                                                               : (Number.isFinite(v) ? v.toFixed(1) : "—"),
      }));
      drawn = labels.length;
    } else {
      chart.updateOptions(options);
    }
  }

  function pressed(button) {
    for (const b of document.querySelectorAll("#spans button"))
      b.setAttribute("aria-pressed", b === button ? "true" : "false");
  }

  function start(element, legend, noteElement, spans) {
    note = noteElement;
    Kelvora.on("state", followProgram);
    if (typeof Dygraph === "undefined") {
      note.hidden = false;
      note.textContent = "The trend needs dygraphs (Debian's libjs-dygraphs) on the machine that runs Kelvora.";
    }
    spans.addEventListener("click", (event) => {
      const button = event.target.closest("button[data-span]");
      if (!button) return;
      spanMs = Number(button.dataset.span);
      follow = true;
      pressed(button);
      redraw();
    });
  }

  // What the trend holds and draws, for tests and the curious: `planned`
  // is the plan's points the chart was given, `labels` its series.
  function points() {
    const column = chart ? chart.getLabels().indexOf(plannedLabel) : -1;
    let planned = 0;
    for (let row = 0; column > 0 && row < chart.numRows(); ++row)
      if (chart.getValue(row, column) !== null) ++planned;
    return { rows: rows.map((r) => r[0]), steps: steps.slice(), losses: losses.slice(),
             drawn: chart ? chart.numRows() : 0, plan: plan.slice(), planned,
             labels: chart ? chart.getLabels() : [] };
  }

  return { start, merge, latest, points, keptMs };
})();
