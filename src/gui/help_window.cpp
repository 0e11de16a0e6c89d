#include "help_window.h"

#include "themes.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltrac {

HelpWindow::HelpWindow(const QString& title, const QString& text, const QString& close_text,
                       QWidget* owner)
    : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("help_window"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setMinimumSize(360, 260);
    resize(600, 500);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(0);

    // Read-only keeps selection, scrolling and copying while swallowing edits.
    text_area_ = new QPlainTextEdit(this);
    text_area_->setObjectName(QStringLiteral("help_text"));
    text_area_->setAccessibleName(title);
    text_area_->setReadOnly(true);
    text_area_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_area_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_area_->setWordWrapMode(QTextOption::WordWrap);
    text_area_->setFrameStyle(QFrame::Box | QFrame::Plain);
    text_area_->setLineWidth(1);
    QFont f(QStringLiteral("Segoe UI"));
    f.setPointSize(10);
    text_area_->setFont(f);
    text_area_->setPlainText(text);
    layout->addWidget(text_area_, 1);

    layout->addSpacing(10);
    close_button_ = new QPushButton(close_text, this);
    close_button_->setObjectName(QStringLiteral("close"));
    close_button_->setAccessibleName(close_text);
    set_style_role(close_button_, QStringLiteral("secondary"));
    connect(close_button_, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(close_button_, 0, Qt::AlignHCenter);
    layout->addSpacing(10);
}

void HelpWindow::closeEvent(QCloseEvent* event)
{
    emit closed_at_size(size());
    QWidget::closeEvent(event);
}

QString HelpWindow::text() const
{
    return text_area_->toPlainText();
}

} // namespace veltrac
