#pragma once
// Whole-file writes and reads for tests that plant or inspect files on disk.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtTest>

namespace veltrac::test {

// Fails the calling test when the file cannot be written whole.
inline void write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Empty when the file cannot be read.
inline QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace veltrac::test
