#pragma once
// The inventory panel at the right edge of the main window: the list of sections, families and
// totals (built by the core), the delete, import and blank-sheet buttons, and the drawing-mode
// choices. It selects, edits, re-parents and deletes elements through the window and the plan
// canvases it is given by a SidebarHost, so it can be built and tested on its own.

#include "inventory_actions.h"
#include "inventory_model.h"
#include "inventory_rows.h"
#include "i18n.h"

#include <QFrame>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace veltrac {

class Prompter;
struct Plan;

// What the panel needs from the main window and its plan canvases. Canvas operations name the
// canvas by the id of the plan its tab shows; a plan without an open tab makes them do nothing.
class SidebarHost {
public:
    virtual ~SidebarHost() = default;
    virtual QString language() const = 0; // "fr" when unset
    virtual Prompter& prompter() = 0;
    // Records one undo step after the panel changed elements on these sheets; the sheets'
    // canvases and the panel itself follow the recorded change.
    virtual void record_elements(const QStringList& plan_ids) = 0;
    // Makes the tab of this plan the selected one; false when no tab holds it.
    virtual bool show_plan_tab(const QString& plan_id) = 0;
    virtual void import_plan() = 0;
    // Opens a new blank sheet in a tab of its own.
    virtual void add_plan_blank(Plan plan) = 0;

    virtual void canvas_set_selected_element(const QString& plan_id, const QString& element_id) = 0;
    virtual void canvas_set_selected_group(const QString& plan_id, const QStringList& element_ids) = 0;
    virtual void canvas_edit_element(const QString& plan_id, const QString& element_id) = 0;
    virtual void canvas_edit_group(const QString& plan_id, const QStringList& element_ids) = 0;
    // Erases the drawn items of an element that is about to leave the project.
    virtual void canvas_delete_element(const QString& plan_id, const QString& element_id) = 0;
    virtual void canvas_propagate_to_children(const QString& plan_id, const QString& parent_id) = 0;
    virtual void canvas_set_draw_mode(const QString& plan_id, const QString& mode) = 0;
    virtual void canvas_update_openings_thermal_bridge(const QString& plan_id) = 0;
};

class Sidebar : public QFrame {
    Q_OBJECT
public:
    // The five drawing modes with the keys of their labels, in button order.
    static const std::vector<std::pair<QString, QString>>& DRAWING_MODES();

    // `canvas`: the plan id of the initial canvas, if any.
    Sidebar(SidebarHost& host, Project& project, QWidget* parent = nullptr,
            std::optional<QString> canvas = std::nullopt, bool canvas_is_home = false);

    Project& project() { return *project_; }
    void set_project(Project& project);

    QString tr_key(const QString& key, const TrArgs& args = {}) const;
    void refresh();
    void refresh_texts();
    // The rows shown and the row map, as built by the last refresh.
    const InventoryList& inventory() const { return model_->inventory(); }
    // The same rows as the list shows them.
    const InventoryModel& inventory_model() const { return *model_; }

    // The active canvas, by the id of its plan; no value while none (or only the home one) is
    // shown. A plan canvas enables the drawing-mode buttons, the home canvas disables them.
    const std::optional<QString>& canvas() const { return canvas_; }
    void set_canvas(std::optional<QString> plan_id, bool is_home = false);
    bool canvas_is_home() const { return canvas_is_home_; }

    QString mode() const { return mode_; }
    void set_mode(const QString& mode);

    const std::optional<QString>& selected_element() const { return selected_element_; }
    void set_selected_element(std::optional<QString> id) { selected_element_ = std::move(id); }
    const QStringList& selected_group() const { return selected_group_; }
    void set_selected_group(QStringList ids) { selected_group_ = std::move(ids); }

    // Shows the element's plan tab and selects it there.
    void select_element(const QString& element_id);
    void on_select();
    void on_double_click();
    // Selects the row nearest to `pos` (list viewport coordinates) and pops up its menu, which
    // is returned; nullptr when the row stands for no element.
    QMenu* on_right_click(const QPoint& pos);
    // The "include in" submenu for these elements, possibly empty; owned by `parent` (this
    // panel when none is given). The canvas's context menu offers it too.
    QMenu* parent_menu(const QStringList& element_ids, QWidget* parent = nullptr);
    void delete_selected();
    // Deletes this one element (its children as the question decides): the canvas's Delete key.
    void delete_element(const QString& element_id);
    void delete_group(const QStringList& element_ids);
    void add_blank_canvas();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The parts of the panel from top to bottom: the inventory list, the title and the sheet
    // buttons, the drawing modes.
    void build_list(QVBoxLayout* layout);
    void build_buttons(QVBoxLayout* layout);
    void build_mode_choice(QVBoxLayout* layout);
    QMenu* _build_parent_menu(const QStringList& element_ids, QWidget* parent);
    // Attaches the elements to a parent, or detaches them without one: one recorded step.
    void _assign_parent(const QStringList& element_ids, const std::optional<QString>& new_parent_id);
    // Passes the chosen mode to the active canvas.
    void _update_mode();
    void _enable_drawing_mode();
    void _disable_drawing_mode();
    void run_deletion(const DeletionPlan& plan);
    DeleteAnswer ask(const DeletionPlan& plan);
    QStringList row_elements(int row) const;
    QString button_lang() const;

    SidebarHost& host_;
    Project* project_; // owned by the main window, replaced by set_project
    std::optional<QString> canvas_;
    bool canvas_is_home_ = false;
    QString mode_ = QStringLiteral("rectangle");
    std::optional<QString> selected_element_;
    QStringList selected_group_;
    InventoryModel* model_;
    bool quiet_selection_ = false; // a selection made by the panel itself runs no on_select

    QListView* listbox_;
    QLabel* title_label_;
    QPushButton* delete_button_;
    QPushButton* import_button_;
    QPushButton* blank_button_;
    QLabel* mode_label_;
    std::vector<QRadioButton*> radio_buttons;
    std::vector<std::pair<QRadioButton*, QString>> radio_buttons_map;
};

} // namespace veltrac
