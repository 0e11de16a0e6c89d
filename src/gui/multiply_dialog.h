#pragma once
// Asks for the grid in which "multiply" repeats an element: columns and rows with their
// spacings in metres. A small top-level window that leaves the canvas usable; the grid goes to
// the callback on "OK" (or Return). Deletes itself when closed.

#include <QWidget>

#include <functional>

class QLineEdit;

namespace veltrac {

class MultiplyDialog : public QWidget {
    Q_OBJECT
public:
    using Callback = std::function<void(int nx, double dx, int ny, double dy)>;
    MultiplyDialog(QWidget* parent, const QString& language, Callback callback);

    void accept_values();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Callback callback_;
    QLineEdit* x_count_ = nullptr; // owned through the parent chain
    QLineEdit* x_spacing_ = nullptr;
    QLineEdit* y_count_ = nullptr;
    QLineEdit* y_spacing_ = nullptr;
};

} // namespace veltrac
