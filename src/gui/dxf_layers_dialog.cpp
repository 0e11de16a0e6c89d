/*
 * Fills a list with one checkable line per layer and turns the check marks back into hidden flags.
 * Line i stands for layers[i] throughout, so the flags passed in, the lines and the result of
 * hidden() share one index. A toggled line reports the flags of all layers through changed_, not
 * just its own.
 */
#include "dxf_layers_dialog.h"

#include "dxf_reader.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltrac {

namespace {

// The outline of drawRect adds one pixel each way, so a 13 by 13 rectangle covers the whole 14 by
// 14 pixmap.
QIcon swatch(const QString& color)
{
    QPixmap pix(14, 14);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setPen(QColor(0x60, 0x60, 0x60));
    p.setBrush(QColor(color));
    p.drawRect(0, 0, 13, 13);
    return QIcon(pix);
}

} // namespace

DxfLayersDialog::DxfLayersDialog(const QString& title, const QString& hint,
                                 const QStringList& rows, const QString& close,
                                 const std::vector<DxfLayer>& layers,
                                 const std::vector<char>& hidden, Changed changed,
                                 QWidget* parent)
    : QDialog(parent), changed_(std::move(changed))
{
    setObjectName(QStringLiteral("dxf_layers_dialog"));
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(hint, this);
    label->setWordWrap(true);
    layout->addWidget(label);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("dxf_layers"));
    list_->setAccessibleName(title);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        auto* item = new QListWidgetItem(swatch(layers[i].color), rows.value(int(i)), list_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // Layers past the end of hidden count as shown: with three layers and hidden {1}, the
        // first line is cleared and the other two are checked.
        item->setCheckState(i < hidden.size() && hidden[i] ? Qt::Unchecked : Qt::Checked);
    }
    layout->addWidget(list_, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* done = buttons->addButton(close, QDialogButtonBox::AcceptRole);
    done->setObjectName(QStringLiteral("close"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    // Connected only after the lines are filled, as setting a check state emits itemChanged too
    // and would call changed_ while the list is being built.
    connect(list_, &QListWidget::itemChanged, this, [this] {
        if (changed_)
            changed_(this->hidden());
    });
    resize(380, 420);
}

std::vector<char> DxfLayersDialog::hidden() const
{
    std::vector<char> out(std::size_t(list_->count()), 0);
    for (int i = 0; i < list_->count(); ++i)
        out[std::size_t(i)] = list_->item(i)->checkState() != Qt::Checked;
    return out;
}

} // namespace veltrac
