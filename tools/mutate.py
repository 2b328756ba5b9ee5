#!/usr/bin/env python3
"""Mutation check: do the tests notice a plausible one-line slip in a rule?

Each entry of the mutation list (tools/mutations.txt by default) names a
source file, a text that occurs in it and the text to put in its place: one
small slip of the kind a developer makes (a coefficient, a < for a <=, a
clause dropped). For every entry the script applies the change, rebuilds the
test binaries, runs them and reports whether any test failed:

  KILLED      a test other than the recorded node totals failed
  NODES ONLY  only NodeCountTest (the recorded node totals) failed: the slip
              is noticed, but by a change detector that cannot tell a fault
              from a fix
  SURVIVED    every test passed
  NO BUILD    the mutated source does not compile (the list needs mending)

It never touches the tree it is started from: the sources are copied into a
scratch directory (--work, by default a new directory under /tmp) and built
there in Release mode. After each mutation the file is written back, also
when the run is interrupted (Ctrl-C, SIGTERM). The compiler and the tests run
on the processors given by --cpus.

  tools/mutate.py                      # every entry, report on stdout
  tools/mutate.py --only wsd           # entries whose name contains "wsd"
  tools/mutate.py --source DIR         # mutate a copy of another tree
  tools/mutate.py --work DIR           # scratch build kept in DIR for a rerun

List format: blocks separated by blank lines, lines "name:", "file:", "from:",
"to:" and optionally "at:" (which occurrence of the from text to change when
it occurs more than once, counting from 1). Lines starting with # are
comments.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TEST_BINARIES = ["test_search", "test_eval", "test_smp"]
NODE_TOTALS_SUITE = "NodeCountTest"


def parse_list(path):
    entries, cur = [], {}
    with open(path) as f:
        for raw in f:
            line = raw.rstrip("\n")
            if line.startswith("#"):
                continue
            if not line.strip():
                if cur:
                    entries.append(cur)
                    cur = {}
                continue
            key, sep, value = line.partition(":")
            if not sep or key.strip() not in ("name", "file", "from", "to", "at"):
                sys.exit(f"{path}: cannot read line: {line!r}")
            cur[key.strip()] = value[1:] if value.startswith(" ") else value
    if cur:
        entries.append(cur)
    for e in entries:
        for k in ("name", "file", "from", "to"):
            if k not in e:
                sys.exit(f"{path}: entry {e.get('name', '?')} has no '{k}:' line")
        e["at"] = int(e["at"]) if "at" in e else None
    return entries


def mutated_text(text, entry):
    """The file text with the entry's change, or None when it does not apply."""
    if entry["at"] is None and text.count(entry["from"]) != 1:
        return None  # missing, or ambiguous: say which occurrence with "at:"
    start = -1
    for _ in range(entry["at"] or 1):
        start = text.find(entry["from"], start + 1)
        if start < 0:
            return None
    return text[:start] + entry["to"] + text[start + len(entry["from"]):]


def copy_tree(source, work):
    """A fresh copy of the sources in work/src; a build in work/build is kept,
    so a rerun with the same --work builds incrementally."""
    src = os.path.join(work, "src")
    if os.path.exists(src):
        shutil.rmtree(src)
    ignore = shutil.ignore_patterns(".git", "build", "build-*", "__pycache__")
    shutil.copytree(source, src, ignore=ignore, symlinks=True)
    return src


def run(cmd, cpus, timeout=None, cwd=None):
    if cpus and shutil.which("taskset"):
        cmd = ["taskset", "-c", cpus] + cmd
    try:
        p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                           timeout=timeout)
        return p.returncode, p.stdout
    except subprocess.TimeoutExpired as e:
        out = e.stdout.decode() if isinstance(e.stdout, bytes) else (e.stdout or "")
        return None, out


def build(tree, build_dir, jobs, cpus):
    rc, out = run(["cmake", "--build", build_dir, "-j", str(jobs), "--target"] + TEST_BINARIES, cpus)
    return rc == 0, out


