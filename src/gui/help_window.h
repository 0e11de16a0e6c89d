#pragma once
// The help window: a resizable, non-modal top-level window showing the help text read-only,
// its paragraphs reflowed at the window's width, with a close button. Owned by the main window (Qt parent), which keeps its size.

#include <QWidget>

#include <functional>

class QTextEdit;
class QPushButton;

namespace veltrac {

class Prompter;
class Settings;

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    HelpWindow(const QString& title, const QString& text, const QString& close_text,
               QWidget* owner);
    // Reads the help text in `lang` and shows it at the size kept in `settings`
    // ("WIDTHxHEIGHT"); the size it is closed at is kept there, then `save` runs. Null, after
    // an error box, when the text cannot be read.
    static HelpWindow* open(QWidget* owner, const QString& lang, Prompter& prompter,
                            Settings& settings, std::function<void()> save);

    // The text shown, a paragraph to a line.
    QString text() const;
    QPushButton* close_button() const { return close_button_; }

signals:
    // The size the window had when it was closed, so the next one opens alike.
    void closed_at_size(QSize size);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QTextEdit* text_area_;
    QPushButton* close_button_;
};

} // namespace veltrac
