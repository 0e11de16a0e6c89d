#pragma once
// One interactive drawing surface per plan sheet; the home tab has an inert one.
// Holds references to the window (host) and the current project; never owns them.

#include <QGraphicsView>

namespace veltrac {

class CanvasHost;
struct Project;
struct Plan;

class CanvasView : public QGraphicsView {
    Q_OBJECT
public:
    CanvasView(CanvasHost& host, Project& project, const QString& plan_id,
               QWidget* parent = nullptr);

    CanvasHost& app() { return host_; }
    Project& project() { return *project_; }
    const QString& plan_id() const { return plan_id_; }
    // The plan shown, looked up by id in the current project; nullptr if it is gone.
    Plan* plan();

    bool is_home() const { return is_home_; }
    void set_is_home(bool home) { is_home_ = home; }

    // Replaces the project after new/open/undo/redo and redraws.
    void set_project(Project& project);
    void redraw_all();
    void _load_home_assets();

private:
    CanvasHost& host_;
    Project* project_; // owned by the main window
    QString plan_id_;
    bool is_home_ = false;
};

} // namespace veltrac
