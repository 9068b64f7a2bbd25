#!/usr/bin/env python3
"""Cuts the furniture archives down to the models the scenes name, for the browser build's data file.

Each archive keeps its catalog and licence and the folders of the models named by any string of any
scene file (ids such as "Blend Swap CC-0#caballito"); an archive none of whose models is named is left
out. Writes TO/archives/*.sh3f and prints what it kept.
"""
import argparse
import json
import os
import pathlib
import posixpath
import sys
import zipfile

CATALOG = "PluginFurnitureCatalog.properties"


def strings(value):
    if isinstance(value, str):
        yield value
    elif isinstance(value, dict):
        for v in value.values():
            yield from strings(v)
    elif isinstance(value, list):
        for v in value:
            yield from strings(v)


def properties(text):
    """key=value lines as the game reads them, enough for id#N and model#N (continuations joined)."""
    result, pending = {}, ""
    for raw in text.splitlines():
        line = pending + raw.strip()
        pending = ""
        if line.endswith("\\") and not line.endswith("\\\\"):
            pending = line[:-1]
            continue
        if not line or line[0] in "#!":
            continue
        for i, c in enumerate(line):
            if c in "=:":
                result[line[:i].strip()] = line[i + 1:].strip()
                break
    return result


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--scenes", required=True)
    ap.add_argument("--from", dest="source", required=True)
    ap.add_argument("--to", required=True)
    a = ap.parse_args()

    named = set()
    for path in sorted(pathlib.Path(a.scenes).rglob("*.json")):
        with open(path, encoding="utf-8") as f:
            named.update(s for s in strings(json.load(f)) if "#" in s)

    out = pathlib.Path(a.to) / "archives"
    out.mkdir(parents=True, exist_ok=True)
    for old in out.glob("*.sh3f"):
        old.unlink()
    found = set()
    total = 0
    for archive in sorted(pathlib.Path(a.source).glob("*.sh3f")):
        with zipfile.ZipFile(archive) as z:
            catalog = properties(z.read(CATALOG).decode("latin-1"))
            folders = set()
            for key, value in catalog.items():
                if key.startswith("id#") and value in named:
                    model = catalog.get("model#" + key[3:], "").lstrip("/")
                    if model:
                        folders.add(posixpath.dirname(model) + "/")
                        found.add(value)
            if not folders:
                continue
            kept = [n for n in z.namelist()
                    if n in (CATALOG, "LICENSE.TXT") or any(n.startswith(f) for f in folders)]
            target = out / archive.name
            with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as w:
                for n in kept:
                    info = z.getinfo(n)
                    w.writestr(info, z.read(n), compress_type=zipfile.ZIP_DEFLATED)
            total += target.stat().st_size
            print(f"{archive.name}: {len(folders)} models, {target.stat().st_size // 1024} KiB")
    missing = sorted(s for s in named if s not in found and not s.startswith("#"))
    catalogs = {s.split("#", 1)[0] for s in found}
    for s in missing:
        if s.split("#", 1)[0] in catalogs:
            print(f"pack_models: no archive lists {s}", file=sys.stderr)
    print(f"{len(found)} models in {total // 1024} KiB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
