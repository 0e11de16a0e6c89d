#!/usr/bin/env python3
"""Sizes of the C++ code: lines and methods per class, and functions longer than a limit.

    tools/code_sizes.py [--max N] [--class-lines N] [--class-methods N] [--top N]
                        [--exclude GLOB ...] [PATH ...]          (default PATH: src)

Functions: a function is a brace block opened at namespace or class scope after a parameter
list; its length counts the lines from the signature's last line to the closing brace.
Lambdas and local classes count towards the function holding them.

Classes: a class's lines are those of its body in the header plus those of its member
functions defined outside it (in any file); its methods are the member functions its body
declares (constructors, overloads and signals included, deleted ones left out).

Strings, characters and comments are skipped, so braces inside them do not count.

Tables and layouts may be long: a function whose signature is preceded, on the line just
above, by a comment holding "long: <reason>" (for instance `// long: table of the rows`) is
listed apart and does not fail.

Exit status 1 when a function exceeds --max without that mark, or a class exceeds the
--class-lines or --class-methods limit given.
"""
import argparse
import collections
import fnmatch
import os
import re
import sys

CONTROL = re.compile(r"\b(if|for|while|switch|catch|do|else|try)\s*(\(|$)")
SCOPE = re.compile(r"\b(namespace|class|struct|union|enum)\b[^()]*$")
CLASS = re.compile(r"\b(?:class|struct)\s+(?:\w+\s+)*?(\w+)\s*(?:final\s*)?(?::[^{]*)?$")
NAME = re.compile(r"([~\w:]+(?:operator\s*[^\s(]+)?)\s*\(")
LONG_MARK = re.compile(r"//.*\blong:\s*\S")
# What a class body holds besides declarations: access labels and Qt's macros.
NOT_DECLARATION = re.compile(
    r"\b(?:public|protected|private)(?:\s+(?:slots|Q_SLOTS))?\s*:(?!:)"
    r"|\b(?:signals|Q_SIGNALS)\s*:"
    r"|\bQ_[A-Z_]+\b(?:\s*\([^()]*\))?")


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


def without_template_arguments(text):
    """`std::function<void(int)> f` as `std::function f`: parentheses inside <> are no call."""
    out, depth = [], 0
    for c in re.sub(r"\boperator\s*(<<|>>|<=|>=|<|>)", "operator", text):
        if c == "<":
            depth += 1
        elif c == ">" and depth:
            depth -= 1
        elif not depth:
            out.append(c)
    return "".join(out)


def declared_method(statement):
    """The name of the member function a class-body statement declares, or None."""
    s = " ".join(NOT_DECLARATION.sub(" ", statement).split())
    if not s or re.match(r"(using|typedef|friend|static_assert|enum|class|struct)\b", s):
        return None
    s = without_template_arguments(s)
    paren = s.find("(")
    if paren < 0 or "=" in s[:paren]:
        return None  # a data member, perhaps with an initializer
    if re.search(r"\)\s*(?:const\s*)?(?:&\s*)?=\s*delete\b", s):
        return None
    m = re.search(r"(~?\w+|operator\s*\S+)\s*$", s[:paren])
    return m.group(1) if m else None


