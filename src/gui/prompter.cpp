/*
 * Puts messages, questions and file choices before the user as Qt dialogs, or answers them from
 * prepared queues while keeping a log. The base versions of warn_details and ask_list call the
 * virtual warn and ask, and so land in whichever class is in use. Questions come back as an index
 * into the caller's button list, with -1 for none of them. The desktop class keeps no state
 * between calls; the scripted one consumes its queues from the front, in the order in which the
 * prompts arrive.
 */
#include "prompter.h"

#include "plausibility_dialog.h"
#include "themes.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace veltrac {

int QtPrompter::ask(QWidget* parent, const QString& title, const QString& text,
                    const QStringList& buttons)
{
    return ask_styled(parent, title, text, buttons, QuestionStyle{});
}

int QtPrompter::ask_styled(QWidget* parent, const QString& title, const QString& text,
                           const QStringList& buttons, const QuestionStyle& style)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    // Kept in the caller's order: the index returned at the end is looked up here, not in the
    // box's own layout, which follows the platform.
    QList<QAbstractButton*> made;
    for (const QString& b : buttons)
        made << box.addButton(b, QMessageBox::AcceptRole);
    for (int i = 0; i < made.size(); ++i)
        set_style_role(made[i], i == style.primary ? QStringLiteral("primary")
                                                   : QStringLiteral("secondary"));
    // The bounds checks let -1 or an index past the end leave the box without that setting: with
    // two buttons, primary 2 makes both secondary and sets no default here.
    if (style.primary >= 0 && style.primary < made.size())
        box.setDefaultButton(qobject_cast<QPushButton*>(made[style.primary]));
    if (style.escape >= 0 && style.escape < made.size())
        box.setEscapeButton(made[style.escape]);
    box.exec();
    // No clicked button, or one not added here, is not in the list and gives -1.
    return int(made.indexOf(box.clickedButton()));
}

void QtPrompter::error(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::critical(parent, title, text);
}

void QtPrompter::inform(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::information(parent, title, text);
}

void QtPrompter::warn(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::warning(parent, title, text);
}

void Prompter::warn_details(QWidget* parent, const QString& title, const QString& text,
                            const QString&, const QString&, const QString&)
{
    warn(parent, title, text);
}

void QtPrompter::warn_details(QWidget* parent, const QString& title, const QString& text,
                              const QString& details, const QString& show_label,
                              const QString& hide_label)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.setDetailedText(details);
    // Qt names its details button in its own words on every click; ours follow each time.
    for (QAbstractButton* b : box.buttons()) {
        if (box.buttonRole(b) != QMessageBox::ActionRole)
            continue;
        // Shared by the click handler and the timer's copy of label. The first click turns it to
        // true and shows hide_label, the second goes back to show_label.
        auto shown = std::make_shared<bool>(false);
        auto label = [b, shown, show_label, hide_label] {
            b->setText(*shown ? hide_label : show_label);
        };
        QObject::connect(b, &QAbstractButton::clicked, b, [shown, label] {
            *shown = !*shown;
            label();
        });
        // Set now and once more when exec() runs its event loop, so the label also holds if Qt
        // names the button again while showing the box.
        QTimer::singleShot(0, b, label);
        label();
    }
    box.exec();
}

QString QtPrompter::open_file(QWidget* parent, const QString& title, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, title, QString(), filter);
}

QString QtPrompter::save_file(QWidget* parent, const QString& title, const QString& filter,
                              const QString& suggested_name)
{
    return QFileDialog::getSaveFileName(parent, title, suggested_name, filter);
}

std::optional<QString> QtPrompter::ask_text(QWidget* parent, const QString& title,
                                            const QString& label, const QString& initial)
{
    bool ok = false;
    const QString t = QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
    // OK on an empty field gives a value holding an empty string, which callers can tell from a
    // cancelled prompt.
    if (!ok)
        return std::nullopt;
    return t;
}

Prompter::ListAnswer Prompter::ask_list(QWidget* parent, const QString& title,
                                        const QString& text, const QStringList& lines,
                                        const QStringList& buttons)
{
    // Text "Found" with lines "a" and "b" is asked as "Found", a blank line, then "a" and "b"
    // below each other. No line can be picked this way, so line stays -1.
    return {ask(parent, title, text + QStringLiteral("\n\n") + lines.join(u'\n'), buttons), -1};
}

Prompter::ListAnswer QtPrompter::ask_list(QWidget* parent, const QString& title,
                                          const QString& text, const QStringList& lines,
                                          const QStringList& buttons)
{
    PlausibilityDialog dialog(title, text, lines, buttons, parent);
    dialog.exec();
    return dialog.answer();
}

int ScriptedPrompter::ask(QWidget*, const QString& title, const QString& text,
                          const QStringList& buttons)
{
    log.append({QStringLiteral("ask"), title, text, buttons, {}});
    // Shares ask_answers with ask_styled, and ask_list arrives here too: answers have to be queued
    // in the order of all three.
    return ask_answers.isEmpty() ? -1 : ask_answers.takeFirst();
}

int ScriptedPrompter::ask_styled(QWidget*, const QString& title, const QString& text,
                                 const QStringList& buttons, const QuestionStyle& style)
{
    log.append({QStringLiteral("ask"), title, text, buttons, {}, {}, style, true});
    return ask_answers.isEmpty() ? -1 : ask_answers.takeFirst();
}

void ScriptedPrompter::inform(QWidget*, const QString& title, const QString& text)
{
    log.append({QStringLiteral("inform"), title, text, {}, {}});
}

void ScriptedPrompter::warn(QWidget*, const QString& title, const QString& text)
{
    // Errors end here as well, since this class leaves error() to the base: they are logged as
    // "warn".
    log.append({QStringLiteral("warn"), title, text, {}, {}});
}

void ScriptedPrompter::warn_details(QWidget*, const QString& title, const QString& text,
                                    const QString& details, const QString& show_label,
                                    const QString&)
{
    log.append({QStringLiteral("warn"), title, text, {show_label}, {}, details});
}

QString ScriptedPrompter::open_file(QWidget*, const QString& title, const QString& filter)
{
    log.append({QStringLiteral("open_file"), title, filter, {}, {}});
    return file_answers.isEmpty() ? QString() : file_answers.takeFirst();
}

QString ScriptedPrompter::save_file(QWidget*, const QString& title, const QString& filter,
                                    const QString& suggested_name)
{
    log.append({QStringLiteral("save_file"), title, filter, {}, suggested_name});
    // Takes from the same queue as open_file, so a test that opens and then saves queues both
    // paths in that order.
    return file_answers.isEmpty() ? QString() : file_answers.takeFirst();
}

std::optional<QString> ScriptedPrompter::ask_text(QWidget*, const QString& title,
                                                  const QString& label, const QString&)
{
    log.append({QStringLiteral("ask_text"), title, label, {}, {}});
    return text_answers.isEmpty() ? std::nullopt : text_answers.takeFirst();
}

} // namespace veltrac
