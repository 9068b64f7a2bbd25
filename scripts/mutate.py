#!/usr/bin/env python3
"""Mutation run: the game's own scene files, settings, options and play scripts, broken on purpose (bytes
flipped, numbers beyond range, wrong types, deep nesting, templates that use themselves, FIFOs and devices
in place of files), each run headless in a folder of its own.

Prints the figures by kind: refused with a precise message (naming the file and where in it), accepted
(it loads, or plays on), vague refusals, crashes and hangs (over 30 s), then each case that is not
precise or accepted. The verdict is a heuristic on the messages: read the cases it lists. A third of the
house's mutants start at the loading screen (surface scene-via-loading): a refusal there must come once,
with the loading screen's panel up, and leave a short log.

Usage: scripts/mutate.py build/ninenights scenes CASES [SEED] [JOBS]
Results of every case go to /tmp/mutate_results.json.
"""
import json, os, random, re, shutil, signal, subprocess, sys, tempfile
from concurrent.futures import ThreadPoolExecutor

BIN, SCENES, CASES = sys.argv[1], sys.argv[2], int(sys.argv[3])
SEED = int(sys.argv[4]) if len(sys.argv) > 4 else 1
JOBS = int(sys.argv[5]) if len(sys.argv) > 5 else 8
TIMEOUT = 30

SCENE_OF = {"main_menu.json": 0, "unused.json": 1, "loading.json": 2, "gameplay.json": 3}
TEMPLATE_SCENE = {}  # template name -> a scene that uses it
for f, idx in SCENE_OF.items():
    text = open(os.path.join(SCENES, f)).read()
    for t in re.findall(r'"template":\s*"([^"]+)"', text):
        TEMPLATE_SCENE.setdefault(t, idx)
for t in os.listdir(os.path.join(SCENES, "templates")):
    text = open(os.path.join(SCENES, "templates", t)).read()
    for u in re.findall(r'"template":\s*"([^"]+)"', text):
        TEMPLATE_SCENE.setdefault(u, TEMPLATE_SCENE.get(t[:-5], 3))
FILES = sorted(SCENE_OF) + ["build.json", "clips.json"] + \
    ["templates/" + t for t in sorted(os.listdir(os.path.join(SCENES, "templates")))]

ODD_NUMBERS = ["1e400", "-1e400", "1e39", "-1e39", "NaN", "Infinity", "18446744073709551616",
               "-2147483649", "2147483648", "1e-400", "-0", "0", "-1", "99999999999999999999999"]
ODD_VALUES = ["null", "true", "\"\"", "\"x\"", "[]", "{}", "[1,2]", "\"\\u0000\"", "\"a\\nerror: forged\"",
              "0.5", "[null]", "{\"class\": 1}"]


def paths(v, at=()):
    yield at, v
    if isinstance(v, dict):
        for k, x in v.items():
            yield from paths(x, at + (k,))
    elif isinstance(v, list):
        for i, x in enumerate(v):
            yield from paths(x, at + (i,))


def put(doc, at, value):
    if not at:
        return value
    cur = doc
    for k in at[:-1]:
        cur = cur[k]
    cur[at[-1]] = value
    return doc


