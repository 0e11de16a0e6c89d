#pragma once
// The state and rules of the element form, without widgets: which kinds and situations are
// offered, how the fields follow a change of kind, situation or bridge type, the defaults of a
// new element, the loading of an existing one, and the validation and building of the element
// handed back on confirmation. The element dialog shows this state and forwards every user
// change to it; the project is passed in by the caller on each call (it may be replaced while
// the dialog is open, so the form never keeps a reference to it).

#include "cecb_config.h"
#include "models.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace veltrac {

// One entry field: its text and whether it is enabled and shown.
struct FormField {
    QString text;
    bool enabled = true;
    bool visible = true;
};

// One read-only drop-down list. `current` may name a text that is not among `items` (the kind
// of a trémie or a local U-value area is the parent's, shown although the list lacks it).
struct FormList {
    QStringList items;
    QString current;
    bool enabled = true;
    bool visible = true;
};

// What the caller hands the form when it opens.
struct ElementFormSetup {
    Geometry geometry;
    double area = 0.0;                      // m², or m for a linear thermal bridge
    std::optional<QString> element_id;      // the edited element
    std::vector<QString> group_ids;         // a family edited together; first = element_id
    std::optional<SurfaceKind> default_kind;
    std::optional<QString> parent_id;
    std::optional<Orientation> inherited_orientation;
    // The orientation of the sheet the new element is drawn on, when it takes it.
    std::optional<Orientation> sheet_orientation;
    std::optional<double> inherited_temperature;
    std::optional<QStringList> allowed_xml_types;
    std::optional<QString> default_xml_type;
    std::optional<double> scale; // metres per world unit of the plan; none without a plan
};

// The outcome of a confirmation: either the element's new values or the refusal to show.
struct ElementCommit {
    bool ok = false;
    QString title;   // of the error box when refused
    QString message;
    Surface surface; // new values (a new object with a new id)
};

// Catalogue data of one (kind, situation) choice.
struct CecbChoice {
    std::optional<QString> cecb_class;
    QString xml_type;
    QString prefix;
    std::optional<double> u;
    std::optional<double> b;
    QString color;
};

// Opening types a child may take under a parent of the given type.
QStringList allowed_opening_types_for_parent_type(const QString& parent_xml_type);
// A rectangle needs exactly 4 points, a polyline at least 2, any other shape at least 3.
bool geometry_is_valid(const Geometry& geometry);
// A number as the form shows it ("1.0", "0.15"), and rounded to some decimals first ("0.7").
QString form_number_text(double value);
QString form_rounded_text(double value, int decimals);

class ElementForm {
public:
    ElementForm(const Project& project, const QString& lang, ElementFormSetup setup);

    // Mode
    bool is_editing() const { return element_.has_value(); }
    bool is_creation() const { return !element_.has_value(); }
    bool is_group() const { return !setup_.group_ids.empty(); }
    bool is_thermal_bridge() const { return is_thermal_bridge_; }
    bool is_rectangle_form() const;
    const QString& lang() const { return lang_; }
    const std::optional<QString>& parent_id() const { return parent_id_; }
    // Code of the parent for the "included in" row ("?" when it is missing).
    const QString& parent_code_text() const { return parent_code_text_; }
    const std::optional<Surface>& element() const { return element_; }
    const std::vector<QString>& group_ids() const { return setup_.group_ids; }
    const Geometry& working_geometry() const { return working_geometry_; }
    double area() const { return area_; }
    bool was_grouped() const { return was_grouped_; }
    const std::optional<QStringList>& allowed_xml_types() const { return allowed_xml_types_; }
    const std::optional<FfParams>& ff_params() const { return ff_params_; }
    QString tr_key(const QString& key) const;

    // The fields, named like the widgets that show them.
    FormList element_type;   // the kind list
    FormList wall_situation; // situations, or bridge types for a linear thermal bridge
    FormField next_room_entry{QStringLiteral("20")}; // visible = temperature widgets shown
    FormField b_entry;
    FormField code_entry;
    FormField desc_entry;
    FormList orientation;
    FormField slope_entry{QStringLiteral("0")};
    FormField u_entry;
    FormField ff_entry{QStringLiteral("0.7")}; // glazing fraction 1 − Ff
    FormField length_entry;
    FormField width_entry;
    bool show_lengths = true;
    bool show_area = true;

    // The current kind as chosen in the kind list (PontThermique for a linear thermal bridge).
    std::optional<SurfaceKind> current_kind() const;
    QString kind_label(SurfaceKind kind) const;
    // Area (or length) label with 2 decimals.
    QString area_text() const;

