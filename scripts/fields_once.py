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
    for m in re.finditer(r'^([ \t]*)(class|struct)\s+(\w+)(\s+final)?\s*(:[^{;]*)?\{', src, re.M):
        depth, j = 1, m.end()
        while j < len(src) and depth:
            if src[j] == '{':
                depth += 1
            elif src[j] == '}':
                depth -= 1
            j += 1
        yield m.group(3), m.end(), j - 1, m.group(1)


def split_statements(body):
    """The calls of a describe() body made of one or more `d.a(...).b(...);` statements, or None."""
    calls = []
    for statement in re.split(r';\n\s*(?=d\s*\.)', body.strip()):
        statement = statement.strip()
        more = split_chain(statement if statement.endswith(';') else statement + ';')
        if more is None:
            return None
        calls += more
    return calls


def find_describe(src, name, start, end, indent):
    """(match, inline) of the class's own describe(): in its body, or defined after it in the header."""
    member = re.escape(indent + '    ')
    dm = re.search(r'\n(' + member + r')template <class D>\n' + member + r'static void describe\(D& d\) \{\n(.*?)\n' +
                   member + r'\}\n', src[start:end], re.S)
    if dm:
        return dm, True
    if not re.search(r'\n' + member + r'static void describe\(D& d\);', src[start:end]):
        return None, False
    dm = re.compile(r'\n()template <class D>\nvoid ' + name + r'::describe\(D& d\) \{\n(.*?)\n\}\n', re.S).search(src, end)
    return dm, False


def convert_class(src, name, start, end, indent):
    body = src[start:end]
    if 'NN_FIELDS(%s)' % name in body:
        return None
    dm, inline = find_describe(src, name, start, end, indent)
    if not dm:
        return None
    chain = dm.group(2)
    alias = None
    am = re.match(r'\s*using (\w+) = ' + name + r';\n', chain)
    if am:
        alias = am.group(1)
        chain = chain[am.end():]
    calls = split_statements(chain)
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
    done, unmoved = [], []
    for member in moved:
        decl = re.compile(r'^([ \t]*)([^;=(){}\n]+?)[ \t]+' + member + r'([ \t]*(?:=[^;\n]*|\{[^;\n]*\})?;)', re.M)
        hits = [m for m in decl.finditer(new_body)
                if not m.group(2).strip().startswith(('return', 'using', '//', 'public', 'private', 'protected'))
                and not m.group(2).strip().endswith((',', ':'))]
        if len(hits) != 1:
            unmoved.append('.field("%s", &%s::%s)' % (member, alias or name, member))
            continue
        h = hits[0]
        new_body = new_body[:h.start()] + '%sNN_FIELD(%s, %s)%s' % (h.group(1), member, h.group(2).strip(),
                                                                   h.group(3)) + new_body[h.end():]
        done.append(member)
    if not done:
        return None
    kept = unmoved + kept
    src = src[:start] + new_body + src[end:]
    end = start + len(new_body)
    dm, inline = find_describe(src, name, start, end, indent)
    inner = dm.group(1) + '    '
    inherit = [c for c in kept if c.startswith('.template inherit<')]
    rest = [c for c in kept if c not in inherit]
    lines = ['%susing %s = %s;' % (inner, alias, name)] if alias and any(alias + '::' in c for c in kept) else []
    lines += ['%sd%s;' % (inner, c) for c in inherit]
    lines.append('%sdescribeFields<NnSelf>(d);' % inner)
    if rest:
        lines.append('%sd%s;' % (inner, ''.join(rest)))
    at = dm.group(1)
    head = '%sstatic void describe(D& d) {' % at if inline else 'void %s::describe(D& d) {' % name
    describe = '\n%stemplate <class D>\n%s\n%s\n%s}\n' % (at, head, '\n'.join(lines), at)
    base = start if inline else 0
    src = src[:base + dm.start()] + describe + src[base + dm.end():]
    new_body = src[start:]
    pm = re.match(r'\npublic:\n', new_body)
    opener = '%s    NN_FIELDS(%s);\n' % (indent, name)
    if pm:
        new_body = new_body[:pm.end()] + opener + new_body[pm.end():]
    else:
        new_body = '\n' + opener + new_body.lstrip('\n') if new_body.startswith('\n') else opener + new_body
    return src[:start] + new_body


def convert(path):
    src = open(path).read()
    changed = True
    total = 0
    while changed:
        changed = False
        for name, start, end, indent in class_bodies(src):
            new_src = convert_class(src, name, start, end, indent)
            if new_src is not None:
                src = new_src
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
