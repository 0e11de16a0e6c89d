/*
 * Builds a form of two counts and two spacings, filled with the defaults of MultiplyParams, and
 * shows it straight from the constructor. The OK button and the Return and Enter keys all lead to
 * accept_values, which parses the four texts together, hands the numbers to the callback and
 * closes the window. Cancel closes it without a call.
 */
#include "multiply_dialog.h"

#include "i18n.h"
#include "multiply_params.h"
#include "number_format.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltrac {

MultiplyDialog::MultiplyDialog(QWidget* parent, const QString& language, Callback callback)
    : QWidget(parent, Qt::Window), callback_(std::move(callback))
{
    // Closing destroys the object, so it has to be created with new, and a plain pointer to it
    // dangles after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("multiply_dialog"));
    setWindowTitle(veltrac::tr(language, QStringLiteral("multiply_title")));
    setMinimumSize(300, 150);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(10, 5, 10, 5);
    grid->setColumnStretch(1, 1);
    int row = 0;
    // Adds a label and its field in one grid row and then advances the counter: the column fields
    // take rows 0 and 1, the line row 2, the row fields 3 and 4.
    auto add_row = [&](const QString& key, const QString& name, const QString& value) {
        auto* label = new QLabel(veltrac::tr(language, key), this);
        auto* e = new QLineEdit(value, this);
        e->setObjectName(name);
        // Room for about ten characters plus 12 pixels: at an average width of 7 pixels that is
        // 82.
        e->setMaximumWidth(e->fontMetrics().averageCharWidth() * 10 + 12);
        // Screen readers get the label without its colon.
        e->setAccessibleName(label->text().remove(QLatin1Char(':')).trimmed());
        label->setBuddy(e);
        grid->addWidget(label, row, 0);
        grid->addWidget(e, row++, 1, Qt::AlignRight);
        return e;
    };
    MultiplyParams defaults;
    x_count_ = add_row(QStringLiteral("columns_count"), QStringLiteral("x_count"),
                       QString::number(defaults.x_count));
    x_spacing_ = add_row(QStringLiteral("spacing"), QStringLiteral("x_spacing"),
                         veltrac::format_compact(defaults.x_spacing));
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line, row++, 0, 1, 2);
    y_count_ = add_row(QStringLiteral("rows_count"), QStringLiteral("y_count"),
                       QString::number(defaults.y_count));
    y_spacing_ = add_row(QStringLiteral("spacing"), QStringLiteral("y_spacing"),
                         veltrac::format_compact(defaults.y_spacing));

    auto* ok = new QPushButton(veltrac::tr(language, QStringLiteral("ok")), this);
    ok->setObjectName(QStringLiteral("ok_button"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(veltrac::tr(language, QStringLiteral("cancel")), this);
    cancel->setObjectName(QStringLiteral("cancel_button"));
    for (QPushButton* b : {ok, cancel})
        b->setAccessibleName(b->text());
    connect(ok, &QPushButton::clicked, this, &MultiplyDialog::accept_values);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(5);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addLayout(buttons);

    show();
    // The first count is focused and selected, so typing replaces the default at once.
    x_count_->setFocus();
    x_count_->selectAll();
}

void MultiplyDialog::accept_values()
{
    // An unreadable field keeps the window open so the user can correct it.
    const auto p = parse_multiply_params(x_count_->text(), x_spacing_->text(), y_count_->text(),
                                         y_spacing_->text());
    if (!p)
        return;
    // Calling an empty std::function would throw. The window closes only after the callback has
    // returned.
    if (callback_)
        callback_(p->x_count, p->x_spacing, p->y_count, p->y_spacing);
    close();
}

void MultiplyDialog::keyPressEvent(QKeyEvent* event)
{
    // Return is the main key, Enter the one on the number pad. This is a plain QWidget, without
    // QDialog's handling of a default button, so a Return pressed in a field is taken here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept_values();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace veltrac
