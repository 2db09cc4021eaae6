#!/usr/bin/env python3
"""Checks that every string-table key the code looks up is in the English tables.

A lookup is a call of Bundle::localizedString, of Format::fromTable, or of a file's own
localized(key) helper (Format::localized formats and looks nothing up). Every string literal of the
call's first argument is a key ("a" "b" is one key, cond ? "a" : "b" two); the table is
QVSApplicationSupport when the call, or the file's localized() helper, names kSupportTable, else
Localizable. A first argument that is a field of a loop variable over a table of the same file
(for (const Row &row : kRows) ... localized(QString::fromUtf8(row.text))) names every literal of the
table. The history configuration's window names ("Target"), curve labels and short titles are keys
as well. Other keys computed at run time are not seen.
Prints every missing key as "file:line: key" and exits 1 when there is one.
Usage: scripts/check-strings.py [repository root]
"""
import pathlib
import plistlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
tables = {path.stem: set(plistlib.loads(path.read_bytes()))
          for path in (root / "resources/strings/en").glob("*.plist")}

CALL = re.compile(r"(\w+::)?\b(localizedString|fromTable|localized)\(")
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
ESCAPE = re.compile(r"\\(.)")
ESCAPES = {"n": "\n", "t": "\t"}
LOOP = r"for\s*\(\s*const\s+\w+\s*&\s*{var}\s*:\s*(\w+)\s*\)"
TABLE = r"\b{table}(?:\[\])?\s*=\s*\{{"
FIELD = re.compile(r"^\s*(?:QString::from(?:Utf8|Latin1)\()?\s*(\w+)\.\w+\s*\)?\s*$")
HELPER = re.compile(r"QString localized\(const QString &\w+\)\s*\{([^}]*)\}")


def arguments(text, start):
    """The call's arguments from just after its '(' as (first argument, all of them)."""
    depth, i, first_end = 0, start, None
    while i < len(text):
        c = text[i]
        if c == '"':
            i = LITERAL.match(text, i).end()
            continue
        if c == "'":
            i = text.index("'", i + 2 if text[i + 1] == "\\" else i + 1) + 1
            continue
        if c in "({[":
            depth += 1
        elif c in ")}]":
            if depth == 0:
                return text[start:first_end or i], text[start:i]
            depth -= 1
        elif c == "," and depth == 0 and first_end is None:
            first_end = i
        i += 1
    return text[start:], text[start:]


def table_keys(text, before, argument):
    """The literals of the table a loop variable runs over, when the argument is one of its fields."""
    field = FIELD.match(argument)
    if not field:
        return []
    loops = list(re.finditer(LOOP.format(var=re.escape(field.group(1))), text[:before]))
    if not loops:
        return []
    table = re.search(TABLE.format(table=re.escape(loops[-1].group(1))), text)
    if not table:
        return []
    _, body = arguments(text, table.end())
    return [m.group(1) for m in LITERAL.finditer(body)]


def keys(argument):
    """The keys named in a first argument: runs of adjacent literals."""
    found, current, last_end = [], None, None
    for m in LITERAL.finditer(argument):
        text = ESCAPE.sub(lambda e: ESCAPES.get(e.group(1), e.group(1)), m.group(1))
        if current is not None and argument[last_end:m.start()].strip() == "":
            current += text
        else:
            if current is not None:
                found.append(current)
            current = text
        last_end = m.end()
    if current is not None:
        found.append(current)
    return found


missing = 0
for layer in ("app", "support", "device_data", "platform"):
    for path in sorted((root / layer).rglob("*.cpp")):
        if path.name == "Formatter.cpp":   # the formatter's own localized() formats
            continue
        text = path.read_text(encoding="utf-8")
        helper = HELPER.search(text)
        helper_table = "QVSApplicationSupport" if helper and "kSupportTable" in helper.group(1) else "Localizable"
        for call in CALL.finditer(text):
            qualifier, name = call.group(1) or "", call.group(2)
            if name == "localized" and qualifier == "Format::":
                continue
            first, whole = arguments(text, call.end())
            if "kSupportTable" in whole:
                table = "QVSApplicationSupport"
            else:
                table = helper_table if name == "localized" else "Localizable"
            for key in keys(first) + table_keys(text, call.start(), first):
                if key not in tables.get(table, set()):
                    line = text.count("\n", 0, call.start()) + 1
                    print(f"{path.relative_to(root)}:{line}: {key!r} is not in resources/strings/en/{table}.plist",
                          file=sys.stderr)
                    missing += 1

history = plistlib.loads((root / "resources/data/HistoryConfiguration.plist").read_bytes())
for dataset in history:
    for name in ("Target", "Label", "ShortTitle"):
        key = dataset.get(name)
        if isinstance(key, str) and key not in tables["Localizable"]:
            print(f"resources/data/HistoryConfiguration.plist: {name} {key!r} is not in "
                  "resources/strings/en/Localizable.plist", file=sys.stderr)
            missing += 1

if missing:
    print(f"check-strings: {missing} key(s) the code looks up are missing from the string tables", file=sys.stderr)
    sys.exit(1)