def structural(rng, text):
    doc = json.loads(text)
    all_paths = list(paths(doc))
    kinds = ["number", "type", "delete", "rename", "nest", "longstring", "duplicate", "dupkey", "components"]
    if isinstance(doc, dict) and ("objects" in doc or "name" in doc):
        kinds += ["selfuse", "chain"]
    kind = rng.choice(kinds)
    at, v = rng.choice(all_paths)
    if kind == "number":
        nums = [(p, x) for p, x in all_paths if isinstance(x, (int, float)) and not isinstance(x, bool)]
        if nums:
            at, _ = rng.choice(nums)
        marker = "\"__ODD__\""
        out = json.dumps(put(doc, at, "__ODD__"))
        odd = rng.choice(ODD_NUMBERS)
        return kind + ":" + odd + "@" + "/".join(map(str, at[-3:])), out.replace(marker, odd, 1)
    if kind == "type":
        out = json.dumps(put(doc, at, "__ODD__"))
        return kind, out.replace("\"__ODD__\"", rng.choice(ODD_VALUES), 1)
    if kind == "delete" and at:
        parent = doc
        for k in at[:-1]:
            parent = parent[k]
        del parent[at[-1]]
        return kind, json.dumps(doc)
    if kind == "rename":
        objs = [(p, x) for p, x in all_paths if isinstance(x, dict) and x]
        if objs:
            p, o = rng.choice(objs)
            k = rng.choice(list(o))
            o[k + rng.choice(["_", "X", "\n", " "])] = o.pop(k)
        return kind, json.dumps(doc)
    if kind == "nest":
        depth = rng.choice([100, 1000, 30000, 100000])
        out = json.dumps(put(doc, at, "__ODD__"))
        return kind, out.replace("\"__ODD__\"", "[" * depth + "1" + "]" * depth, 1)
    if kind == "longstring":
        strs = [(p, x) for p, x in all_paths if isinstance(x, str)]
        if strs:
            at, _ = rng.choice(strs)
        return kind, json.dumps(put(doc, at, "x" * rng.choice([10000, 1000000]) + "\x1b[2J\n"))
    if kind == "duplicate":
        lists = [(p, x) for p, x in all_paths if isinstance(x, list) and x]
        if lists:
            p, l = rng.choice(lists)
            l.extend([l[0]] * rng.choice([2, 100, 5000]))
        return kind, json.dumps(doc)
    if kind == "dupkey":
        # A key given twice in one object: the text keeps both, the last would silently win.
        objs = [(p, x) for p, x in all_paths if isinstance(x, dict) and x]
        if objs:
            p, o = rng.choice(objs)
            k = rng.choice(list(o))
            marker = "__DUP__"
            o[marker] = 0
            out = json.dumps(doc)
            return kind, out.replace('"%s": 0' % marker, json.dumps(k) + ": " + json.dumps(rng.choice(ODD_VALUES[:6])), 1)
        return kind, json.dumps(doc)
    if kind == "components":
        # Thousands of components on one object, or a few on very many.
        objs = [(p, x) for p, x in all_paths if isinstance(x, dict) and isinstance(x.get("components"), list)]
        if objs:
            p, o = rng.choice(objs)
            o["components"] = o["components"] + [{"class": "BoxCollider"}] * rng.choice([65, 2000, 20000])
        return kind, json.dumps(doc)
    if kind in ("selfuse", "chain"):
        # A template (in the scene's own "templates" or a templates/ file) that uses itself k times, or a
        # chain of templates each using the next ten times.
        k = rng.choice([2, 3, 10])
        if kind == "selfuse":
            t = {"name": "Loop", "children": [{"template": "Loop", "name": "c%d" % i} for i in range(k)]}
            tpls = {"Loop": t}
        else:
            tpls = {"Chain%d" % i: {"name": "C", "children": [{"template": "Chain%d" % (i + 1), "name": "c%d" % j}
                                                              for j in range(10)] if i < 9 else []}
                    for i in range(10)}
        first = next(iter(tpls))
        if isinstance(doc, dict) and isinstance(doc.get("objects"), list):
            doc.setdefault("templates", {}).update(tpls)
            doc["objects"].append({"template": first, "name": "Mutant"})
        elif isinstance(doc, dict) and "name" in doc:
            doc.setdefault("children", []).append({"template": first, "name": "Mutant"})
            return kind, json.dumps(doc), tpls
        return kind, json.dumps(doc)
    return "type", json.dumps(put(doc, at, None))


