#pragma once
// The form through which every envelope element is classified: opened when a shape is drawn,
// when an element is added from the context menu, and when an element or a family is edited.
// A top-level window that takes the application's input but does not block its caller; the
// result arrives through the callback of the mode. The rules live in ElementForm (core); this
// class shows its state and forwards the user's changes to it. It deletes itself when closed.

#include "element_form.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace veltrac {

class ElementDialogContext;
class FrameFractionDialog;

struct ElementDialogOptions {
    ElementFormSetup form;
    // Creating: the new element. The caller adds it to the project.
    std::function<void(Surface surface)> on_create;
    // Editing one element: the element in the project and its new values.
    std::function<void(Surface& element, const Surface& values)> on_edit;
    // Editing a family: the new values and the members in the project.
    std::function<void(const Surface& values, const std::vector<Surface*>& group)> on_group_edit;
    // Run when the user cancels (discard a drawn shape, leave a drawing mode).
    std::function<void()> on_cancel;
};

class ElementDialog : public QWidget {
    Q_OBJECT
public:
    ElementDialog(ElementDialogContext& context, ElementDialogOptions options,
                  QWidget* parent = nullptr);
    ~ElementDialog() override;

    const ElementForm& form() const { return form_; }
    // True once the form has been filled (just after it is shown).
    bool is_filled() const { return filled_; }

    void _create_element();
    void _on_enter();
    void _safe_create();
    void _cancel();
    void _open_ff_calculator();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Closed from its title bar: as Cancel.
    void closeEvent(QCloseEvent* event) override;

private:
    QString tr_key(const QString& key) const { return form_.tr_key(key); }
    void build();
    // The steps of build, each adding its rows from `row` on: the kind, parent and situation;
    // the values (b, code, description, orientation, slope, U, glazing); the sizes and what
    // the sheet shows; Cancel and Create.
    void build_kind_rows(int& row);
    void build_value_rows(int& row);
    void build_size_rows(int& row);
    void build_buttons(int& row);
    QLabel* add_label(const QString& key, int row, QWidget* buddy);
    QLineEdit* make_entry(const QString& name, int width_chars);
    void fill();
    // Beside the shape and its labels, where the screen has room.
    void place_beside_shape();
    // Copies the typed texts into the form, and the form's state onto the widgets.
    void pull();
    void push();
    void on_kind_chosen(int index);
    void on_situation_chosen(int index);
    void on_code_edited();
    void on_dimension_edited();
    void _update_preview_display();
    void show_dimension_preview();
    void finish();
    void drop_preview_and_cancel();

    ElementDialogContext& context_;
    ElementDialogOptions options_;
    ElementForm form_;
    bool filled_ = false;
    bool finished_ = false; // created, edited or cancelled
    bool _creating = false;
    QPointer<FrameFractionDialog> ff_dialog_;

    // All owned by this widget through Qt's parent chain.
    QGridLayout* grid_ = nullptr;
    QLabel* kind_label_ = nullptr;
    QComboBox* element_type_ = nullptr;
    QLabel* parent_label_ = nullptr;
    QLabel* parent_code_ = nullptr;
    QLabel* situation_label_ = nullptr;
    QComboBox* wall_situation_ = nullptr;
    QLabel* temp_label_ = nullptr;
    QLineEdit* next_room_entry_ = nullptr;
    QLabel* temp_unit_ = nullptr;
    QLineEdit* b_entry_ = nullptr;
    QLineEdit* code_entry_ = nullptr;
    QLineEdit* desc_entry_ = nullptr;
    QLabel* orientation_label_ = nullptr;
    QComboBox* orientation_ = nullptr;
    QLabel* slope_label_ = nullptr;
    QLineEdit* slope_entry_ = nullptr;
    QLabel* u_label_ = nullptr;
    QLineEdit* u_entry_ = nullptr;
    QLabel* ff_label_ = nullptr;
    QLineEdit* ff_entry_ = nullptr;
    QPushButton* ff_button_ = nullptr;
    QLabel* area_value_ = nullptr;
    QLabel* length_label_ = nullptr;
    QLineEdit* length_entry_ = nullptr;
    QLabel* width_label_ = nullptr;
    QLineEdit* width_entry_ = nullptr;
    QCheckBox* show_lengths_ = nullptr;
    QCheckBox* show_area_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    QPushButton* confirm_button_ = nullptr;
};

} // namespace veltrac