    // Program-written code: a text over 5 characters leaves the field empty.
    void set_code(const QString& text);
    // The key validation of the code field: at most 5 characters.
    static bool _validate_code(const QString& text);

    // Catalogue lookup of a situation text; nullopt with *error set when unknown.
    std::optional<CecbChoice> classify_cecb(SurfaceKind kind, const QString& situation,
                                            QString* error = nullptr) const;
    std::optional<QString> _get_cecb_prefix(SurfaceKind kind, const QString& situation) const;

    // Fills the form once after it is shown: creation defaults or the edited element.
    // Returns an error text to show (an unknown default type); empty otherwise.
    QString fill(const Project& project);
    QString _init_creation_defaults(const Project& project);
    void _load_existing_element(const Project& project);

    // What the dialog's fields report, the fields' texts taken already.
    // A kind chosen in the kind list.
    void choose_kind(const QString& label, const Project& project);
    // A situation, or for a linear thermal bridge a bridge type, chosen; false when the text
    // names no bridge type (the caller shows the error).
    bool choose_situation(const QString& text, const Project& project);
    // The code typed; true when the edited shape should be shown again under its new label.
    bool code_typed();
    // The length or width typed; true when the rectangle took the new size.
    bool dimensions_typed();

    void _on_type_change(const Project& project);
    void _on_situation_change(const Project& project);
    // False when the chosen text names no bridge type (the caller shows the error).
    bool _on_bridge_type_changed();
    void _update_ff_visibility();
    // Resizes a rectangle from the length and width fields; false when nothing changed.
    bool _update_points_from_dimensions();
    void _update_area_label();
    double _get_length() const;
    double _get_width() const;
    // Takes the trimmed code as the working geometry's label; false when the code is empty.
    bool _update_label();

    // Initial size of the frame-fraction calculator in centimetres.
    double ff_calculator_width_cm() const;
    double ff_calculator_height_cm() const;
    // Takes a calculator result: keeps the record, fills glazing, length and width, and
    // resizes a rectangle.
    void apply_ff_result(const FfParams& record);

    // Validates and builds the element; on success also writes the display flags (and the roof
    // slope for a single element) onto the edited element(s) of `project`.
    ElementCommit commit(Project& project);
    bool _is_different_from_original(const Surface& updated) const;

private:
    void build_kind_list(const Project& project);
    void build_bridge_types();
    void set_situations(const std::vector<const CecbRow*>& rows, bool sorted);
    std::vector<const CecbRow*> rows_of_kind(SurfaceKind kind) const;
    std::optional<SurfaceKind> kind_from_label(const QString& label) const;
    std::optional<Orientation> orientation_from_label(const QString& label) const;
    QString orientation_text(Orientation o) const;
    QStringList orientation_texts(bool with_horizontal) const;
    // Horizontal or vertical extent of a rectangle in metres, rounded to 2 decimals.
    double rounded_extent(bool along_x) const;
    double scale_or(double fallback) const { return setup_.scale.value_or(fallback); }

    QString lang_;
    ElementFormSetup setup_;
    std::optional<Surface> element_; // copy of the edited element as it was when opened
    void show_parent_orientation(const Project& project);
    // The pieces of a change of situation: U and b, the orientation choices, the slope.
    void fill_u_and_b(SurfaceKind kind, const CecbChoice& choice);
    void fill_orientation_choices(SurfaceKind kind);
    void fill_slope(SurfaceKind kind, const QString& type);
    // The pieces of commit: a bridge's fields, the values typed into the form, and the display
    // flags written back onto the edited element(s).
    void fill_bridge(Surface& n, double psi) const;
    void read_typed_values(Surface& n, SurfaceKind kind, const QString& type) const;
    void write_back_display(Project& project, Surface& n, const QString& prefix) const;

    bool is_thermal_bridge_ = false;
    std::optional<QString> parent_id_;
    QString parent_code_text_;
    Geometry working_geometry_;
    double area_ = 0.0;
    bool was_grouped_ = false;
    QHash<QString, QString> _xml_type_by_label;
    QHash<QString, ThermalBridgeType> _bridge_type_by_label;
    std::optional<ThermalBridgeType> _current_bridge_type;
    std::optional<QString> current_xml_type_; // type of the last situation accepted
    std::optional<QStringList> allowed_xml_types_;
    std::optional<FfParams> ff_params_;
    std::optional<Point> _initial_top_left;
};

} // namespace veltrac
