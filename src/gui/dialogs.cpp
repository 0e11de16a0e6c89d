/*
 * Builds the yes/no and yes/no/cancel questions and hands every box to the Prompter, which for a
 * question gives back the index of the chosen button.
 */
#include "dialogs.h"

#include "i18n.h"
#include "prompter.h"

#include <QApplication>

namespace veltrac {

namespace {

// Falls back to French for a language outside LANGUAGES(), so "xx" gives "fr" and tr is asked only
// for listed languages.
QString known_language(const QString& lang)
{
    return LANGUAGES().contains(lang) ? lang : QStringLiteral("fr");
}

} // namespace

// The index follows the order of the captions, so only 0, the yes button, gives true.
bool confirm(Prompter& prompter, QWidget* parent, const QString& title, const QString& message,
             const QString& lang)
{
    const QString l = known_language(lang);
    QApplication::beep();
    // Escape answers no.
    return prompter.ask_styled(parent, title, message,
                               {tr(l, QStringLiteral("yes")), tr(l, QStringLiteral("no"))},
                               {0, 1})
        == 0;
}

void info(Prompter& prompter, QWidget* parent, const QString& title, const QString& message)
{
    prompter.inform(parent, title, message);
}

void error(Prompter& prompter, QWidget* parent, const QString& title, const QString& message)
{
    prompter.error(parent, title, message);
}

QString confirm_yes_no_cancel(Prompter& prompter, QWidget* parent, const QString& title,
                              const QString& message, const QString& lang)
{
    const QString l = known_language(lang);
    QApplication::beep();
    // Escape cancels.
    const int choice = prompter.ask_styled(parent, title, message,
                                           {tr(l, QStringLiteral("yes")),
                                            tr(l, QStringLiteral("no")),
                                            tr(l, QStringLiteral("cancel"))},
                                           {0, 2});
    // The result is a fixed word, not the translated caption. Whatever is neither 0 nor 1 ends as
    // cancel, so an index of -1 would too.
    if (choice == 0)
        return QStringLiteral("yes");
    if (choice == 1)
        return QStringLiteral("no");
    return QStringLiteral("cancel");
}

} // namespace veltrac
