#pragma once
// A round on/off switch: a checkable button drawn as a track with a sliding knob, filled with
// an accent colour while on.

#include <QAbstractButton>
#include <QColor>

namespace veltrac {

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    void set_accent(const QColor& accent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor accent_ = QColor("#18bc9c");
};

} // namespace veltrac
