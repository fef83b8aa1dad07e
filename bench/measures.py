"""What the benchmarks measure alike: a process's time on a CPU, a
percentile of sorted figures, and the moment the page shows a reading."""

import glob


def cpu_ns(pid):
    """Time on a CPU of all of the process's threads, in nanoseconds."""
    total = 0
    for stat in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(stat) as file:
                total += int(file.read().split()[0])
        except OSError:
            pass  # a thread that ended meanwhile
    return total


def percentile(sorted_values, share):
    return sorted_values[min(len(sorted_values) - 1, int(share * len(sorted_values)))]


# Notes when each channel's display takes a reading, and the reading's time.
SHOWN_OBSERVER = """
window.benchShown = [];
for (const channel of [1, 2]) {
  const output = document.getElementById('channel-' + channel);
  new MutationObserver(() => {
    const at = performance.timeOrigin + performance.now();
    const time = Number(output.dataset.time);
    if (!window.benchShown.some((s) => s.channel === channel && s.time === time))
      window.benchShown.push({channel, time, at});
  }).observe(output, {attributes: true, attributeFilter: ['data-time']});
}
"""
