#pragma once
// The frame-fraction calculator: fields placed around a schematic drawing of the window, the
// fraction shown as it is typed, and the inputs handed back on "Valider". Opened by the element
// dialog as its child window; does not block it. Deletes itself when closed.

#include "frame_fraction.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace veltrac {

class FrameFractionDialog : public QWidget {
    Q_OBJECT
public:
    FrameFractionDialog(QWidget* parent, std::function<void(const FfParams&)> callback,
                        std::optional<double> width_cm, std::optional<double> height_cm,
                        const FfParams* params, const QString& language = QStringLiteral("fr"));

    const FrameFractionForm& form() const { return form_; }
    QLineEdit* entry(const QString& name) const { return entries_.value(name); }
    void validate();

private:
    void on_edited(const QString& name);
    void show_result();

    FrameFractionForm form_;
    std::function<void(const FfParams&)> callback_;
    QString lang_;
    QHash<QString, QLineEdit*> entries_; // owned through the parent chain
    QLabel* glazing_line_ = nullptr;
    QLabel* frame_line_ = nullptr;
    QWidget* drawing_ = nullptr;
};

} // namespace veltrac
