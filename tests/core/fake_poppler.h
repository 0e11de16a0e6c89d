#pragma once
// Stand-ins for Poppler's tools in the PDF import tests: shell scripts that behave like a
// tool that works, fails, crashes or hangs, on the systems that run shell scripts.

#include "pdf_test_file.h"

#include <QByteArray>
#include <QFile>
#include <QList>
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

// A PDF written by hand: pages of 200 x 100 pt, the `huge` ones of 19,000 x 19,000 pt with
// nothing on them, so the file stays below a kilobyte. False when it cannot be written.
inline bool write_declared_pdf(const QString& path, int pages, const QList<int>& huge)
{
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(3 + i) + " 0 R ";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    for (int i = 1; i <= pages; ++i)
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 "
                       + QByteArray(huge.contains(i) ? "19000 19000" : "200 100") + "] >>";
    const QByteArray out = veltrac::test::assemble_pdf(objects);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
}
