#!/usr/bin/env python3
"""Sizes of the GUI classes and functions: lines per class (over all its .cpp files), methods
declared per class, and every function body longer than a limit.

    tools/code_sizes.py [--limit 80] [files...]   (default: src/gui/**/*.cpp)
"""
import argparse
import collections
import glob
import re
import sys

DEF = re.compile(r'^(?:[\w:<>,*&\s~]+?\s)?[*&]?(\w+)::(~?\w+)\s*\(')


def functions(path):
    """(class, name, first line, line count) of each out-of-class definition at column 0."""
    lines = open(path, encoding='utf-8').read().split('\n')
    out = []
    i = 0
    while i < len(lines):
        m = DEF.match(lines[i])
        if m and not lines[i].rstrip().endswith(';'):
            start = i
            # find the opening brace of the body
            j = i
            while j < len(lines) and '{' not in lines[j] and not lines[j].rstrip().endswith(';'):
                j += 1
            if j < len(lines) and '{' in lines[j]:
                depth = 0
                k = j
                while k < len(lines):
                    depth += lines[k].count('{') - lines[k].count('}')
                    if depth <= 0 and k >= j:
                        break
                    k += 1
                out.append((m.group(1), m.group(2), start + 1, k - start + 1))
                i = k + 1
                continue
        i += 1
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--limit', type=int, default=80)
    ap.add_argument('files', nargs='*')
    a = ap.parse_args()
    files = a.files or sorted(glob.glob('src/gui/**/*.cpp', recursive=True))
    class_lines = collections.Counter()
    class_methods = collections.defaultdict(set)
    long_ones = []
    for f in files:
        for cls, name, line, n in functions(f):
            class_lines[cls] += n
            class_methods[cls].add(name)
            if n > a.limit:
                long_ones.append((n, f, line, cls + '::' + name))
    print('%-28s %7s %8s' % ('class', 'lines', 'methods'))
    for cls, n in class_lines.most_common(15):
        print('%-28s %7d %8d' % (cls, n, len(class_methods[cls])))
    print('\nfunctions over %d lines:' % a.limit)
    for n, f, line, name in sorted(long_ones, reverse=True):
        print('%5d  %s:%d  %s' % (n, f, line, name))
    return 0


if __name__ == '__main__':
    sys.exit(main())
