"""Where the tasks of a sweep run: here, several at a time in threads, or
as one Slurm job array whose tasks leave their outcomes in the shared
output folder.  Both report each outcome to the caller as it arrives and
stop cleanly when the sweep is interrupted.
"""

import math
import os
import queue
import subprocess
import sys
import threading
import time

from sweep_grid import GridError, last_line
from sweep_tasks import (fresh_folder, read_json, read_text, run_task,
                         write_json)

# Array tasks enter through the sweep's command line.
SWEEP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sweep.py")


# Seconds without a finished task after which the sweep says what runs.
HEARTBEAT_S = 60.0


class Interrupted(Exception):
    """Ctrl-C or SIGTERM: stop starting cells, keep the rows written."""


# Set by the signal handler; the waiting loops look at it between waits, so
# a row is never cut short by an interruption.
STOP = threading.Event()


def check_stop():
    if STOP.is_set():
        raise Interrupted()


def pause(seconds):
    """Sleeps, but wakes at once and raises Interrupted when asked to stop."""
    if STOP.wait(seconds):
        raise Interrupted()


# -------------------------------------------------------------- places ----

def meminfo_mb(key, text):
    for line in text.splitlines():
        if line.startswith(key + ":"):
            return int(line.split()[1]) / 1024.0
    return None


def cgroup_free_mb():
    """What the cgroup this process is in still allows (cgroup v2, or v1's
    memory controller), or None when it sets no limit."""
    rel = ""
    for line in read_text("/proc/self/cgroup").splitlines():
        parts = line.split(":", 2)
        if len(parts) == 3 and parts[0] == "0":
            rel = parts[2].lstrip("/")
    for limit, usage in (
            (os.path.join("/sys/fs/cgroup", rel, "memory.max"),
             os.path.join("/sys/fs/cgroup", rel, "memory.current")),
            ("/sys/fs/cgroup/memory/memory.limit_in_bytes",
             "/sys/fs/cgroup/memory/memory.usage_in_bytes")):
        text = read_text(limit).strip()
        if text and text != "max" and text.isdigit() and int(text) < 2 ** 60:
            used = read_text(usage).strip()
            used = int(used) if used.isdigit() else 0
            return max(0, int(text) - used) / 1048576.0
    return None


def available_mb():
    """Memory this machine can give the sweep's jobs: the kernel's estimate
    of available memory, within what the cgroup still allows."""
    text = read_text("/proc/meminfo")
    free = [x for x in (meminfo_mb("MemAvailable", text) or
                        meminfo_mb("MemFree", text), cgroup_free_mb())
            if x is not None]
    return min(free) if free else None


