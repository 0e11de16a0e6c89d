#pragma once
// Stand-ins for Poppler's tools in the PDF import tests: shell scripts that behave like a
// tool that works, fails, crashes or hangs, on the systems that run shell scripts.

#include <QFile>
#include <QString>

// An executable shell script `name` in `dir`; its path, or an empty text when it cannot be made.
inline QString write_script(const QString& dir, const QString& name, const QString& body)
{
    const QString path = dir + "/" + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("#!/bin/sh\n" + body.toUtf8());
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// A pdftocairo taking "-f A -l B ... input base": it writes the pages of its range that match
// the shell pattern `quick` at once, named with unpadded numbers (unlike the real tool), as a
// copy of `page_png` or else the text "page N"; on reaching any other page it runs `slow`.
inline QString write_fake_pdftocairo(const QString& dir, const QString& quick, const QString& slow,
                                     const QString& page_png = {})
{
    const QString write = page_png.isEmpty() ? QStringLiteral("printf 'page %s' $p")
                                             : QStringLiteral("cat '%1'").arg(page_png);
    return write_script(
        dir, "pdftocairo",
        QStringLiteral("while [ $# -gt 2 ]; do\n"
                       "  case \"$1\" in -f) first=$2; shift;; -l) last=$2; shift;; -r) shift;; esac\n"
                       "  shift\n"
                       "done\n"
                       "p=$first\n"
                       "while [ $p -le $last ]; do\n"
                       "  case $p in %1) %3 > \"$2-$p.png\";; *) %2;; esac\n"
                       "  p=$((p + 1))\n"
                       "done\n")
            .arg(quick, slow, write));
}
