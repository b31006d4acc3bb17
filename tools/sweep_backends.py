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
from sweep_tasks import fresh_folder, read_json, read_text, run_task, write_json

# Array tasks enter through the sweep's command line.
SWEEP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sweep.py")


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


# ------------------------------------------------------------ backends ----

def run_local(mexo, tasks, jobs, on_done):
    """Runs the tasks, jobs at a time; on_done(task, outcome) is called in
    this thread as each finishes.  Raises Interrupted on Ctrl-C or SIGTERM
    after killing the running mexo processes."""
    stop = STOP
    done = queue.Queue()
    pending = list(reversed(tasks))
    lock = threading.Lock()

    def worker():
        while not stop.is_set():
            with lock:
                if not pending:
                    return
                task = pending.pop()
            try:
                outcome = run_task(mexo, task, stop)
            except Exception as e:  # reported as the task's failure
                outcome = {"status": "failed", "message": "sweep: %s" % e}
            done.put((task, outcome))

    threads = [threading.Thread(target=worker, daemon=True)
               for _ in range(min(jobs, len(tasks)))]
    for t in threads:
        t.start()
    try:
        reported = 0
        while reported < len(tasks):
            check_stop()
            try:
                task, outcome = done.get(timeout=0.1)
            except queue.Empty:
                continue
            reported += 1
            if outcome is not None:
                on_done(task, outcome)
    except BaseException:
        stop.set()
        raise
    finally:
        for t in threads:
            t.join()


def slurm_minutes(seconds):
    """The task's time limit in Slurm's whole minutes; the task itself stops
    mexo at the exact limit and reports it, the margin lets it do so."""
    return int(math.ceil(seconds / 60.0)) + 1


def run_slurm(mexo, tasks, out, on_done, options, throttle):
    """Submits the tasks as one job array of the same time limit, then
    reports outcomes as their outcome.json files appear.  A task that ends
    without one (killed by Slurm, a node lost) is reported failed, or killed
    when Slurm stopped it at its time limit."""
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
    limit = max(t["timeout"] for t in tasks)
    array = "0-%d" % (len(tasks) - 1) + ("%%%d" % throttle if throttle else "")
    cmd = ["sbatch", "--parsable", "--array=" + array,
           "--time=%d" % slurm_minutes(limit), "--job-name=mexo-sweep",
           "--cpus-per-task=1",
           "--output=" + os.path.join(folder, "%A_%a.out")] + options + [script]
    sub = subprocess.run(cmd, capture_output=True, text=True)
    if sub.returncode != 0:
        raise GridError(["sbatch failed: %s" % (last_line(sub.stderr) or
                                                 last_line(sub.stdout))])
    job = sub.stdout.strip().split(";")[0]
    print("slurm: job array %s, %d tasks" % (job, len(tasks)), flush=True)
    try:
        wait_for_array(job, tasks, folder, on_done)
    except Interrupted:
        subprocess.run(["scancel", job], capture_output=True)
        raise


def wait_for_array(job, tasks, folder, on_done):
    left = dict(enumerate(tasks))
    while left:
        for i, task in sorted(left.items()):
            outcome = read_json(os.path.join(task["folder"], "outcome.json"))
            if outcome is not None:
                on_done(task, outcome)
                del left[i]
        if not left:
            return
        if not array_running(job):
            pause(1)  # an outcome written just before the task ended
            for i, task in sorted(left.items()):
                outcome = read_json(os.path.join(task["folder"],
                                                 "outcome.json"))
                on_done(task, outcome or lost_task(job, i, folder))
            return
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
        return {"status": "killed", "message": "Slurm stopped the task at "
                "its time limit (%s)" % log}
    return {"status": "failed", "message": "the Slurm task ended without a "
            "result: %s (%s)" % (last_line(text) or "no output", log)}


def shell_word(s):
    return "'" + s.replace("'", "'\\''") + "'"


def task_main(plan_path, index):
    """Entry of one array task: runs task number index of the plan."""
    plan = read_json(plan_path)
    run_task(plan["mexo"], plan["tasks"][index])
    return 0