def textual(rng, text):
    b = bytearray(text.encode())
    kind = rng.choice(["flip", "delete", "insert", "truncate", "swap"])
    for _ in range(rng.choice([1, 1, 2, 5])):
        if not b:
            break
        i = rng.randrange(len(b))
        if kind == "flip":
            b[i] ^= 1 << rng.randrange(8)
        elif kind == "delete":
            del b[i:i + rng.choice([1, 1, 10])]
        elif kind == "insert":
            b[i:i] = bytes([rng.choice(b'{}[],:"\\0123456789-eE\x00\n\x1b\xff')])
        elif kind == "truncate":
            del b[i:]
        elif kind == "swap":
            j = rng.randrange(len(b))
            b[i], b[j] = b[j], b[i]
    return "bytes-" + kind, bytes(b)


def special(rng, path):
    kind = rng.choice(["fifo", "folder", "devlink", "urandom"])
    os.remove(path)
    if kind == "fifo":
        os.mkfifo(path)
    elif kind == "folder":
        os.mkdir(path)
    elif kind == "devlink":
        os.symlink("/dev/zero", path)
    else:
        os.symlink("/dev/urandom", path)
    return "file-" + kind


def precise(out, names):
    """A refusal that names the file and where in it (object, entry, field or line)."""
    lines = [l for l in out.splitlines() if l.strip() and not l.startswith(("scene \"", "Run with --help"))]
    if not lines:
        return False
    where = ("object '", "field '", "line ", "scenes[", "clip '", "material '", ": is ", "more faults",
             "unknown top-level key", "a scene needs", "expected ", "\"", "not a finite number", "outside",
             "not in range", "takes", "convert", "no scene", "cannot be", "is not", "not valid", "not in {",
             "required", "Not a directory")
    for l in lines:
        if any(n in l for n in names) and any(w in l for w in where) and "json.exception" not in l:
            return True
    return False


def run(args, cwd):
    try:
        p = subprocess.run([BIN] + args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           timeout=TIMEOUT, stdin=subprocess.DEVNULL)
        return p.returncode, p.stdout.decode(errors="replace")
    except subprocess.TimeoutExpired as e:
        return "hang", (e.stdout or b"").decode(errors="replace")


def classify(code, out, names, runs_on=False):
    if code == "hang":
        return "hang"
    if isinstance(code, int) and (code < 0 or code in (134, 136, 139) or "AddressSanitizer" in out
                                  or "runtime error:" in out or "fatal: crashed" in out):
        return "crash"
    if code == 0:
        # Played on: with a warning naming the file and where, or silently.
        return "refused-precise" if runs_on and precise(out, names) else "accepted"
    return "refused-precise" if precise(out, names) else "vague"


