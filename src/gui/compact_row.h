#pragma once
// A row of tools that leaves out its optional widgets, the least needed first, when it is too
// narrow for all of them, so that the tools at its end stay on a small screen (1366 px). The
// widgets left out come back as soon as there is room again.

#include <QWidget>

#include <vector>

namespace veltrac {

class CompactRow : public QWidget {
public:
    explicit CompactRow(QWidget* parent = nullptr);

    // Widgets of the row's layout that may be left out, in the order they give way.
    void add_optional(QWidget* w);
    // Shows as many optional widgets as the current width holds.
    void refit();
    // Width of the row with every optional widget shown.
    int full_width() const;

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    std::vector<QWidget*> optional_;
    bool fitting_ = false;
};

} // namespace veltrac