def usable_cores():
    try:
        return sorted(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return list(range(os.cpu_count() or 1))


def local_places(jobs, pin, memory_mb):
    """One place per job: its own core when pinned, and its share of the
    memory (memory_mb, or the available memory over the jobs)."""
    cores = usable_cores()
    share = memory_mb
    if not share:
        free = available_mb()
        share = int(free / jobs) if free else None
    return [{"core": cores[i % len(cores)] if pin else None,
             "memory_mb": share} for i in range(jobs)]


def slurm_place():
    """An array task's place: the memory Slurm gave the job, no pinning
    (Slurm binds the task to its cores)."""
    for key, per in (("SLURM_MEM_PER_NODE", 1), ("SLURM_MEM_PER_CPU", None)):
        text = os.environ.get(key, "")
        if text.isdigit() and int(text) > 0:
            cpus = os.environ.get("SLURM_CPUS_PER_TASK", "1")
            factor = per or (int(cpus) if cpus.isdigit() else 1)
            return {"core": None, "memory_mb": int(text) * factor}
    return {"core": None, "memory_mb": None}


# ------------------------------------------------------------ backends ----

def since(start):
    return time.monotonic() - start


def run_local(mexo, tasks, places, on_done, heartbeat=None):
    """Runs the tasks, one job per place at a time; on_done(task, outcome)
    is called in this thread as each finishes, heartbeat(running) every
    HEARTBEAT_S while none does, with (name, seconds) of the running tasks.
    Raises Interrupted on Ctrl-C or SIGTERM after killing the running mexo
    processes."""
    stop = STOP
    done = queue.Queue()
    pending = list(reversed(tasks))
    lock = threading.Lock()
    running = {}

    def worker(place):
        while not stop.is_set():
            with lock:
                if not pending:
                    return
                task = pending.pop()
                running[task["name"]] = time.monotonic()
            try:
                outcome = run_task(mexo, task, stop, place)
            except Exception as e:  # reported as the task's failure
                outcome = {"status": "failed", "message": "sweep: %s" % e}
            with lock:
                running.pop(task["name"], None)
            done.put((task, outcome))

    threads = [threading.Thread(target=worker, args=(place,), daemon=True)
               for place in places[:len(tasks)]]
    for t in threads:
        t.start()
    try:
        reported, beat = 0, time.monotonic()
        while reported < len(tasks):
            check_stop()
            try:
                task, outcome = done.get(timeout=0.1)
            except queue.Empty:
                if heartbeat and since(beat) >= HEARTBEAT_S:
                    beat = time.monotonic()
                    with lock:
                        now = [(n, since(s)) for n, s in running.items()]
                    heartbeat(sorted(now))
                continue
            reported += 1
            beat = time.monotonic()
            if outcome is not None:
                on_done(task, outcome)
    except BaseException:
        stop.set()
        raise
    finally:
        for t in threads:
            t.join()


def slurm_minutes(seconds):
    """A task's wall-clock guard in Slurm's whole minutes; the task itself
    stops mexo at its CPU limit and at the guard and reports which, the
    margin lets it do so."""
    return int(math.ceil(seconds / 60.0)) + 1


def run_slurm(mexo, tasks, out, on_done, options, throttle, memory_mb=None,
              heartbeat=None):
    """Submits the tasks as one job array of the same time limit (and the
    memory of memory_mb per task when given), then reports outcomes as their
    outcome.json files appear.  A task that ends without one (killed by
    Slurm, a node lost) is reported failed, or wall-limit when Slurm stopped
    it at its time limit."""
    if not tasks:
        return
    for t in tasks:  # no outcome of an earlier run may pass for this one's
        fresh_folder(t["folder"])
    folder = os.path.join(out, "slurm")
    os.makedirs(folder, exist_ok=True)
    stamp = "%d" % (time.time() * 1000)
    plan = os.path.join(folder, "plan-%s.json" % stamp)
    write_json(plan, {"mexo": mexo, "tasks": tasks})
    script = os.path.join(folder, "task-%s.sh" % stamp)
    with open(script, "w") as f:
        f.write("#!/bin/sh\nexec %s %s --task %s \"$SLURM_ARRAY_TASK_ID\"\n" %
                (shell_word(sys.executable), shell_word(SWEEP),
                 shell_word(plan)))
    limit = max(t["wall_guard"] for t in tasks)
    array = "0-%d" % (len(tasks) - 1) + ("%%%d" % throttle if throttle else "")
    cmd = ["sbatch", "--parsable", "--array=" + array,
           "--time=%d" % slurm_minutes(limit), "--job-name=mexo-sweep",
           "--cpus-per-task=1",
           "--output=" + os.path.join(folder, "%A_%a.out")]
    if memory_mb:
        cmd.append("--mem=%dM" % memory_mb)
    cmd += options + [script]
    sub = subprocess.run(cmd, capture_output=True, text=True)
    if sub.returncode != 0:
        raise GridError(["sbatch failed: %s" % (last_line(sub.stderr) or
                                                 last_line(sub.stdout))])
    job = sub.stdout.strip().split(";")[0]
    print("slurm: job array %s, %d tasks" % (job, len(tasks)), flush=True)
    try:
        wait_for_array(job, tasks, folder, on_done, heartbeat)
    except Interrupted:
        subprocess.run(["scancel", job], capture_output=True)
        raise


def wait_for_array(job, tasks, folder, on_done, heartbeat=None):
    left = dict(enumerate(tasks))
    start = beat = time.monotonic()
    while left:
        for i, task in sorted(left.items()):
            outcome = read_json(os.path.join(task["folder"], "outcome.json"))
            if outcome is not None:
                on_done(task, outcome)
                del left[i]
                beat = time.monotonic()
        if not left:
            return
        if not array_running(job):
            pause(1)  # an outcome written just before the task ended
            for i, task in sorted(left.items()):
                outcome = read_json(os.path.join(task["folder"],
                                                 "outcome.json"))
                on_done(task, outcome or lost_task(job, i, folder))
            return
        if heartbeat and since(beat) >= HEARTBEAT_S:
            beat = time.monotonic()
            heartbeat([(t["name"], since(start)) for t in left.values()])
        pause(1)


def array_running(job):
    """False once Slurm lists no task of the array; a failed query (the
    controller busy) counts as running, unless the job is gone."""
    q = subprocess.run(["squeue", "-h", "-r", "-j", job, "-o", "%i"],
                       capture_output=True, text=True)
    if q.returncode != 0:
        return "Invalid job id" not in q.stderr
    return q.stdout.strip() != ""


def lost_task(job, index, folder):
    log = os.path.join(folder, "%s_%d.out" % (job, index))
    text = read_text(log)
    if "DUE TO TIME LIMIT" in text:
        return {"status": "wall-limit", "message": "Slurm stopped the task "
                "at its time limit (%s)" % log}
    return {"status": "failed", "message": "the Slurm task ended without a "
            "result: %s (%s)" % (last_line(text) or "no output", log)}


def shell_word(s):
    return "'" + s.replace("'", "'\\''") + "'"


def task_main(plan_path, index):
    """Entry of one array task: runs task number index of the plan in the
    memory Slurm gave it."""
    plan = read_json(plan_path)
    run_task(plan["mexo"], plan["tasks"][index], place=slurm_place())
    return 0
