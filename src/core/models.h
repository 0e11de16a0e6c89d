#pragma once
// The in-memory model of one building project: plain records with a few computed values.
// The main window owns the one current Project; everything else holds references and looks
// elements up again by id after any change that may add or remove elements (the containers
// are plain vectors, so pointers into them do not survive an insertion).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace veltrac {

enum class SurfaceKind { Mur, Toit, Plancher, Ouverture, SRE, PontThermique };
inline constexpr std::array<SurfaceKind, 6> ALL_SURFACE_KINDS = {
    SurfaceKind::Mur, SurfaceKind::Toit, SurfaceKind::Plancher,
    SurfaceKind::Ouverture, SurfaceKind::SRE, SurfaceKind::PontThermique};

// Stored value of a kind ("Pont thermique" has a space).
QString kind_value(SurfaceKind kind);
std::optional<SurfaceKind> kind_from_value(const QString& value);

enum class Orientation {
    North, NorthEast, East, SouthEast, South, SouthWest, West, NorthWest, Horizontal
};
inline constexpr std::array<Orientation, 9> ALL_ORIENTATIONS = {
    Orientation::North, Orientation::NorthEast, Orientation::East,
    Orientation::SouthEast, Orientation::South, Orientation::SouthWest,
    Orientation::West, Orientation::NorthWest, Orientation::Horizontal};

// Stored value of an orientation: the enumerator's own name ("SouthWest").
QString orientation_value(Orientation orientation);
std::optional<Orientation> orientation_from_value(const QString& value);

// Display tables per language ("fr", "de", "it"), indexed by the orientation's position.
struct OrientationTable {
    QString lang;
    std::array<const char*, 9> texts;
};
extern const std::array<OrientationTable, 3> ORIENTATION_LABELS;
extern const std::array<OrientationTable, 3> ORIENTATION_ABBREV;

// Label of an orientation; a language missing from the table uses French.
QString orientation_label(Orientation orientation, const QString& lang = QStringLiteral("fr"));
// "--" without an orientation; a language missing from the table uses French.
QString short_orientation(std::optional<Orientation> orientation,
                          const QString& lang = QStringLiteral("fr"));

struct Point {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const Point&, const Point&) = default;
};

// A point list entry without a value is a gap between independent runs of one polyline.
using PointList = std::vector<std::optional<Point>>;

// Opaque handle of a canvas item; the canvas decides what it means.
using CanvasItemId = quintptr;

struct Geometry {
    QString source;            // id of the plan the shape lies on
    QString type;              // "polygon" or "polyline"
    PointList points;
    std::vector<CanvasItemId> canvas_id; // not saved
    QString label;
    bool is_rectangle = false;
    std::optional<CanvasItemId> label_id; // not saved

    Point get_centroid() const;
    Point get_bounding_box_center() const;
    Point get_top_left() const; // needs at least one point
    // The points without gaps, in order.
    std::vector<Point> solid_points() const;
};

// Last input of the frame-fraction calculator, in the order it was stored.
using FfParams = std::vector<std::pair<QString, double>>;

// What makes two elements equal in shape and thermal properties; see Surface::signature.
struct Signature {
    std::vector<std::optional<std::pair<double, double>>> points;
    bool is_rectangle = false;
    double area_gross = 0.0;
    std::optional<double> u_value, b_factor, temperature_next_room;
    std::optional<Orientation> orientation;
    QString situation;
    std::optional<QString> cecb_class, xml_type;
    std::optional<double> frame_fraction;
    FfParams ff_params; // sorted by key
    std::optional<double> roof_slope_deg;
    QString description;
    friend bool operator==(const Signature&, const Signature&) = default;
};

QString new_uuid();

struct Surface {
    QString id = new_uuid();
    std::optional<Geometry> geometry;
    double area_gross = 0.0;
    std::optional<double> roof_slope_deg;
    SurfaceKind kind = SurfaceKind::Mur;
    QString situation;
    std::optional<QString> cecb_class;
    std::optional<QString> xml_type;
    std::optional<double> u_value;
    std::optional<double> b_factor;
    std::optional<double> temperature_next_room;
    std::optional<Orientation> orientation;
    std::optional<double> frame_fraction = 0.7;
    FfParams ff_params;
    QString code;
    QString description;
    std::optional<QString> parent_id;
    std::optional<QString> original_code;
    bool show_lengths = true;
    bool show_area = true;

