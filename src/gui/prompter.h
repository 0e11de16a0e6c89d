#pragma once
// Every message box, question, text prompt and file dialog of the program goes through one
// Prompter, so that tests can script the answers. The main window owns the real one.

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace veltrac {

class Prompter {
public:
    virtual ~Prompter() = default;
    // Index of the chosen button, -1 when the box was closed without a choice.
    virtual int ask(QWidget* parent, const QString& title, const QString& text,
                    const QStringList& buttons) = 0;
    virtual void inform(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warn(QWidget* parent, const QString& title, const QString& text) = 0;
    // A failure, shown with the error icon; a prompter without its own shows it as a warning.
    virtual void error(QWidget* parent, const QString& title, const QString& text)
    {
        warn(parent, title, text);
    }
    // How a question looks and what Escape does there.
    struct QuestionStyle {
        int primary = 0; // button in the primary style, the others secondary; -1: none
        int escape = -1; // button Escape chooses; -1: Escape is refused
    };
    // A question with a style; a prompter without its own asks it through `ask`.
    virtual int ask_styled(QWidget* parent, const QString& title, const QString& text,
                           const QStringList& buttons, const QuestionStyle& style)
    {
        (void)style;
        return ask(parent, title, text, buttons);
    }
    // A warning whose raw details (a tool's own output) stay behind a button labelled
    // `show_label` (then `hide_label`); unless a prompter has such a button, the details are
    // left out.
    virtual void warn_details(QWidget* parent, const QString& title, const QString& text,
                              const QString& details, const QString& show_label,
                              const QString& hide_label);
    // Empty when cancelled.
    virtual QString open_file(QWidget* parent, const QString& title, const QString& filter) = 0;
    virtual QString save_file(QWidget* parent, const QString& title, const QString& filter,
                              const QString& suggested_name = {}) = 0;
    // No value when cancelled.
    virtual std::optional<QString> ask_text(QWidget* parent, const QString& title,
                                            const QString& label, const QString& initial) = 0;

    // A question over a list of lines (the problems found before an export): the index of the
    // chosen button (-1 when closed without a choice), or the line double-clicked instead.
    struct ListAnswer {
        int button = -1;
        int line = -1;
    };
    // Unless a prompter shows a list of its own, asked through `ask` with the lines below the
    // text, one per line.
    virtual ListAnswer ask_list(QWidget* parent, const QString& title, const QString& text,
                                const QStringList& lines, const QStringList& buttons);
};

// The real dialogs of the desktop.
class QtPrompter : public Prompter {
public:
    int ask(QWidget* parent, const QString& title, const QString& text,
            const QStringList& buttons) override;
    void inform(QWidget* parent, const QString& title, const QString& text) override;
    void warn(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    int ask_styled(QWidget* parent, const QString& title, const QString& text,
                   const QStringList& buttons, const QuestionStyle& style) override;
    void warn_details(QWidget* parent, const QString& title, const QString& text,
                      const QString& details, const QString& show_label,
                      const QString& hide_label) override;
    QString open_file(QWidget* parent, const QString& title, const QString& filter) override;
    QString save_file(QWidget* parent, const QString& title, const QString& filter,
                      const QString& suggested_name = {}) override;
    std::optional<QString> ask_text(QWidget* parent, const QString& title, const QString& label,
                                    const QString& initial) override;
    ListAnswer ask_list(QWidget* parent, const QString& title, const QString& text,
                        const QStringList& lines, const QStringList& buttons) override;
};

// Answers from a queue, records every prompt; for tests.
class ScriptedPrompter : public Prompter {
public:
    struct Record {
        QString kind; // "ask", "inform", "warn", "open_file", "save_file", "ask_text"
        QString title;
        QString text;
        QStringList buttons;
        QString suggested_name; // of a save dialog
        QString details;        // of a warning with details
        QuestionStyle style{};  // of a question asked with a style
        bool styled = false;
    };
    QList<int> ask_answers;           // default -1 when empty
    QStringList file_answers;         // default "" when empty
    QList<std::optional<QString>> text_answers; // default no value when empty
    QList<Record> log;

    int ask(QWidget*, const QString& title, const QString& text,
            const QStringList& buttons) override;
    // Recorded as "ask" with its style.
    int ask_styled(QWidget*, const QString& title, const QString& text,
                   const QStringList& buttons, const QuestionStyle& style) override;
    void inform(QWidget*, const QString& title, const QString& text) override;
    void warn(QWidget*, const QString& title, const QString& text) override;
    void warn_details(QWidget*, const QString& title, const QString& text, const QString& details,
                      const QString& show_label, const QString& hide_label) override;
    QString open_file(QWidget*, const QString& title, const QString& filter) override;
    QString save_file(QWidget*, const QString& title, const QString& filter,
                      const QString& suggested_name = {}) override;
    std::optional<QString> ask_text(QWidget*, const QString& title, const QString& label,
                                    const QString& initial) override;
};

} // namespace veltrac
