#pragma once
// The problems found before an export, one per line in a scrolling list, under a short
// introduction, with one button per choice (going back, exporting anyway). The real prompter
// shows it modally; it can also be opened without blocking, the answer going to a callback.
// A double-click on a line closes it with that line as the answer, so the caller can show the
// element concerned.

#include "prompter.h"

#include <QDialog>
#include <QList>

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

namespace veltrac {

class PlausibilityDialog : public QDialog {
    Q_OBJECT
public:
    // The first button is the default, so Return or Escape never lead past the list.
    PlausibilityDialog(const QString& title, const QString& text, const QStringList& lines,
                       const QStringList& buttons, QWidget* parent = nullptr);

    QLabel* intro() const { return intro_; }
    QListWidget* list() const { return list_; }
    const QList<QPushButton*>& buttons() const { return buttons_; }
    // No button and no line while open, and after a close without a choice.
    const Prompter::ListAnswer& answer() const { return answer_; }

    // Shows the dialog and returns at once; `done` receives the answer when it closes.
    void open_with(std::function<void(const Prompter::ListAnswer&)> done);

private:
    void _choose(int button, int line);

    QLabel* intro_ = nullptr; // owned through the parent chain
    QListWidget* list_ = nullptr;
    QList<QPushButton*> buttons_;
    Prompter::ListAnswer answer_;
    std::function<void(const Prompter::ListAnswer&)> done_;
};

} // namespace veltrac
