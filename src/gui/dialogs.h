#pragma once
// The shared message boxes: yes/no and yes/no/cancel questions, information and errors. They go
// through the Prompter, so tests script the answers.

#include <QString>

class QWidget;

namespace veltrac {

class Prompter;

// True when the first button ("yes" in the language) is chosen; false also when closed.
bool confirm(Prompter& prompter, QWidget* parent, const QString& title, const QString& message,
             const QString& lang = QStringLiteral("fr"));
void info(Prompter& prompter, QWidget* parent, const QString& title, const QString& message);
void error(Prompter& prompter, QWidget* parent, const QString& title, const QString& message);
// "yes", "no" or "cancel" (also when the box is closed); an unknown language shows French.
QString confirm_yes_no_cancel(Prompter& prompter, QWidget* parent, const QString& title,
                              const QString& message, const QString& lang = QStringLiteral("fr"));

} // namespace veltrac