    // not saved, not cloned
    bool is_locked = false;
    bool is_background = false;
    std::vector<CanvasItemId> _overlay_ids;

    double area_effective() const;
    Surface clone() const;
    Signature signature() const;
    // original_code when non-empty, else code.
    QString family_code() const;
};

struct Dimension {
    Geometry geometry;
    double length = 0.0;
    std::vector<CanvasItemId> canvas_ids; // not saved
};

struct Plan {
    QString id = new_uuid();
    QString name;
    std::optional<QString> filepath;
    // Base64 text of the background file; QByteArray is implicitly shared, so copies of a plan
    // (undo snapshots, duplicated tabs) share one buffer.
    std::optional<QByteArray> image_data;
    std::optional<QByteArray> dxf_data;
    int pdf_page = 0;
    double scale_m_per_pixel = 0.01;
    double offset_x = 0.0;
    double offset_y = 0.0;
    double zoom = 1.0;
    int rotation_deg = 0;
    // A sheet made from a PDF page: the dpi of its picture (0 for any other sheet), the import
    // it came from (sheets of one PDF share it), and the page's line work in the stored form of
    // pdf_vectors.h (Base64, shared like the image text).
    int pdf_dpi = 0;
    std::optional<QString> pdf_source;
    std::optional<QByteArray> pdf_segments;
    // How a DXF drawing lies on the sheet: upright, world = (x - origin_x, origin_y - y), or,
    // without a placement (sheets made before), as read with y downwards.
    struct DxfPlacement {
        double origin_x = 0.0;
        double origin_y = 0.0;
        double metres_per_unit = 0.0; // from the drawing's units when it was placed; 0: none
        friend bool operator==(const DxfPlacement&, const DxfPlacement&) = default;
    };
    std::optional<DxfPlacement> dxf_placement;
    // Names of the DXF layers the user hid; without a list, those frozen or off in the file.
    std::optional<QStringList> dxf_hidden_layers;
    // The way an elevation sheet faces (never Horizontal): new walls and openings drawn on it
    // start with it.
    std::optional<Orientation> facade_orientation;

    Plan() = default;
    explicit Plan(QString name_, std::optional<QString> filepath_ = std::nullopt);
};

// Plans keyed by their own id, in insertion order. Sheets are few, so lookups are linear.
class PlanMap {
public:
    using iterator = std::vector<Plan>::iterator;
    using const_iterator = std::vector<Plan>::const_iterator;

    Plan* find(const QString& id);
    const Plan* find(const QString& id) const;
    bool contains(const QString& id) const { return find(id) != nullptr; }
    // Adds at the end, or replaces in place a plan with the same id.
    Plan& insert(Plan plan);
    bool erase(const QString& id);
    void clear() { plans_.clear(); }
    QStringList ids() const;
    std::size_t size() const { return plans_.size(); }
    bool empty() const { return plans_.empty(); }
    iterator begin() { return plans_.begin(); }
    iterator end() { return plans_.end(); }
    const_iterator begin() const { return plans_.begin(); }
    const_iterator end() const { return plans_.end(); }
    // Reorders to the given ids first (in that order), then the rest in their current order.
    void reorder(const QStringList& first);

private:
    std::vector<Plan> plans_;
};

struct Project {
    QString name;
    QString cecb_version = QStringLiteral("v6.5");
    std::vector<Surface> surfaces;
    std::vector<Dimension> dimensions;
    PlanMap plans;
    std::optional<QString> active_plan_id;
    QStringList plan_order;
    bool modified = false;
    QString theme = QStringLiteral("solar");

    Project() = default;
    explicit Project(QString name_, QString cecb_version_ = QStringLiteral("v6.5"))
        : name(std::move(name_)), cecb_version(std::move(cecb_version_)) {}

    Surface* get_surface_by_id(const QString& surface_id);
    const Surface* get_surface_by_id(const QString& surface_id) const;
    // Removes the element with this id; true when one was removed.
    bool remove_surface(const QString& surface_id);
};

} // namespace veltrac