def scene_case(i):
    rng = random.Random(SEED * 1000003 + i)
    work = tempfile.mkdtemp(prefix="nn-mut-")
    try:
        scenes = os.path.join(work, "scenes")
        shutil.copytree(SCENES, scenes)
        f = rng.choice(FILES)
        path = os.path.join(scenes, f)
        text = open(path).read()
        r = rng.random()
        extra = None
        if r < 0.05:
            kind = special(rng, path)
        elif r < 0.08 and f == "build.json":
            doc = json.loads(text)
            doc["scenes"][rng.randrange(len(doc["scenes"]))]["file"] = rng.choice(["/dev/urandom", "../x.json", ""])
            open(path, "w").write(json.dumps(doc))
            kind = "build-path"
        elif r < 0.5:
            kind, data = textual(rng, text)
            open(path, "wb").write(data)
        else:
            res = structural(rng, text)
            kind, data = res[0], res[1]
            if len(res) > 2:
                for name, t in res[2].items():
                    open(os.path.join(scenes, "templates", name + ".json"), "w").write(json.dumps(t))
            open(path, "w").write(data)
        base = os.path.basename(f)
        if f in SCENE_OF:
            scene = SCENE_OF[f]
        elif f.startswith("templates/"):
            scene = TEMPLATE_SCENE.get(base[:-5], 3)
        else:
            scene = rng.choice([0, 3])
        data = os.path.join(work, "data")
        args = ["--headless", "--frames", "20", "--scene", str(scene), "--data-dir", data, "--scenes", scenes]
        surface = "scene"
        # A third of the house's mutants are reached as a player reaches them: through the loading screen,
        # which asks for the scene once its bar is full.
        if scene == 3 and rng.random() < 0.33:
            surface = "scene-via-loading"
            args = ["--headless", "--seconds", "6", "--scene", "2", "--data-dir", data, "--scenes", scenes,
                    "--trace"]
        code, out = run(args, work)
        names = [base] if f in SCENE_OF else [".json"]
        if f.startswith("templates/"):
            names = [base, "'" + base[:-5] + "'"]
        if kind in ("selfuse", "chain"):
            names += ["templates/Loop.json", "templates/Chain", "'Loop'", "'Chain"]
        if surface == "scene-via-loading":
            log = ""
            try:
                log = open(os.path.join(data, "ninenights.log"), errors="replace").read()
            except OSError:
                pass
            verdict = classify(code, out, names, runs_on=True)
            # It must not ask again and again: a refusal said once, the panel up, the log short.
            if code == 0 and "shown Canvas/LoadFailed" not in out and "Zazoru Rozad Urar demo_scene\" (build" \
                    not in out:
                verdict = "vague"
            if log.count("\n") > 200:
                verdict = "log-flood"
        else:
            verdict = classify(code, out, names)
        return (surface, f, kind, verdict, code, out[:700] + " ... " + out[-300:])
    finally:
        shutil.rmtree(work, ignore_errors=True)


SETTINGS_BASE = {"storePageUrl": "https://example.com/a", "masterVolume": 0.5, "frameCap": 60,
                 "online": "no", "interstitialUnitIdsP1": ["a", "b"], "adFillRates": {"a": 0.5},
                 "packageName": "com.example.game", "vsync": False}


def settings_case(i):
    rng = random.Random(SEED * 7919 + i)
    work = tempfile.mkdtemp(prefix="nn-mut-")
    try:
        data = os.path.join(work, "data")
        os.makedirs(data)
        path = os.path.join(data, "settings.json")
        text = json.dumps(SETTINGS_BASE)
        r = rng.random()
        if r < 0.1:
            open(path, "w").write(text)
            kind = special(rng, path)
        elif r < 0.45:
            kind, b = textual(rng, text)
            open(path, "wb").write(b)
        elif r < 0.6:
            kind = "url"
            doc = dict(SETTINGS_BASE)
            doc["storePageUrl"] = "https://example.com/" + "a" * rng.choice([3000, 1000000])
            open(path, "w").write(json.dumps(doc))
        elif r < 0.7:
            kind = "key-injection"
            doc = dict(SETTINGS_BASE)
            doc["x\nerror: forged line\x1b[2J"] = 1
            open(path, "w").write(json.dumps(doc))
        else:
            res = ("selfuse",)
            while res[0] in ("selfuse", "chain"):
                res = structural(rng, text)
            kind = res[0]
            open(path, "w").write(res[1])
        code, out = run(["--headless", "--frames", "5", "--data-dir", data], work)
        log = ""
        try:
            log = open(os.path.join(data, "ninenights.log"), errors="replace").read()
        except OSError:
            pass
        verdict = classify(code, out + log, ["settings.json"], runs_on=True)
        # A forged line: the log has a line that does not start with a time stamp.
        if any(l and not re.match(r"\d{4}-\d\d-\d\dT", l) for l in log.splitlines()):
            verdict = "forged-log-line"
        return ("settings", "settings.json", kind, verdict, code, (out + log)[-400:])
    finally:
        shutil.rmtree(work, ignore_errors=True)


