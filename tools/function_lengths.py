#!/usr/bin/env python3
"""Lists C++ function definitions longer than a limit.

    tools/function_lengths.py [--max N] [--exclude GLOB ...] PATH...

A function is a brace block opened at namespace or class scope after a parameter list; its
length counts the lines from the signature's last line to the closing brace. Lambdas and local
classes count towards the function holding them. Strings, characters and comments are skipped,
so braces inside them do not count. Exit status 1 when a function exceeds the limit.
"""
import argparse
import fnmatch
import os
import re
import sys

CONTROL = re.compile(r"\b(if|for|while|switch|catch|do|else|try)\s*(\(|$)")
SCOPE = re.compile(r"\b(namespace|class|struct|union|enum)\b[^()]*$")
NAME = re.compile(r"([~\w:]+(?:operator\s*[^\s(]+)?)\s*\(")


def strip(text):
    """The text with comments, strings and character literals blanked, newlines kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            if c == "'" and i > 0 and (text[i - 1].isalnum()):  # digit separator 1'000
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + c if j - i >= 2 else c)
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def functions(path):
    text = strip(open(path, encoding="utf-8", errors="replace").read())
    stack = []  # per open brace: (kind, name, line)
    header_start = 0
    line = 1
    for i, c in enumerate(text):
        if c == "\n":
            line += 1
        elif c in ";{}":
            if c == "{":
                header = " ".join(text[header_start:i].split())
                outer_is_scope = all(kind == "scope" for kind, _, _ in stack)
                if not outer_is_scope:
                    kind = "inner"
                elif SCOPE.search(header) or header.startswith("extern"):
                    kind = "scope"
                elif ("(" in header and not CONTROL.search(header)
                      and not header.rstrip().endswith("=") and "=" not in header.split("(")[0]):
                    kind = "function"
                else:
                    kind = "inner"
                m = NAME.search(header) if kind == "function" else None
                stack.append((kind, m.group(1) if m else header[:40], line))
            elif c == "}" and stack:
                kind, name, start = stack.pop()
                if kind == "function":
                    yield name, start, line - start + 1
            header_start = i + 1


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--max", type=int, default=80)
    ap.add_argument("--exclude", action="append", default=[])
    ap.add_argument("paths", nargs="+")
    args = ap.parse_args()
    files = []
    for p in args.paths:
        if os.path.isdir(p):
            for root, _, names in os.walk(p):
                files += [os.path.join(root, f) for f in names if f.endswith((".cpp", ".h"))]
        else:
            files.append(p)
    long_ones = []
    for f in sorted(files):
        if any(fnmatch.fnmatch(f, g) for g in args.exclude):
            continue
        for name, start, length in functions(f):
            if length > args.max:
                long_ones.append((length, f, start, name))
    for length, f, start, name in sorted(long_ones, reverse=True):
        print(f"{length:5d}  {f}:{start}  {name}")
    print(f"{len(long_ones)} function(s) over {args.max} lines", file=sys.stderr)
    return 1 if long_ones else 0


if __name__ == "__main__":
    sys.exit(main())