class Scanner:
    """One pass over a file: its functions, its class bodies and their declarations."""

    def __init__(self, path):
        raw = open(path, encoding="utf-8", errors="replace").read()
        self.raw_lines = raw.split("\n")
        self.text = strip(raw)
        self.functions = []  # (name, first line, length, marked long)
        self.classes = []  # (name, body lines, declared methods)
        self._scan()

    def _marked(self, brace_line):
        """Whether the comment just above the signature whose body opens on `brace_line`
        carries the long mark."""
        i = brace_line - 1  # 0-based
        while i > 0:  # up to the signature's first line
            prev = self.raw_lines[i - 1].strip()
            if not prev or prev.startswith(("//", "#")) or prev.endswith((";", "}", "{")) \
                    or (prev.endswith(":") and not prev.endswith("::")):
                break
            i -= 1
        j = i - 1
        while j >= 0 and self.raw_lines[j].strip().startswith("//"):
            if LONG_MARK.search(self.raw_lines[j]):
                return True
            j -= 1
        return False

    def _scan(self):
        text = self.text
        stack = []  # per open brace: [kind, name, line, declarations]
        header_start = 0
        line = 1
        for i, c in enumerate(text):
            if c == "\n":
                line += 1
            elif c in ";{}":
                header = " ".join(text[header_start:i].split())
                in_class = stack and stack[-1][0] == "class"
                if c == "{":
                    outer_is_scope = all(k in ("scope", "class") for k, *_ in stack)
                    if not outer_is_scope:
                        kind = "inner"
                    elif SCOPE.search(header) or header.startswith("extern"):
                        m = CLASS.search(header)
                        kind = "class" if m and not re.search(r"\benum\b", header) else "scope"
                    elif ("(" in header and not CONTROL.search(header)
                          and not header.rstrip().endswith("=")
                          and "=" not in header.split("(")[0]):
                        kind = "function"
                    else:
                        kind = "inner"
                    if kind == "class":
                        name = CLASS.search(header).group(1)
                    elif kind == "function":
                        m = NAME.search(header)
                        name = m.group(1) if m else header[:40]
                    else:
                        name = header[:40]
                    if in_class and kind == "function":
                        method = declared_method(header)
                        if method:
                            stack[-1][3].append(method)
                    stack.append([kind, name, line, []])
                elif c == "}" and stack:
                    kind, name, start, declarations = stack.pop()
                    if kind == "function":
                        self.functions.append(
                            (name, start, line - start + 1, self._marked(start)))
                    elif kind == "class":
                        self.classes.append((name, line - start + 1, declarations))
                elif c == ";" and in_class:
                    method = declared_method(header)
                    if method:
                        stack[-1][3].append(method)
                header_start = i + 1


def source_files(paths, excludes):
    files = []
    for p in paths:
        if os.path.isdir(p):
            for root, _, names in os.walk(p):
                files += [os.path.join(root, f) for f in names if f.endswith((".cpp", ".h"))]
        else:
            files.append(p)
    return [f for f in sorted(files) if not any(fnmatch.fnmatch(f, g) for g in excludes)]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--max", type=int, default=80, help="longest function, in lines")
    ap.add_argument("--class-lines", type=int, help="largest class, in lines")
    ap.add_argument("--class-methods", type=int, help="most methods a class declares")
    ap.add_argument("--top", type=int, default=15, help="classes listed, largest first")
    ap.add_argument("--exclude", action="append", default=[])
    ap.add_argument("paths", nargs="*", default=["src"])
    args = ap.parse_args()

    scans = [(f, Scanner(f)) for f in source_files(args.paths, args.exclude)]
    body_lines = collections.Counter()
    methods = collections.defaultdict(list)
    for _, s in scans:
        for name, lines, declared in s.classes:
            body_lines[name] += lines
            methods[name] += declared
    class_lines = collections.Counter(body_lines)
    long_ones, allowed = [], []
    for f, s in scans:
        for name, start, length, marked in s.functions:
            owner = name.rsplit("::", 2)[-2] if "::" in name else None
            if owner in body_lines:
                class_lines[owner] += length
            if length > args.max:
                (allowed if marked else long_ones).append((length, f, start, name))

    failed = bool(long_ones)
    print(f"{'class':<28} {'lines':>7} {'methods':>8}")
    shown = class_lines.most_common(args.top if args.top > 0 else None)
    over = [(c, n) for c, n in class_lines.items()
            if (args.class_lines and n > args.class_lines)
            or (args.class_methods and len(methods[c]) > args.class_methods)]
    for cls, n in shown + [o for o in over if o not in shown]:
        too_big = (args.class_lines and n > args.class_lines) or \
            (args.class_methods and len(methods[cls]) > args.class_methods)
        failed = failed or bool(too_big)
        print(f"{cls:<28} {n:>7} {len(methods[cls]):>8}{'  over the limit' if too_big else ''}")
    print(f"\nfunctions over {args.max} lines:")
    for length, f, start, name in sorted(long_ones, reverse=True):
        print(f"{length:5d}  {f}:{start}  {name}")
    if allowed:
        print(f"\nmarked long (tables and layouts):")
        for length, f, start, name in sorted(allowed, reverse=True):
            print(f"{length:5d}  {f}:{start}  {name}")
    print(f"{len(long_ones)} function(s) over {args.max} lines", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
