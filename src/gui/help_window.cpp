/*
 * Shows the help text in a window of its own, laid out with paragraph formats so that it reflows
 * when resized. The static open() loads the text, builds the window, applies the kept size and
 * connects the handler that stores the next one. The constructor sets the text area's font and
 * then has fill_document() turn the parsed blocks into document blocks, with indents measured in
 * that font. Closing runs closeEvent(), whose signal carries the final size back to the handler.
 */
#include "help_window.h"

#include "help_text.h"
#include "i18n.h"
#include "prompter.h"
#include "user_settings.h"
#include "themes.h"

#include <QCloseEvent>
#include <QFontMetricsF>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace veltrac {

namespace {

// The blocks of the help file into the document, each wrapping at the window's width: entries
// hang under their text, table rows keep their second column in line.
void fill_document(QTextEdit* area, const QString& text)
{
    const std::vector<HelpBlock> blocks = help_blocks(text);
    const QFont base = area->font();
    const QFontMetricsF fm(base);
    const double space = fm.horizontalAdvance(QLatin1Char(' '));
    double key_column = 0;
    // The widest first column is found before any block is inserted, because all rows share one
    // tab stop. A row without a tab counts with its whole text.
    for (const HelpBlock& b : blocks)
        if (b.kind == HelpBlock::Row)
            key_column = std::max(key_column,
                                  fm.horizontalAdvance(b.text.section(QLatin1Char('\t'), 0, 0)));
    key_column += 3 * space;

    QTextCursor cursor(area->document());
    bool first = true;
    for (const HelpBlock& b : blocks) {
        QTextBlockFormat format;
        const double left = b.indent * space;
        // The gap scales with the font: at a line height of 20 it is 16 pixels.
        format.setTopMargin(b.after_gap ? fm.height() * 0.8 : 0);
        QTextCharFormat chars;
        chars.setFont(base);
        switch (b.kind) {
        case HelpBlock::Heading: {
            QFont f = base;
            f.setBold(true);
            chars.setFont(f);
            format.setBottomMargin(fm.height() * 0.3);
            format.setLeftMargin(left);
            break;
        }
        case HelpBlock::Row: {
            format.setLeftMargin(left + key_column);
            // The negative indent pulls back the first line only. With a space 4 wide, an indent
            // of 2 and a key column of 100, the margin is 108: the key starts at 8 and wrapped
            // lines at 108.
            format.setTextIndent(-key_column);
            QTextOption::Tab tab(key_column, QTextOption::LeftTab);
            format.setTabPositions({tab});
            break;
        }
        case HelpBlock::Paragraph: {
            const double hang = fm.horizontalAdvance(b.hang);
            format.setLeftMargin(left + hang);
            format.setTextIndent(-hang);
            break;
        }
        }
        // A new document already holds one empty block, so the first entry formats that one;
        // inserting there would leave a blank paragraph on top, in text() as well.
        if (first)
            cursor.setBlockFormat(format);
        else
            cursor.insertBlock(format);
        first = false;
        cursor.insertText(b.text, chars);
    }
    // Hands the widget a cursor at the start, so that the window opens at the top of the text.
    cursor.movePosition(QTextCursor::Start);
    area->setTextCursor(cursor);
}

} // namespace

HelpWindow::HelpWindow(const QString& title, const QString& text, const QString& close_text,
                       QWidget* owner)
    : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("help_window"));
    // The window deletes itself once closed, so the pointer open() returns must not be used after
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setMinimumSize(360, 260);
    resize(600, 500);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(0);

    // Read-only keeps selection, scrolling and copying while swallowing edits.
    text_area_ = new QTextEdit(this);
    text_area_->setObjectName(QStringLiteral("help_text"));
    text_area_->setAccessibleName(title);
    text_area_->setReadOnly(true);
    // Must follow setReadOnly(), which sets interaction flags of its own and would drop keyboard
    // selection.
    text_area_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_area_->setAcceptRichText(false);
    text_area_->setLineWrapMode(QTextEdit::WidgetWidth);
    text_area_->setWordWrapMode(QTextOption::WordWrap);
    text_area_->setFrameStyle(QFrame::Box | QFrame::Plain);
    text_area_->setLineWidth(1);
    QFont f(QStringLiteral("Segoe UI"));
    f.setPointSize(10);
    // Has to precede fill_document(), which measures with this font and writes it into the text; a
    // later change would leave the indents as they are.
    text_area_->setFont(f);
    fill_document(text_area_, text);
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
    // Emitted here so that the button and the title bar both report the size, while the window
    // still exists.
    emit closed_at_size(size());
    QWidget::closeEvent(event);
}

QString HelpWindow::text() const
{
    return text_area_->toPlainText();
}

HelpWindow* HelpWindow::open(QWidget* owner, const QString& lang, Prompter& prompter,
                             Settings& settings, std::function<void()> save)
{
    QString error;
    const std::optional<QString> text = load_help_text(lang, &error);
    if (!text) {
        prompter.error(owner, veltrac::tr(lang, QStringLiteral("error")),
                       format_placeholders(veltrac::tr(lang, QStringLiteral("cannot_load_file")),
                                           {{QStringLiteral("error"), error}}));
        return nullptr;
    }
    auto* help = new HelpWindow(veltrac::tr(lang, QStringLiteral("help")), *text,
                                veltrac::tr(lang, QStringLiteral("close")), owner);
    // Anything but two positive numbers, such as an empty value, leaves the constructor's 600 by
    // 500. A kept "200x700" opens as 360 by 700, raised to the minimum width.
    const QStringList saved = settings.value("help_size").split(QLatin1Char('x'));
    bool w_ok = false, h_ok = false;
    const int w = saved.value(0).toInt(&w_ok), h = saved.value(1).toInt(&h_ok);
    if (saved.size() == 2 && w_ok && h_ok && w > 0 && h > 0)
        help->resize(QSize(w, h).expandedTo(help->minimumSize()));
    // With the owner as context the connection ends when the owner is destroyed. `settings` is
    // held by reference and must live as long as the connection.
    connect(help, &HelpWindow::closed_at_size, owner,
            [&settings, save = std::move(save)](QSize size) {
                settings.set_value("help_size",
                                   QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
                save();
            });
    help->show();
    return help;
}

} // namespace veltrac
