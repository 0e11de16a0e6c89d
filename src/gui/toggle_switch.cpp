/*
 * Paints an on/off switch over QAbstractButton, which holds the checked state and handles clicks
 * and keys; each repaint reads that state afresh, so the knob jumps between the ends without
 * animation.
 */
#include "toggle_switch.h"

#include <QPainter>

namespace veltrac {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the switch but a click does not give it focus.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToggleSwitch::set_accent(const QColor& accent)
{
    accent_ = accent;
    update();
}

QSize ToggleSwitch::sizeHint() const
{
    return {34, 18};
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The one-pixel inset keeps the outline and the focus ring, half a pixel further out, from
    // being clipped.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double r = track.height() / 2.0;
    const QPalette& pal = palette();
    const QColor off_line = pal.color(QPalette::Mid);
    if (isChecked()) {
        p.setPen(QPen(accent_, 1));
        p.setBrush(accent_);
    } else {
        p.setPen(QPen(off_line, 1.5));
        p.setBrush(Qt::NoBrush);
    }
    p.drawRoundedRect(track, r, r);
    // At the hinted 34 by 18 the track is 32 by 16: the knob is 10 wide, its left edge at 4 when
    // off and 20 when on.
    const double d = track.height() - 6;
    const double x = isChecked() ? track.right() - 3 - d : track.left() + 3;
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? QColor(Qt::white) : off_line);
    p.drawEllipse(QRectF(x, track.top() + 3, d, d));
    if (hasFocus()) {
        p.setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-0.5, -0.5, 0.5, 0.5), r, r);
    }
}

} // namespace veltrac
