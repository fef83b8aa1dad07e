"""What the benchmarks measure alike: a process's time on a CPU, and a
percentile of sorted figures."""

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