OPTIONS = [["--dt", "nan"], ["--dt", "inf"], ["--dt", "-1"], ["--dt", "0"], ["--dt", "1e-300"], ["--dt", "x"],
           ["--seconds", "nan"], ["--seconds", "inf"], ["--seconds", "-5"], ["--seconds", "1e309"],
           ["--frames", "-1"], ["--frames", "1e3"], ["--frames", "99999999999999999999"],
           ["--level", "9"], ["--level", "-1"], ["--level", "nan"], ["--level", "7.5"],
           ["--press", "X@nan"], ["--press", "X@inf"], ["--press", "X@-1"], ["--press", "@1"], ["--press", "X@"],
           ["--press", "Canvas/PauseButton@1e308"], ["--screenshot-at", "nan", "--screenshot", "x.png"],
           ["--scene", "nowhere"], ["--scene", "99"], ["--scene", "-1"], ["--scene", "x\x1b[2J"],
           ["--scene", "3" * 5000], ["--online", "maybe"], ["--width", "nan"], ["--height", "1e9"],
           ["--play-script", "/"], ["--play-script", "/dev/zero"], ["--play-script", "/nonexistent"],
           ["--dump-state", "/dev/null"], ["--dump-state", "/"], ["--data-dir", "/dev/null"],
           ["--scenes", "/nonexistent"], ["--scenes", "/dev"], ["--frames"]]

SCRIPTS = ["walk-to nan 1", "walk-to 1e400 0", "wait inf", "wait -1", "hold examine nan", "look-at 1e39 0 0",
           "press fly", "expect", "jump", "wait 1e308", "\x1b[2J wait 1", "walk-to 1", "press-ui", "expect X maybe"]


def option_case(i):
    rng = random.Random(SEED * 31 + i)
    work = tempfile.mkdtemp(prefix="nn-mut-")
    try:
        data = os.path.join(work, "data")
        if i % 2 == 0:
            opt = OPTIONS[(i // 2) % len(OPTIONS)]
            args = ["--headless", "--frames", "5", "--data-dir", data] + opt
            if opt[0] in ("--frames", "--data-dir"):
                args = ["--headless"] + ([] if opt[0] == "--data-dir" else ["--data-dir", data]) + opt
            kind, name = "option", opt[0]
        else:
            line = SCRIPTS[(i // 2) % len(SCRIPTS)]
            script = os.path.join(work, "s.txt")
            open(script, "w").write("wait 0.1\n" + line + "\n")
            args = ["--headless", "--scene", "3", "--data-dir", data, "--play-script", script]
            kind, name = "play-script", "s.txt"
        code, out = run(args, work)
        names = [name, "line 2"] + ([a for a in args[-1:] if len(a) < 100] if kind == "option" else [])
        if kind == "option":
            names += ["no scene '", "cannot create folder"]
        if code == 0 and kind == "option":
            verdict = "accepted"
        else:
            verdict = classify(code, out, names)
        return (kind, name, " ".join(args[-2:])[:60], verdict, code, out[-300:])
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    cases = [("scene", i) for i in range(CASES)] + [("settings", i) for i in range(max(40, CASES // 20))] + \
        [("option", i) for i in range(2 * max(len(OPTIONS), len(SCRIPTS)))]
    fns = {"scene": scene_case, "settings": settings_case, "option": option_case}
    results = []
    with ThreadPoolExecutor(JOBS) as pool:
        for r in pool.map(lambda c: fns[c[0]](c[1]), cases):
            results.append(r)
    tally = {}
    for r in results:
        tally.setdefault(r[0], {}).setdefault(r[3], 0)
        tally[r[0]][r[3]] += 1
    print(json.dumps(tally, indent=1))
    total = {}
    for t in tally.values():
        for k, v in t.items():
            total[k] = total.get(k, 0) + v
    print("total", len(results), json.dumps(total))
    with open("/tmp/mutate_results.json", "w") as f:
        json.dump(results, f)
    for r in results:
        if r[3] in ("crash", "hang", "vague", "forged-log-line", "log-flood"):
            print("---", r[0], r[1], r[2], r[3], r[4])
            print(r[5])


if __name__ == "__main__":
    main()
