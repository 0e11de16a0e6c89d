#pragma once
// Helpers for the tests of drawings read on a worker: a large generated drawing, the busy box,
// and a count of the drawings a canvas installs.

#include "canvas/sheet_background.h"

#include <QApplication>
#include <QByteArray>
#include <QWidget>

#include <memory>

namespace veltrac::test {

// A grid of short lines on layer 0: 300000 of them make more than 8 MB.
inline QByteArray grid_dxf(int lines)
{
    QByteArray dxf("0\nSECTION\n2\nENTITIES\n");
    for (int i = 0; i < lines; ++i)
        dxf += "0\nLINE\n8\n0\n10\n" + QByteArray::number(i % 500) + "\n20\n"
            + QByteArray::number(i / 500) + "\n11\n" + QByteArray::number(i % 500 + 1) + "\n21\n"
            + QByteArray::number(i / 500) + "\n";
    return dxf + "0\nENDSEC\n0\nEOF\n";
}

inline bool dxf_busy_box_shown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("dxf_progress") && w->isVisible())
            return true;
    return false;
}

// Counts the drawings a canvas installs, keeping the canvas's own listener; the count outlives
// the canvas.
inline std::shared_ptr<int> count_dxf_installs(SheetBackground& background)
{
    auto count = std::make_shared<int>(0);
    auto previous = background.line_work_changed;
    background.line_work_changed = [count, previous](const DxfRecords& r, const LineSegments& l) {
        ++*count;
        if (previous)
            previous(r, l);
    };
    return count;
}

} // namespace veltrac::test
