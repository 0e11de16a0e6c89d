#pragma once
// The notebook of the main window as sheet tabs: one CanvasView per sheet of the project (or
// the home tab while it has none), the tab menu and its commands, reordering by dragging,
// switching by the wheel, the tooltip of shortened names, and the tabs rebuilt when the
// document gets another project.

#include "models.h"

#include <QObject>
#include <QPointer>
#include <QPoint>
#include <QStringList>

#include <functional>
#include <optional>

class QMenu;
class QTabWidget;
class QTimer;

namespace veltrac {

class CanvasHost;
class CanvasView;
class ProjectDocument;

class SheetTabs : public QObject {
    Q_OBJECT
public:
    // What the tabs ask of the window around them.
    struct Hooks {
        // Run after a rebuild selected a tab with the notebook's signals blocked.
        std::function<void(int index)> tab_changed;
        // The other sheets of the same PDF, and giving them this sheet's paper scale.
        std::function<QStringList(const QString& plan_id)> sheets_of_same_pdf;
        std::function<void(const QString& plan_id)> apply_scale_to_same_pdf;
    };

    // Watches the notebook's tab bar; the tooltip and the dialogs belong to `window`.
    SheetTabs(CanvasHost& host, ProjectDocument& document, QTabWidget* notebook,
              QWidget* window, Hooks hooks);
    // Stops watching the tab bar, before the notebook goes.
    void detach();

    QTabWidget* notebook() const { return notebook_; }
    // The selected tab's canvas, or nullptr when the notebook has no tab.
    CanvasView* active_canvas() const;
    // The canvas of the tab showing this plan, or nullptr.
    CanvasView* canvas_for_plan(const QString& plan_id) const;

    // Adds a tab for a sheet of the project, with its canvas.
    CanvasView* add_canvas_tab(const QString& plan_id, const QString& text,
                               const QString& full_name);
    // Takes a tab out of the notebook; its canvas is not used again.
    void drop_tab(int index);
    void remove_home_tab_if_needed();
    // The home tab with a new placeholder, when the project has no sheet at all.
    void maybe_restore_home();

    // The document has another project: `All` rebuilds every tab; `Changed` keeps the tabs
    // whose plans the project still has, with their views, and rebuilds the others.
    enum class Rebuild { All, Changed };
    void rebuild(Rebuild rebuild);

    // Full sheet name of a tab, shown by the tooltip when the tab text is shortened.
    QString full_name(const CanvasView* canvas) const;
    void set_full_name(CanvasView* canvas, const QString& name);

    // The tab menu at a position of the tab bar, and its entries.
    void show_menu(const QPoint& pos);
    QMenu* menu() const;
    void rename(CanvasView* canvas);
    void duplicate(CanvasView* canvas);
    void close(CanvasView* canvas);
    // The layers of a DXF sheet, to show or hide them.
    void show_dxf_layers(CanvasView* canvas);
    // Sets the sheet's orientation and, after asking, gives it to the walls and openings on
    // the sheet that face another way; one undo step.
    void set_facade_orientation(CanvasView* canvas, std::optional<Orientation> orientation);

    // Reordering; positions are in the tab bar's coordinates. A drag that changed the order
    // is one undo step.
    void drag_start(const QPoint& pos);
    void drag_motion(const QPoint& pos);
    void drag_end();
    // The project's plan order from the tabs' order.
    void sync_order();
    // Positive steps turn the wheel away from the user.
    void scroll(int steps);

    void hover(const QPoint& pos);
    void show_tooltip(const QPoint& pos, int index);
    void hide_tooltip();
    // The tooltip while shown, else nullptr.
    QWidget* tooltip() const;
    std::optional<int> tooltip_index() const { return tooltip_index_; }
    bool tooltip_pending() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString tr_key(const QString& key) const;
    int tab_at(const QPoint& pos) const;
    // The tab menu's "Orientation de la façade…" cascade for the sheet of the canvas.
    void add_facade_orientation_menu(QMenu* menu, CanvasView* canvas);
    // The sheets the tabs show, in order; empty when the project has none, and then `home`
    // names the placeholder to keep (empty: a new one). Placeholders of other records go.
    QStringList sheets_to_show(QString* home);
    // The tabs show the wanted sheets already: they move to the restored project, take its
    // names and its order, and keep their views.
    void rebind_in_place(const QStringList& wanted);

    CanvasHost& host_;
    ProjectDocument& document_;
    QTabWidget* notebook_;
    QWidget* window_;
    Hooks hooks_;
    // Canvases taken out of the notebook point here until they are deleted, so a late event of
    // theirs never reaches a project that is gone.
    Project detached_project_;

    std::optional<int> drag_tab_;
    QStringList drag_start_order_;
    QPointer<QWidget> tooltip_;
    std::optional<int> tooltip_index_;
    QTimer* tooltip_after_ = nullptr; // pending tooltip while active
    QPoint tooltip_pos_;
    int tooltip_pending_index_ = -1;
    QPointer<QMenu> menu_;
};

} // namespace veltrac
