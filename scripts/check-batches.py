#!/usr/bin/env python3
"""Fails, naming the files, when two sources of one library or test binary could not be compiled in
one unit: a helper of the same name in two files' anonymous namespaces, say. The build compiles eight
sources to a unit, so such a pair only breaks once a new file moves them into the same eight; this
reads every library's sources as one unit (syntax only) to find it before then.

    scripts/check-batches.py [DIR]   (a scratch build folder, default build/batch-check)
"""
import collections
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, 'build', 'batch-check'))
subprocess.run(['cmake', '-S', root, '-B', build, '-G', 'Ninja', '-DCMAKE_BUILD_TYPE=RelWithDebInfo',
                '-DNINENIGHTS_BATCHED=OFF', '-DCMAKE_CXX_COMPILER_LAUNCHER='], check=True, stdout=subprocess.DEVNULL)
targets = collections.defaultdict(list)
for entry in json.load(open(os.path.join(build, 'compile_commands.json'))):
    m = re.search(r'CMakeFiles/(\w+)\.dir/', entry['command'])
    if m:
        targets[m.group(1)].append(entry)


def check(item):
    target, entries = item
    unit = os.path.join(build, 'batch_check_%s.cpp' % target)
    with open(unit, 'w') as f:
        f.writelines('#include "%s"\n' % e['file'] for e in entries)
    args = shlex.split(entries[0]['command'])
    at = args.index('-o')
    del args[at:at + 2]
    at = args.index('-c')
    del args[at:at + 2]
    r = subprocess.run(args + ['-fsyntax-only', '-Wno-subobject-linkage', unit], cwd=entries[0]['directory'],
                       capture_output=True, text=True)
    return target, r.returncode, [line for line in r.stderr.splitlines() if ': error: ' in line or ': note: ' in line]


jobs = int(os.environ.get('NINENIGHTS_JOBS', '2'))
failed = False
with ThreadPoolExecutor(jobs) as pool:
    for target, code, lines in pool.map(check, [t for t in targets.items() if len(t[1]) > 1]):
        if code:
            failed = True
            print('%s: its sources do not compile as one unit:' % target, file=sys.stderr)
            for line in lines[:20]:
                print('  ' + line.replace(root + '/', ''), file=sys.stderr)
sys.exit(1 if failed else 0)
