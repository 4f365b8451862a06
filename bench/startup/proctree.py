"""Memory of a whole process tree, read from /proc.

A program that embeds a browser engine is several processes (the engine's web content, network
and GPU helpers, sandbox launchers), so its cost is the tree's, not the main process's. A member
is any live process in the leader's session (the harness starts every program in a session of its
own) or descended from the leader, which also catches a helper that started a session of its own.

RSS counts a shared page once per process that maps it, so the RSS sum overstates the tree; PSS
divides each shared page among the processes sharing it, so the PSS sum is what the tree adds to
the machine. PSS also moves with whatever else runs (another program mapping the same libraries
takes its share), so the private memory (USS: pages no other process maps) is reported as well:
it is the tree's own and the steadiest sign of growth.
"""

import os
import signal
from dataclasses import dataclass
from typing import Optional


@dataclass(frozen=True)
class ProcStat:
    pid: int
    ppid: int
    session: int
    state: str
    start_ticks: int


@dataclass(frozen=True)
class ProcMemory:
    pid: int
    name: str  # the command name, with Chromium's --type=... where it has one
    rss_kib: int
    pss_kib: int
    peak_rss_kib: int
    start_ticks: int
    uss_kib: int = 0


@dataclass(frozen=True)
class TreeMemory:
    processes: list[ProcMemory]

    @property
    def rss_kib(self) -> int:
        return sum(p.rss_kib for p in self.processes)

    @property
    def pss_kib(self) -> int:
        return sum(p.pss_kib for p in self.processes)

    @property
    def uss_kib(self) -> int:
        return sum(p.uss_kib for p in self.processes)

    def process(self, pid: int) -> Optional[ProcMemory]:
        return next((p for p in self.processes if p.pid == pid), None)


def _stat(pid: int) -> Optional[ProcStat]:
    try:
        with open(f"/proc/{pid}/stat") as f:
            text = f.read()
    except OSError:
        return None
    # The command name may hold blanks and parentheses: split after its closing one.
    fields = text[text.rindex(")") + 2:].split()
    return ProcStat(pid=pid, state=fields[0], ppid=int(fields[1]), session=int(fields[3]),
                    start_ticks=int(fields[19]))


def _all_stats() -> dict[int, ProcStat]:
    stats = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = _stat(int(entry))
            if stat is not None:
                stats[stat.pid] = stat
    return stats


def tree_pids(leader: int) -> list[int]:
    """The leader and every live process of its session or below it."""
    stats = _all_stats()
    if leader not in stats:
        return []
    session = stats[leader].session
    members = {pid for pid, s in stats.items() if s.session == session}
    children: dict[int, list[int]] = {}
    for s in stats.values():
        children.setdefault(s.ppid, []).append(s.pid)
    todo = [leader]
    while todo:
        pid = todo.pop()
        members.add(pid)
        todo.extend(c for c in children.get(pid, []) if c not in members)
    return sorted(pid for pid in members if stats[pid].state not in ("Z", "X"))


def _fields_kib(path: str, names: tuple[str, ...]) -> dict[str, int]:
    found = {}
    with open(path) as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in names:
                found[key] = int(rest.split()[0])  # "<n> kB"
    return found


def _name(pid: int) -> str:
    with open(f"/proc/{pid}/comm") as f:
        name = f.read().strip()
    # Chromium rewrites its command line as one blank-separated string, so look for the word.
    with open(f"/proc/{pid}/cmdline", "rb") as f:
        words = f.read().replace(b"\0", b" ").decode(errors="replace").split()
    kind = next((w[len("--type="):] for w in words if w.startswith("--type=")), None)
    return f"{name} ({kind})" if kind else name


def memory(pid: int) -> Optional[ProcMemory]:
    """One process's RSS and PSS (smaps_rollup) and peak RSS (VmHWM); None once it is gone."""
    try:
        rollup = _fields_kib(f"/proc/{pid}/smaps_rollup",
                             ("Rss", "Pss", "Private_Clean", "Private_Dirty"))
        status = _fields_kib(f"/proc/{pid}/status", ("VmHWM",))
        stat = _stat(pid)
        name = _name(pid)
    except (OSError, ValueError):
        return None
    if stat is None or "Rss" not in rollup:  # a kernel thread or a zombie maps nothing
        return None
    return ProcMemory(pid=pid, name=name, rss_kib=rollup["Rss"], pss_kib=rollup["Pss"],
                      peak_rss_kib=status.get("VmHWM", 0), start_ticks=stat.start_ticks,
                      uss_kib=rollup.get("Private_Clean", 0) + rollup.get("Private_Dirty", 0))


def tree_memory(leader: int) -> TreeMemory:
    found = (memory(pid) for pid in tree_pids(leader))
    return TreeMemory([m for m in found if m is not None])


def kill_leftovers(tree: TreeMemory) -> None:
    """SIGKILL to the processes of a measured tree that are still running: a helper in a
    session of its own survives the end of the program's process group. A pid is only
    signalled while it still names the same process (same start time)."""
    for proc in tree.processes:
        stat = _stat(proc.pid)
        if stat is not None and stat.start_ticks == proc.start_ticks and stat.state not in ("Z", "X"):
            try:
                os.kill(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
