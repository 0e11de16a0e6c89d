#pragma once
// A sheet picture that is tiny as a file and large once decoded: 1-bit, `side` pixels square,
// with a line of its own per `index`, a few kilobytes as PNG (576 MB at 12 000² as the sheet's
// ARGB picture). For the memory checks of tests and benchmarks.

#include "picture_test_util.h"

#include <QPainter>

inline QByteArray mono_sheet_base64(int side, int index)
{
    QImage img(side, side, QImage::Format_Mono);
    img.fill(1);
    QPainter p(&img);
    p.drawLine(index * 50, 0, side - 1, side - 1 - index * 50);
    p.end();
    return veltrac::test::png_base64(img);
}
