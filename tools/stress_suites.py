#!/usr/bin/env python3
"""Runs chosen test suites many times each, side by side, with busy loops beside them, and tells
how often each one failed: a suite that fails now and then under load shows up here.

    tools/stress_suites.py --runs 200 --jobs 6 --busy 4 --under tests/app/net -L lobby test_main_menu

Suites are picked from a build's CTest list by name (a regular expression matching the whole
name), by label (-L) or by the test folder they are built in (--under, below the build folder). Each run gets a home and configuration folder of its own, so runs of one
suite never share files. Everything runs at the lowest priority (nice 19). Both the number of runs
and the time are bounded: --runs per suite, --timeout per run and --time-limit for the whole
stress; what did not start within the time limit is reported as not run. The log of every failed
run is kept in --logs.
"""

import argparse
import collections
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time


def list_suites(build_dir):
    out = subprocess.run(['ctest', '--test-dir', build_dir, '--show-only=json-v1'],
                         check=True, capture_output=True, text=True).stdout
    suites = {}
    for test in json.loads(out).get('tests', []):
        props = {p['name']: p['value'] for p in test.get('properties', [])}
        if not test.get('command'):
            continue
        env = {}
        for item in props.get('ENVIRONMENT', []):
            key, _, value = item.partition('=')
            env[key] = value
        suites[test['name']] = {
            'command': test['command'],
            'env': env,
            'labels': props.get('LABELS', []),
            'cwd': props.get('WORKING_DIRECTORY', build_dir),
        }
    return suites


def busy_loop(deadline):
    # A plain spinning process at the lowest priority, until the deadline.
    code = 'import os,time\nos.nice(19)\nend=%f\nwhile time.time()<end:\n    pass\n' % deadline
    return subprocess.Popen([sys.executable, '-c', code])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('suites', nargs='*', help='suite names (regular expressions, whole name)')
    parser.add_argument('-L', '--label', action='append', default=[], help='every suite with this label')
    parser.add_argument('--under', action='append', default=[], help='every suite built below this folder')
    parser.add_argument('--build-dir', default='build')
    parser.add_argument('--runs', type=int, default=20, help='runs of each suite (at most 10000)')
    parser.add_argument('--jobs', type=int, default=4, help='suite runs at once')
    parser.add_argument('--busy', type=int, default=2, help='busy loops beside them')
    parser.add_argument('--timeout', type=float, default=300, help='seconds a run may take')
    parser.add_argument('--time-limit', type=float, default=3600, help='seconds the whole stress may take')
    parser.add_argument('--logs', default='stress-logs', help='folder for the logs of failed runs')
    args = parser.parse_args()
    args.runs = max(1, min(args.runs, 10000))
    args.jobs = max(1, args.jobs)
    args.busy = max(0, min(args.busy, 64))

    os.nice(19)
    everything = list_suites(args.build_dir)
    chosen = []
    for name, suite in sorted(everything.items()):
        by_name = any(re.fullmatch(p, name) for p in args.suites)
        by_label = any(label in suite['labels'] for label in args.label)
        where = os.path.relpath(os.path.realpath(suite['command'][0]), os.path.realpath(args.build_dir))
        by_folder = any(where.startswith(u.rstrip('/') + '/') for u in args.under)
        if by_name or by_label or by_folder:
            chosen.append(name)
    if not chosen:
        print('no suite matches', file=sys.stderr)
        return 2

    os.makedirs(args.logs, exist_ok=True)
    start = time.time()
    deadline = start + args.time_limit
    busy = [busy_loop(deadline) for _ in range(args.busy)]

    # Interleaved: every suite's first run, then every second run, and so on.
    queue = collections.deque((name, i) for i in range(args.runs) for name in chosen)
    lock = threading.Lock()
    passed = collections.Counter()
    failed = collections.Counter()
    slowest = collections.defaultdict(float)

    def worker():
        while True:
            with lock:
                if not queue or time.time() >= deadline:
                    return
                name, index = queue.popleft()
            suite = everything[name]
            home = tempfile.mkdtemp(prefix='stress-')
            env = dict(os.environ)
            env.update(suite['env'])
            env.update({'HOME': home, 'XDG_CONFIG_HOME': os.path.join(home, 'config'),
                        'XDG_DATA_HOME': os.path.join(home, 'data'),
                        'XDG_CACHE_HOME': os.path.join(home, 'cache'),
                        'XDG_RUNTIME_DIR': home, 'TMPDIR': home})
            env.setdefault('QT_QPA_PLATFORM', 'offscreen')
            began = time.time()
            try:
                run = subprocess.run(suite['command'], cwd=suite['cwd'], env=env, capture_output=True,
                                     timeout=args.timeout)
                ok = run.returncode == 0
                output = run.stdout + run.stderr
                why = 'exit %d' % run.returncode
            except subprocess.TimeoutExpired as e:
                ok = False
                output = (e.stdout or b'') + (e.stderr or b'')
                why = 'timed out after %.0f s' % args.timeout
            took = time.time() - began
            shutil.rmtree(home, ignore_errors=True)
            with lock:
                slowest[name] = max(slowest[name], took)
                if ok:
                    passed[name] += 1
                else:
                    failed[name] += 1
                    log = os.path.join(args.logs, '%s.%d.log' % (name, index))
                    with open(log, 'wb') as f:
                        f.write(output)
                    print('FAIL %s run %d (%s): %s' % (name, index, why, log), flush=True)

    threads = [threading.Thread(target=worker) for _ in range(args.jobs)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for b in busy:
        b.terminate()
        b.wait()

    print('%-28s %6s %6s %6s %8s' % ('suite', 'passed', 'failed', 'notrun', 'slowest'))
    total_failed = 0
    for name in chosen:
        not_run = args.runs - passed[name] - failed[name]
        total_failed += failed[name]
        print('%-28s %6d %6d %6d %7.1fs' % (name, passed[name], failed[name], not_run, slowest[name]))
    print('%d runs in %.0f s with %d busy loops, %d at once; load average %s' %
          (sum(passed.values()) + total_failed, time.time() - start, args.busy, args.jobs,
           ' '.join('%.2f' % x for x in os.getloadavg())))
    complete = all(passed[n] + failed[n] == args.runs for n in chosen)
    return 1 if total_failed else (0 if complete else 3)


if __name__ == '__main__':
    sys.exit(main())