def failed_tests(build_dir, cpus, timeout):
    """Names of the failing tests, ["<binary>: timeout"] for a hang."""
    failed = []
    for b in TEST_BINARIES:
        rc, out = run([os.path.join(build_dir, "tests", b), "--gtest_brief=1"], cpus, timeout=timeout)
        if rc is None:
            failed.append(f"{b}: timeout")
            continue
        names = sorted(set(re.findall(r"^\[  FAILED  \] ([\w/.]+)", out, re.M)))
        if rc != 0 and not names:
            names = [f"{b}: exit {rc}"]
        failed += names
    return failed


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--source", default=os.path.dirname(here), help="tree to copy (default: this one)")
    ap.add_argument("--list", default=os.path.join(here, "mutations.txt"))
    ap.add_argument("--work", help="scratch directory, kept afterwards (default: a new one under /tmp, removed)")
    ap.add_argument("--only", help="only entries whose name contains this text")
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--cpus", default="0-5", help="processors for builds and tests ('' for any)")
    ap.add_argument("--timeout", type=int, default=300, help="seconds per test binary")
    ap.add_argument("--keep", action="store_true", help="keep the default scratch directory")
    args = ap.parse_args()

    entries = parse_list(args.list)
    if args.only:
        entries = [e for e in entries if args.only in e["name"]]
    created = args.work is None
    work = args.work or tempfile.mkdtemp(prefix="tw-mutate-")
    os.makedirs(work, exist_ok=True)
    tree = copy_tree(os.path.abspath(args.source), work)
    build_dir = os.path.join(work, "build")

    # Restore the file being mutated however the run ends.
    pending = {}

    def restore():
        for path, text in list(pending.items()):
            with open(path, "w") as f:
                f.write(text)
            del pending[path]

    def on_signal(signum, _frame):
        restore()
        sys.exit(128 + signum)

    signal.signal(signal.SIGINT, on_signal)
    signal.signal(signal.SIGTERM, on_signal)

    print(f"scratch tree {tree}", flush=True)
    rc, out = run(["cmake", "-S", tree, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release"], None)
    if rc != 0:
        sys.exit("cmake failed:\n" + out)
    ok, out = build(tree, build_dir, args.jobs, args.cpus)
    if not ok:
        sys.exit("the unmutated tree does not build:\n" + out[-3000:])
    base_failures = failed_tests(build_dir, args.cpus, args.timeout)
    if base_failures:
        sys.exit("tests fail before any mutation: " + ", ".join(base_failures))

    results = []
    try:
        for e in entries:
            path = os.path.join(tree, e["file"])
            with open(path) as f:
                original = f.read()
            changed = mutated_text(original, e)
            if changed is None:
                results.append((e["name"], "NOT FOUND", []))
                print(f"{'NOT FOUND':10}  {e['name']}  ({e['file']}: from-text missing or ambiguous)", flush=True)
                continue
            started = time.time()
            pending[path] = original
            try:
                with open(path, "w") as f:
                    f.write(changed)
                built, out = build(tree, build_dir, args.jobs, args.cpus)
                failed = failed_tests(build_dir, args.cpus, args.timeout) if built else []
            finally:
                restore()
            if not built:
                verdict = "NO BUILD"
            elif not failed:
                verdict = "SURVIVED"
            elif all(n.startswith(NODE_TOTALS_SUITE) or "/" + NODE_TOTALS_SUITE in n for n in failed):
                verdict = "NODES ONLY"
            else:
                verdict = "KILLED"
            results.append((e["name"], verdict, failed))
            shown = ", ".join(failed[:4]) + (f" (+{len(failed) - 4})" if len(failed) > 4 else "")
            print(f"{verdict:10}  {e['name']}  [{time.time() - started:.0f} s]  {shown}", flush=True)
    finally:
        restore()
        # A directory named with --work is the caller's: it stays.
        if created and not args.keep:
            shutil.rmtree(work, ignore_errors=True)

    print()
    for verdict in ("SURVIVED", "NODES ONLY", "NO BUILD", "NOT FOUND"):
        names = [n for n, v, _ in results if v == verdict]
        if names:
            print(f"{verdict} ({len(names)}): " + ", ".join(names))
    killed = sum(1 for _, v, _ in results if v == "KILLED")
    print(f"killed {killed} of {len(results)}")
    return 0 if killed == len(results) else 1


if __name__ == "__main__":
    sys.exit(main())
