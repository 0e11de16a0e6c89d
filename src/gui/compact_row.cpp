#include "compact_row.h"

#include <QEvent>
#include <QLayout>

namespace veltrac {

CompactRow::CompactRow(QWidget* parent) : QWidget(parent) {}

void CompactRow::add_optional(QWidget* w)
{
    optional_.push_back(w);
}

int CompactRow::full_width() const
{
    if (!layout())
        return 0;
    // A hidden widget is not in the layout's hint; its spacing is.
    int width = layout()->sizeHint().width();
    for (const QWidget* w : optional_)
        if (w->isHidden())
            width += w->sizeHint().width();
    return width;
}

QSize CompactRow::minimumSizeHint() const
{
    QSize hint = QWidget::minimumSizeHint();
    int saved = 0;
    for (const QWidget* w : optional_)
        if (!w->isHidden())
            saved += w->sizeHint().width();
    hint.setWidth(std::max(0, hint.width() - saved));
    return hint;
}

void CompactRow::refit()
{
    if (fitting_ || !layout())
        return;
    fitting_ = true;
    // Decided from the width with everything shown, so that the outcome does not depend on
    // what the last fit left out.
    int need = full_width();
    for (QWidget* w : optional_) {
        const bool drop = need > width();
        if (drop)
            need -= w->sizeHint().width();
        if (w->isHidden() != drop)
            w->setVisible(!drop);
    }
    fitting_ = false;
}

bool CompactRow::event(QEvent* e)
{
    const bool handled = QWidget::event(e);
    // A text changed (another language, another theme): the row may fit differently.
    if (e->type() == QEvent::LayoutRequest)
        refit();
    return handled;
}

void CompactRow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    refit();
}

} // namespace veltrac
