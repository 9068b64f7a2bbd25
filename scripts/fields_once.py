#!/usr/bin/env python3
"""Declares each field of a described class once: rewrites a header's

    float volume = 1;
    ...
    d.field("volume", &SoundSource::volume)

into NN_FIELD(volume, float) = 1; with describeFields<NnSelf>(d) in describe(). Only fields named in the
scene files as the member is, declared on one line of the class itself, are moved; the rest of describe()
(inherit, enumField, fields named otherwise, operations) stays as it was. Re-runnable: a class already
converted is left alone.

    scripts/fields_once.py FILE.h...
"""
import re
import sys

CALL = re.compile(r'\.\s*(template\s+)?(\w+)\s*(<[^>]*>)?\s*\(', re.S)


def split_chain(body):
    """The calls of `d.a(...).b(...);` as source strings, or None when the body is not one chain."""
    text = body.strip()
    if not text.startswith('d') or not text.endswith(';'):
        return None
    text = text[1:-1]
    calls, i = [], 0
    while i < len(text):
        m = CALL.match(text, i)
        if not m:
            if text[i:].strip() == '':
                break
            return None
        depth, j = 1, m.end()
        in_str = False
        while j < len(text) and depth:
            c = text[j]
            if in_str:
                if c == '\\':
                    j += 1
                elif c == '"':
                    in_str = False
            elif c == '"':
                in_str = True
            elif c == '(':
                depth += 1
            elif c == ')':
                depth -= 1
            j += 1
        if depth:
            return None
        calls.append(text[i:j].strip())
        i = j
        while i < len(text) and text[i] in ' \n\t':
            i += 1
    return calls


def class_bodies(src):
    """(name, start, end) of each class or struct body, end at its closing brace."""
    for m in re.finditer(r'^(\s*)(class|struct)\s+(\w+)(\s+final)?\s*(:[^{;]*)?\{', src, re.M):
        depth, j = 1, m.end()
        while j < len(src) and depth:
            if src[j] == '{':
                depth += 1
            elif src[j] == '}':
                depth -= 1
            j += 1
        yield m.group(3), m.end(), j - 1


def convert_class(src, name, start, end):
    body = src[start:end]
    if 'NN_FIELDS(' in body:
        return None
    dm = re.search(r'\n([ \t]*)template <class D>\n[ \t]*static void describe\(D& d\) \{\n(.*?)\n[ \t]*\}\n', body, re.S)
    if not dm:
        return None
    chain = dm.group(2)
    alias = None
    am = re.match(r'\s*using (\w+) = ' + name + r';\n', chain)
    if am:
        alias = am.group(1)
        chain = chain[am.end():]
    calls = split_chain(chain)
    if calls is None:
        return None
    moved, kept = [], []
    for call in calls:
        fm = re.fullmatch(r'\.field\("(\w+)",\s*&(\w+)::(\w+)\)', call, re.S)
        if fm and fm.group(2) in (name, alias) and fm.group(1) == fm.group(3):
            moved.append(fm.group(1))
        else:
            kept.append(call)
    new_body = body
    done = []
    for member in moved:
        decl = re.compile(r'^([ \t]*)([^;=(){}\n]+?)[ \t]+' + member + r'([ \t]*(?:=[^;\n]*|\{[^;\n]*\})?;)', re.M)
        hits = [m for m in decl.finditer(new_body)
                if not m.group(2).strip().startswith(('return', 'using', '//', 'public', 'private', 'protected'))
                and not m.group(2).strip().endswith((',', ':'))]
        if len(hits) != 1:
            kept.insert(0, '.field("%s", &%s::%s)' % (member, name, member))
            continue
        h = hits[0]
        new_body = new_body[:h.start()] + '%sNN_FIELD(%s, %s)%s' % (h.group(1), member, h.group(2).strip(),
                                                                   h.group(3)) + new_body[h.end():]
        done.append(member)
    if not done:
        return None
    dm = re.search(r'\n([ \t]*)template <class D>\n[ \t]*static void describe\(D& d\) \{\n(.*?)\n[ \t]*\}\n',
                   new_body, re.S)
    indent = dm.group(1)
    inner = indent + '    '
    inherit = [c for c in kept if c.startswith('.template inherit<')]
    rest = [c for c in kept if c not in inherit]
    lines = ['%susing %s = %s;' % (inner, alias, name)] if alias and any(alias + '::' in c for c in kept) else []
    lines += ['%sd%s;' % (inner, c) for c in inherit]
    lines.append('%sdescribeFields<NnSelf>(d);' % inner)
    if rest:
        lines.append('%sd%s;' % (inner, ''.join(rest)))
    describe = '\n%stemplate <class D>\n%sstatic void describe(D& d) {\n%s\n%s}\n' % (indent, indent, '\n'.join(lines),
                                                                                   indent)
    new_body = new_body[:dm.start()] + describe + new_body[dm.end():]
    pm = re.match(r'\npublic:\n', new_body)
    opener = '%sNN_FIELDS(%s);\n' % (indent, name)
    if pm:
        new_body = new_body[:pm.end()] + opener + new_body[pm.end():]
    else:
        new_body = '\n' + opener + new_body.lstrip('\n') if new_body.startswith('\n') else opener + new_body
    return new_body


def convert(path):
    src = open(path).read()
    changed = True
    total = 0
    while changed:
        changed = False
        for name, start, end in class_bodies(src):
            new_body = convert_class(src, name, start, end)
            if new_body is not None:
                src = src[:start] + new_body + src[end:]
                total += 1
                changed = True
                break
    if total:
        open(path, 'w').write(src)
    return total


if __name__ == '__main__':
    for f in sys.argv[1:]:
        n = convert(f)
        print('%s: %d classes' % (f, n))
