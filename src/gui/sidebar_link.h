#pragma once
// What the inventory panel asks of the window, answered without the window: its calls go to
// the canvas of the plan they name, the sheet commands to the import controller.

#include "sidebar.h"

namespace veltrac {

class CanvasHost;
class PlanImportController;
class ProjectDocument;
class SheetTabs;

class SidebarLink : public SidebarHost {
public:
    SidebarLink(CanvasHost& host, ProjectDocument& document, SheetTabs& tabs,
                PlanImportController& imports);

    QString language() const override;
    Prompter& prompter() override;
    void record_elements(const QStringList& plan_ids) override;
    bool show_plan_tab(const QString& plan_id) override;
    void import_plan() override;
    void add_plan_blank(Plan plan) override;

    // Calls for a plan without a tab do nothing.
    void canvas_set_selected_element(const QString& plan_id, const QString& element_id) override;
    void canvas_set_selected_group(const QString& plan_id, const QStringList& element_ids) override;
    void canvas_edit_element(const QString& plan_id, const QString& element_id) override;
    void canvas_edit_group(const QString& plan_id, const QStringList& element_ids) override;
    void canvas_delete_element(const QString& plan_id, const QString& element_id) override;
    void canvas_propagate_to_children(const QString& plan_id, const QString& parent_id) override;
    // A calibration of a PDF sheet is offered its printed scale first.
    void canvas_set_draw_mode(const QString& plan_id, const QString& mode) override;
    void canvas_update_openings_thermal_bridge(const QString& plan_id) override;

private:
    CanvasHost& host_;
    ProjectDocument& document_;
    SheetTabs& tabs_;
    PlanImportController& imports_;
};

} // namespace veltrac
