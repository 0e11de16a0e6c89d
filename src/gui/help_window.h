#pragma once
// The help window: a resizable, non-modal top-level window showing the help text read-only,
// its paragraphs reflowed at the window's width, with a close button. Owned by the main window (Qt parent), which keeps its size.

#include <QWidget>

class QTextEdit;
class QPushButton;

namespace veltrac {

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    HelpWindow(const QString& title, const QString& text, const QString& close_text,
               QWidget* owner);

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
