#include "element_form.h"

#include "geometry.h"

#include "i18n.h"
#include "number_format.h"

#include <algorithm>
#include <cmath>

namespace veltrac {

namespace {

const QString TREMIE = QStringLiteral("Trémie");
const QString TOWARDS_HEATED = QStringLiteral("TowardsHeated");
const QString PITCHED_ROOF = QStringLiteral("PitchedRoof");

// The five kinds of the kind list, in order, with the keys of their texts.
struct KindEntry {
    SurfaceKind kind;
    const char* key;
};
constexpr std::array<KindEntry, 5> FORM_KINDS = {{
    {SurfaceKind::Mur, "kind_wall"},
    {SurfaceKind::Toit, "kind_roof"},
    {SurfaceKind::Plancher, "kind_floor"},
    {SurfaceKind::Ouverture, "kind_opening"},
    {SurfaceKind::SRE, "kind_sre"},
}};

std::optional<double> read_number(const QString& text)
{
    double v = 0.0;
    if (parse_user_number(text, &v))
        return v;
    return std::nullopt;
}

QString optional_number_text(const std::optional<double>& v)
{
    return v ? form_number_text(*v) : QString();
}

QString code_prefix(const QString& code)
{
    return code.section(QLatin1Char('-'), 0, 0);
}

std::vector<Point> moved_to_origin(const std::vector<Point>& pts)
{
    if (pts.empty())
        return pts;
    double minx = pts.front().x, miny = pts.front().y;
    for (const Point& p : pts) {
        minx = std::min(minx, p.x);
        miny = std::min(miny, p.y);
    }
    std::vector<Point> out;
    out.reserve(pts.size());
    for (const Point& p : pts)
        out.push_back({p.x - minx, p.y - miny});
    return out;
}

} // namespace

QStringList allowed_opening_types_for_parent_type(const QString& parent_xml_type)
{
    static const QStringList exterior = {"Facade", "Exterior", "FlatRoof", "PitchedRoof",
                                         "BackVentilatedFacade"};
    if (parent_xml_type == TOWARDS_HEATED)
        return {TOWARDS_HEATED};
    if (exterior.contains(parent_xml_type))
        return {QStringLiteral("Window"), QStringLiteral("Door")};
    return {QStringLiteral("WindowTowardsAttachedRoom"), QStringLiteral("DoorTowardsAttachedRoom")};
}

bool geometry_is_valid(const Geometry& geometry)
{
    const std::size_t n = geometry.points.size();
    if (geometry.is_rectangle)
        return n == 4;
    if (geometry.type == QLatin1String("polyline"))
        return n >= 2;
    return n >= 3;
}

QString form_number_text(double value)
{
    return format_shortest(value);
}

QString form_rounded_text(double value, int decimals)
{
    // Round on the exact binary value, then show the shortest text of the rounded number.
    double rounded = value;
    parse_user_number(format_fixed(value, decimals), &rounded);
    return format_shortest(rounded);
}

ElementForm::ElementForm(const Project& project, const QString& lang, ElementFormSetup setup)
    : lang_(lang), setup_(std::move(setup))
{
    std::optional<QString> element_id = setup_.element_id;
    if (!element_id && !setup_.group_ids.empty())
        element_id = setup_.group_ids.front();
    if (element_id) {
        if (const Surface* s = project.get_surface_by_id(*element_id))
            element_ = *s;
    }
    is_thermal_bridge_ = setup_.default_kind == SurfaceKind::PontThermique
        || (element_ && element_->kind == SurfaceKind::PontThermique);
    parent_id_ = setup_.parent_id;
    if (parent_id_) {
        const Surface* parent = project.get_surface_by_id(*parent_id_);
        parent_code_text_ = parent ? parent->code : QStringLiteral("?");
    }
    working_geometry_ = setup_.geometry;
    working_geometry_.canvas_id.clear();
    working_geometry_.label_id.reset();
    area_ = setup_.area;
    allowed_xml_types_ = setup_.allowed_xml_types;

    if (element_) {
        const QString code = element_->code;
        was_grouped_ = (element_->original_code && !element_->original_code->isEmpty());
        for (const Surface& s : project.surfaces) {
            if (was_grouped_)
                break;
            if (s.id != element_->id && s.original_code && *s.original_code == code)
                was_grouped_ = true;
        }
        desc_entry.text = element_->description;
        show_lengths = element_->show_lengths;
        show_area = element_->show_area;
        const double ff = element_->frame_fraction.value_or(std::nan(""));
        ff_entry.text = std::isfinite(ff) ? form_rounded_text(1.0 - ff, 2) : QStringLiteral("0.7");
    }
    if (is_thermal_bridge_ && is_creation())
        b_entry.text = QStringLiteral("1.0");

    const bool dims = is_rectangle_form();
    length_entry.visible = width_entry.visible = dims;
    if (dims) {
        length_entry.text = form_number_text(_get_length());
        width_entry.text = form_number_text(_get_width());
    }

    orientation.items = orientation_texts(true);
    orientation.current = orientation.items.value(0);
    // A new wall or opening on an elevation sheet faces the way the sheet does; a child keeps
    // its parent's orientation.
    if (is_creation() && setup_.sheet_orientation && !setup_.inherited_orientation)
        orientation.current = orientation_text(*setup_.sheet_orientation);

    if (is_thermal_bridge_) {
        element_type.visible = false;
        orientation.visible = false;
        slope_entry.visible = false;
        next_room_entry.visible = false;
    } else {
        build_kind_list(project);
    }
    _update_ff_visibility();
}

bool ElementForm::is_rectangle_form() const
{
    return working_geometry_.is_rectangle && !is_thermal_bridge_;
}

QString ElementForm::tr_key(const QString& key) const
{
    return tr(lang_, key);
}

QString ElementForm::kind_label(SurfaceKind kind) const
{
    for (const KindEntry& e : FORM_KINDS)
        if (e.kind == kind)
            return tr(lang_, QString::fromLatin1(e.key));
    return kind_value(kind);
}

std::optional<SurfaceKind> ElementForm::kind_from_label(const QString& label) const
{
    for (const KindEntry& e : FORM_KINDS)
        if (tr(lang_, QString::fromLatin1(e.key)) == label)
            return e.kind;
    return std::nullopt;
}

std::optional<SurfaceKind> ElementForm::current_kind() const
{
    if (is_thermal_bridge_)
        return SurfaceKind::PontThermique;
    return kind_from_label(element_type.current);
}

QString ElementForm::orientation_text(Orientation o) const
{
    return orientation_label(o, lang_);
}

QStringList ElementForm::orientation_texts(bool with_horizontal) const
{
    QStringList out;
    for (Orientation o : ALL_ORIENTATIONS)
        if (with_horizontal || o != Orientation::Horizontal)
            out << orientation_text(o);
    return out;
}

std::optional<Orientation> ElementForm::orientation_from_label(const QString& label) const
{
    for (Orientation o : ALL_ORIENTATIONS)
        if (orientation_text(o) == label)
            return o;
    return std::nullopt;
}

QString ElementForm::area_text() const
{
    return format_fixed(area_, 2);
}

void ElementForm::build_kind_list(const Project& project)
{
    QStringList five;
    for (const KindEntry& e : FORM_KINDS)
        five << tr(lang_, QString::fromLatin1(e.key));
    const QString opening = kind_label(SurfaceKind::Ouverture);

    bool only_opening = false;
    if (is_group()) {
        for (const QString& id : setup_.group_ids) {
            const Surface* s = project.get_surface_by_id(id);
            if (s && s->parent_id && !s->parent_id->isEmpty())
                only_opening = true;
        }
    } else if (is_creation() && parent_id_) {
        only_opening = true;
    }
    element_type.items = only_opening ? QStringList{opening} : five;

    if (element_ && element_type.items.contains(kind_label(element_->kind)))
        element_type.current = kind_label(element_->kind);
    else if (setup_.default_kind && setup_.default_kind != SurfaceKind::PontThermique)
        element_type.current = kind_label(*setup_.default_kind);
    else
        element_type.current = element_type.items.value(0);
}

std::vector<const CecbRow*> ElementForm::rows_of_kind(SurfaceKind kind) const
{
    std::vector<const CecbRow*> out;
    const QString k = kind_value(kind);
    for (const CecbRow& row : CECB_MAP_XML())
        if (row.kind == k)
            out.push_back(&row);
    return out;
}

void ElementForm::set_situations(const std::vector<const CecbRow*>& rows, bool sorted)
{
    _xml_type_by_label.clear();
    QStringList items;
    for (const CecbRow* row : rows) {
        const QString label = get_cecb_label(*row, lang_);
        if (!_xml_type_by_label.contains(label))
            items << label;
        _xml_type_by_label.insert(label, row->xml_type);
    }
    if (sorted)
        std::sort(items.begin(), items.end());
    wall_situation.items = items;
}

void ElementForm::build_bridge_types()
{
    QStringList types;
    if (const CecbRow* row = find_cecb_row(SurfaceKind::PontThermique,
                                           QStringLiteral("ThermalBridges")))
        types = row->allowed_xml_types;
    if (types.isEmpty())
        for (const ThermalBridgeInfo& info : THERMAL_BRIDGE_MAP())
            types << thermal_bridge_type_value(info.type);
    _bridge_type_by_label.clear();
    wall_situation.items.clear();
    for (const QString& t : types) {
        const ThermalBridgeInfo* info = find_thermal_bridge(t);
        if (!info)
            continue;
        const QString label = get_thermal_bridge_label(*info, lang_);
        _bridge_type_by_label.insert(label, info->type);
        wall_situation.items << label;
    }
}

void ElementForm::set_code(const QString& text)
{
    code_entry.text = _validate_code(text) ? text : QString();
}

bool ElementForm::_validate_code(const QString& text)
{
    return text.size() <= 5;
}

std::optional<CecbChoice> ElementForm::classify_cecb(SurfaceKind kind, const QString& situation,
                                                     QString* error) const
{
    const auto it = _xml_type_by_label.constFind(situation);
    const CecbRow* row = it == _xml_type_by_label.constEnd() ? nullptr
                                                             : find_cecb_row(kind, it.value());
    if (!row) {
        if (error)
            *error = QStringLiteral("Situation inconnue: ") + situation;
        return std::nullopt;
    }
    return CecbChoice{row->cecb_class, row->xml_type, row->prefix, row->u, row->b, row->color};
}

std::optional<QString> ElementForm::_get_cecb_prefix(SurfaceKind kind,
                                                     const QString& situation) const
{
    if (auto c = classify_cecb(kind, situation))
        return c->prefix;
    return std::nullopt;
}

QString ElementForm::fill(const Project& project)
{
    if (is_creation())
        return _init_creation_defaults(project);
    _load_existing_element(project);
    return {};
}

QString ElementForm::_init_creation_defaults(const Project& project)
{
    if (is_thermal_bridge_) {
        build_bridge_types();
        QString def = QStringLiteral("CustomType");
        if (const CecbRow* row = find_cecb_row(SurfaceKind::PontThermique,
                                               QStringLiteral("ThermalBridges")))
            def = row->default_xml_type.value_or(def);
        if (const ThermalBridgeInfo* info = find_thermal_bridge(def)) {
            wall_situation.current = get_thermal_bridge_label(*info, lang_);
            _current_bridge_type = info->type;
            u_entry.text = form_number_text(info->psi);
        }
        if (b_entry.text.trimmed().isEmpty())
            b_entry.text = QStringLiteral("1.0");
        b_entry.enabled = true;
        set_code(next_cecb_code(project, QStringLiteral("PCl")));
        return {};
    }

    if (setup_.default_xml_type == TREMIE) {
        if (setup_.default_kind)
            element_type.current = kind_label(*setup_.default_kind);
        const QString label = tr_key(QStringLiteral("trappe"));
        _xml_type_by_label.clear();
        _xml_type_by_label.insert(label, TREMIE);
        wall_situation.items = {label};
        wall_situation.current = label;
        wall_situation.enabled = false;
        allowed_xml_types_ = QStringList{TREMIE};
        _on_situation_change(project);
        if (setup_.inherited_orientation)
            orientation.current = orientation_text(*setup_.inherited_orientation);
        return {};
    }

    std::optional<SurfaceKind> kind = setup_.default_kind;
    if (!kind || kind == SurfaceKind::PontThermique)
        kind = current_kind();
    if (!kind)
        return {};
    element_type.current = kind_label(*kind);

    const bool child_opening = parent_id_ && *kind == SurfaceKind::Ouverture;
    if (child_opening) {
        const Surface* parent = project.get_surface_by_id(*parent_id_);
        allowed_xml_types_ =
            allowed_opening_types_for_parent_type(parent ? parent->xml_type.value_or(QString())
                                                         : QString());
        std::vector<const CecbRow*> rows;
        for (const CecbRow* row : rows_of_kind(SurfaceKind::Ouverture))
            if (allowed_xml_types_->contains(row->xml_type))
                rows.push_back(row);
        set_situations(rows, false);
    } else {
        set_situations(rows_of_kind(*kind), false);
    }

    QString error;
    // Without a default type the first situation is taken, but never the cut-out: its row comes
    // first for an SRE zone, and "add SRE" must not open as a trémie.
    wall_situation.current = wall_situation.items.value(0);
    for (const QString& label : wall_situation.items)
        if (_xml_type_by_label.value(label) != TREMIE) {
            wall_situation.current = label;
            break;
        }
    if (setup_.default_xml_type) {
        const QString& xml = *setup_.default_xml_type;
        if (allowed_xml_types_ && !allowed_xml_types_->contains(xml)) {
            error = tr(lang_, QStringLiteral("xml_not_allowed"), {{QStringLiteral("xml"), xml}});
        } else if (auto label = situation_from_xml_type(*kind, xml, lang_);
                   label && wall_situation.items.contains(*label)) {
            wall_situation.current = *label;
        }
    }
    if (child_opening && allowed_xml_types_->size() == 1)
        wall_situation.enabled = false;
    _on_situation_change(project);
    return error;
}

void ElementForm::_load_existing_element(const Project& project)
{
    if (!element_)
        return;
    const Surface& e = *element_;
    if (!e.ff_params.empty())
        ff_params_ = e.ff_params;

    if (is_thermal_bridge_) {
        build_bridge_types();
        const ThermalBridgeInfo* info = find_thermal_bridge(e.xml_type.value_or(QString()));
        if (!info)
            info = find_thermal_bridge(QStringLiteral("CustomType"));
        if (info) {
            wall_situation.current = get_thermal_bridge_label(*info, lang_);
            _current_bridge_type = info->type;
        }
        u_entry.text = optional_number_text(e.u_value);
        b_entry.text = e.b_factor ? form_number_text(*e.b_factor) : QStringLiteral("1.0");
        b_entry.enabled = true;
        set_code(e.code);
        return;
    }

    if (parent_id_ && e.kind == SurfaceKind::Ouverture) {
        const Surface* parent = project.get_surface_by_id(*parent_id_);
        if (parent) {
            allowed_xml_types_ =
                allowed_opening_types_for_parent_type(parent->xml_type.value_or(QString()));
        } else {
            // A dangling parent link: treat the opening as a top-level element.
            parent_id_.reset();
            parent_code_text_.clear();
        }
    }

    element_type.current = kind_label(e.kind);
    set_situations(rows_of_kind(e.kind), true);
    const auto own = situation_from_xml_type(e.kind, e.xml_type.value_or(QString()), lang_);
    wall_situation.current = own && wall_situation.items.contains(*own)
        ? *own
        : wall_situation.items.value(0);
    _on_situation_change(project);

    set_code(e.code);
    desc_entry.text = e.description;
    u_entry.text = optional_number_text(e.u_value);
    u_entry.enabled = e.u_value.has_value();
    if (e.temperature_next_room) {
        next_room_entry.text = form_number_text(*e.temperature_next_room);
        next_room_entry.visible = true;
    } else {
        next_room_entry.visible = false;
    }
    orientation.current = e.orientation ? orientation_text(*e.orientation) : QString();
    if (parent_id_)
        show_parent_orientation(project);
    if (e.roof_slope_deg)
        slope_entry.text = form_number_text(*e.roof_slope_deg);
    _update_ff_visibility();
}

void ElementForm::show_parent_orientation(const Project& project)
{
    // A child faces where its parent faces; its disabled box says so.
    const Surface* parent = parent_id_ ? project.get_surface_by_id(*parent_id_) : nullptr;
    if (auto o = parent && parent->orientation ? parent->orientation
                                               : setup_.inherited_orientation)
        orientation.current = orientation_text(*o);
}

void ElementForm::choose_kind(const QString& label, const Project& project)
{
    element_type.current = label;
    _on_type_change(project);
}

bool ElementForm::choose_situation(const QString& text, const Project& project)
{
    wall_situation.current = text;
    if (is_thermal_bridge_)
        return _on_bridge_type_changed();
    _on_situation_change(project);
    return true;
}

bool ElementForm::code_typed()
{
    return _update_label() && is_editing();
}

bool ElementForm::dimensions_typed()
{
    return _update_points_from_dimensions();
}

void ElementForm::_on_type_change(const Project& project)
{
    const auto kind = current_kind();
    if (!kind || is_thermal_bridge_)
        return;
    set_situations(rows_of_kind(*kind), true);
    if (!wall_situation.items.contains(wall_situation.current))
        wall_situation.current = wall_situation.items.value(0);
    if (is_creation() || !element_ || element_->kind != *kind) {
        if (auto prefix = _get_cecb_prefix(*kind, wall_situation.current))
            set_code(next_cecb_code(project, *prefix));
    }
    _on_situation_change(project);
    _update_ff_visibility();
}

void ElementForm::_on_situation_change(const Project& project)
{
    const auto type_it = _xml_type_by_label.constFind(wall_situation.current);
    if (type_it == _xml_type_by_label.constEnd())
        return;
    if (is_thermal_bridge_) {
        next_room_entry.visible = false;
        return;
    }
    const auto kind = current_kind();
    if (!kind || wall_situation.current.isEmpty())
        return;
    const auto choice = classify_cecb(*kind, wall_situation.current);
    if (!choice)
        return;
    const QString type = choice->xml_type;
    current_xml_type_ = type;

    fill_u_and_b(*kind, *choice);
    fill_orientation_choices(*kind);

    const bool towards_heated = type == TOWARDS_HEATED;
    if (parent_id_) {
        wall_situation.enabled = allowed_xml_types_ && allowed_xml_types_->size() > 1;
        orientation.enabled = false;
        show_parent_orientation(project);
        next_room_entry.visible = false;
    } else {
        wall_situation.enabled = true;
        orientation.enabled = true;
        next_room_entry.visible = towards_heated;
    }

    if (type == TREMIE) {
        if (is_creation())
            set_code(next_cecb_code(project, QStringLiteral("Tr")));
        u_entry.text.clear();
        u_entry.enabled = false;
        orientation.current.clear();
        orientation.enabled = false;
        next_room_entry.visible = false;
        return;
    }

    fill_slope(*kind, type);

    const QString own_prefix = is_editing() ? code_prefix(element_->code) : QString();
    if (is_creation() || (!own_prefix.isEmpty() && own_prefix != choice->prefix))
        set_code(next_cecb_code(project, choice->prefix));
}

void ElementForm::fill_u_and_b(SurfaceKind kind, const CecbChoice& choice)
{
    // U: an existing value survives a change of kind or situation.
    if (kind == SurfaceKind::SRE) {
        u_entry.text.clear();
        u_entry.enabled = false;
    } else {
        u_entry.enabled = true;
        if (u_entry.text.trimmed().isEmpty())
            u_entry.text = optional_number_text(choice.u);
    }

    // The catalogue decides the b-factor of every kind but a thermal bridge: the field shows
    // what the commit will store, and cannot be typed into.
    Surface probe;
    probe.kind = kind;
    probe.xml_type = choice.xml_type;
    apply_cecb(probe, true, false);
    b_entry.text = optional_number_text(probe.b_factor);
    b_entry.enabled = false;
}

void ElementForm::fill_orientation_choices(SurfaceKind kind)
{
    switch (kind) {
    case SurfaceKind::Mur:
        orientation.items = orientation_texts(false);
        if (!orientation.items.contains(orientation.current))
            orientation.current = orientation.items.value(0);
        break;
    case SurfaceKind::Toit:
        orientation.items = orientation_texts(true);
        break;
    case SurfaceKind::Plancher:
    case SurfaceKind::SRE:
        orientation.current.clear();
        orientation.enabled = false;
        break;
    default:
        break;
    }
}

void ElementForm::fill_slope(SurfaceKind kind, const QString& type)
{
    switch (kind) {
    case SurfaceKind::Mur:
        slope_entry = {QStringLiteral("90"), false, slope_entry.visible};
        break;
    case SurfaceKind::Plancher:
    case SurfaceKind::SRE:
        slope_entry = {QStringLiteral("0"), false, slope_entry.visible};
        break;
    case SurfaceKind::Toit:
        if (type == PITCHED_ROOF) {
            const bool stored = is_editing() && element_->roof_slope_deg;
            slope_entry.text =
                stored ? form_number_text(*element_->roof_slope_deg) : QStringLiteral("30");
            slope_entry.enabled = true;
        } else {
            slope_entry = {QStringLiteral("0"), false, slope_entry.visible};
        }
        break;
    default:
        slope_entry.enabled = false;
        break;
    }
}

bool ElementForm::_on_bridge_type_changed()
{
    const auto it = _bridge_type_by_label.constFind(wall_situation.current);
    if (it == _bridge_type_by_label.constEnd())
        return false;
    _current_bridge_type = it.value();
    if (const ThermalBridgeInfo* info = find_thermal_bridge(thermal_bridge_type_value(it.value())))
        u_entry.text = form_number_text(info->psi);
    return true;
}

void ElementForm::_update_ff_visibility()
{
    ff_entry.visible = !is_thermal_bridge_ && current_kind() == SurfaceKind::Ouverture;
}

bool ElementForm::_update_points_from_dimensions()
{
    if (!is_rectangle_form() || !setup_.scale || working_geometry_.points.empty())
        return false;
    const double s = *setup_.scale;
    const auto length = read_number(length_entry.text);
    const auto width = read_number(width_entry.text);
    // A zero or negative size would leave a rectangle without area.
    if (!length || !width || *length <= 0 || *width <= 0 || !(s > 0))
        return false;
    if (!_initial_top_left) {
        if (!working_geometry_.points.front())
            return false;
        _initial_top_left = *working_geometry_.points.front();
    }
    const Point a = *_initial_top_left;
    const double dx = *length / s, dy = *width / s;
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return false;
    working_geometry_.points = {Point{a.x, a.y}, Point{a.x + dx, a.y}, Point{a.x + dx, a.y + dy},
                                Point{a.x, a.y + dy}};
    _update_area_label();
    return true;
}

void ElementForm::_update_area_label()
{
    const double s = scale_or(1.0);
    area_ = polygon_area(working_geometry_.points) * s * s;
}

double ElementForm::_get_length() const
{
    return rounded_extent(true);
}

double ElementForm::_get_width() const
{
    return rounded_extent(false);
}

double ElementForm::rounded_extent(bool along_x) const
{
    if (!working_geometry_.is_rectangle || !setup_.scale)
        return 0.0;
    const auto pts = working_geometry_.solid_points();
    if (pts.empty())
        return 0.0;
    const auto coord = [along_x](const Point& p) { return along_x ? p.x : p.y; };
    const auto [lo, hi] = std::minmax_element(
        pts.begin(), pts.end(), [&](const Point& a, const Point& b) { return coord(a) < coord(b); });
    double v = 0.0;
    parse_user_number(format_fixed((coord(*hi) - coord(*lo)) * *setup_.scale, 2), &v);
    return v;
}

bool ElementForm::_update_label()
{
    const QString code = code_entry.text.trimmed();
    if (code.isEmpty())
        return false;
    working_geometry_.label = code;
    return true;
}

double ElementForm::ff_calculator_width_cm() const
{
    return read_number(length_entry.text).value_or(0.0) * 100.0;
}

double ElementForm::ff_calculator_height_cm() const
{
    return read_number(width_entry.text).value_or(0.0) * 100.0;
}

void ElementForm::apply_ff_result(const FfParams& record)
{
    ff_params_ = record;
    for (const auto& [key, value] : record) {
        if (key == QLatin1String("ff"))
            ff_entry.text = form_rounded_text(1.0 - value, 2);
        else if (key == QLatin1String("width"))
            length_entry.text = form_number_text(value / 100.0);
        else if (key == QLatin1String("height"))
            width_entry.text = form_number_text(value / 100.0);
    }
    _update_points_from_dimensions();
}

ElementCommit ElementForm::commit(Project& project)
{
    ElementCommit out;
    const auto refuse = [&out](const QString& title, const QString& message) {
        out.ok = false;
        out.title = title;
        out.message = message;
        return out;
    };
    const QString error_title = tr_key(QStringLiteral("error"));
    if (!geometry_is_valid(working_geometry_))
        return refuse(error_title, QStringLiteral("Invalid geometry"));

    const bool has_scale = setup_.scale && std::isfinite(*setup_.scale);
    const double s = has_scale ? *setup_.scale : 1.0;
    Surface& n = out.surface;
    n.parent_id = parent_id_;
    n.original_code = element_ ? element_->original_code : std::nullopt;
    n.show_lengths = show_lengths;
    n.show_area = show_area;
    n.code = code_entry.text.trimmed();
    n.description = desc_entry.text.trimmed();

    if (is_thermal_bridge_) {
        const auto psi = read_number(u_entry.text);
        if (!psi)
            return refuse(error_title, tr_key(QStringLiteral("invalid_psi")));
        n.geometry = working_geometry_;
        n.area_gross = has_scale ? polyline_length(working_geometry_.points) * s : area_;
        fill_bridge(n, *psi);
        out.ok = true;
        return out;
    }

    const auto kind = current_kind();
    QString cecb_error = QStringLiteral("Situation inconnue: ") + wall_situation.current;
    const auto choice = kind ? classify_cecb(*kind, wall_situation.current, &cecb_error)
                             : std::optional<CecbChoice>();
    if (!choice)
        return refuse(tr_key(QStringLiteral("cecb")), cecb_error);
    if (n.code.isEmpty())
        return refuse(error_title, tr_key(QStringLiteral("code_required")));
    if (!_validate_code(n.code))
        return refuse(error_title, tr_key(QStringLiteral("code_too_long")));

    const QString type = choice->xml_type;
    read_typed_values(n, *kind, type);
    if (*kind == SurfaceKind::Mur && !n.orientation && type != TREMIE)
        return refuse(tr_key(QStringLiteral("orientation_required_title")),
                      tr_key(QStringLiteral("wall_orientation_required")));

    working_geometry_.label = n.code;
    n.geometry = working_geometry_;
    n.area_gross = has_scale ? polygon_area(working_geometry_.points) * s * s : area_;
    n.kind = *kind;
    n.situation = wall_situation.current;
    n.cecb_class = choice->cecb_class;
    n.xml_type = type;
    const auto glazing = read_number(ff_entry.text);
    n.frame_fraction = glazing ? 1.0 - *glazing : 0.3;
    n.ff_params = ff_params_.value_or(FfParams{});

    QString apply_error;
    if (!apply_cecb(n, true, false, &apply_error))
        return refuse(tr_key(QStringLiteral("cecb")), apply_error);

    write_back_display(project, n, choice->prefix);
    out.ok = true;
    return out;
}

void ElementForm::fill_bridge(Surface& n, double psi) const
{
    n.kind = SurfaceKind::PontThermique;
    n.situation = QStringLiteral("Linéaire");
    n.cecb_class = QStringLiteral("ThermalBridgeLinear");
    n.xml_type = thermal_bridge_type_value(
        _current_bridge_type.value_or(ThermalBridgeType::CustomType));
    n.u_value = psi;
    n.b_factor = read_number(b_entry.text).value_or(1.0);
}

void ElementForm::read_typed_values(Surface& n, SurfaceKind kind, const QString& type) const
{
    if (kind != SurfaceKind::SRE)
        n.u_value = read_number(u_entry.text);
    if (type == TOWARDS_HEATED)
        n.temperature_next_room = read_number(next_room_entry.text).value_or(20.0);
    if (kind == SurfaceKind::Mur || kind == SurfaceKind::Toit || kind == SurfaceKind::Ouverture) {
        n.orientation = orientation_from_label(orientation.current);
        if (orientation.current.isEmpty() && is_editing())
            n.orientation = element_->orientation;
    }
    if (kind == SurfaceKind::Toit && type == PITCHED_ROOF)
        n.roof_slope_deg = read_number(slope_entry.text);
    // An element inside another takes the parent's orientation and next-room temperature.
    if (parent_id_) {
        if (setup_.inherited_orientation)
            n.orientation = setup_.inherited_orientation;
        if (setup_.inherited_temperature)
            n.temperature_next_room = setup_.inherited_temperature;
    }
}

void ElementForm::write_back_display(Project& project, Surface& n, const QString& prefix) const
{
    if (is_group()) {
        for (const QString& id : setup_.group_ids)
            if (Surface* m = project.get_surface_by_id(id)) {
                m->show_lengths = show_lengths;
                m->show_area = show_area;
            }
    } else if (element_) {
        if (Surface* e = project.get_surface_by_id(element_->id)) {
            e->show_lengths = show_lengths;
            e->show_area = show_area;
            e->roof_slope_deg = n.roof_slope_deg;
        }
        // A changed member leaves its family under a fresh code.
        if (was_grouped_ && _is_different_from_original(n)) {
            n.original_code.reset();
            n.code = next_cecb_code(project, prefix);
            n.geometry->label = n.code;
        }
    }
}

bool ElementForm::_is_different_from_original(const Surface& updated) const
{
    if (!element_)
        return true;
    const Surface& o = *element_;
    if (o.kind != updated.kind || o.situation != updated.situation
        || o.cecb_class != updated.cecb_class || o.xml_type != updated.xml_type
        || o.orientation != updated.orientation || o.u_value != updated.u_value
        || o.b_factor != updated.b_factor || o.description != updated.description)
        return true;
    if (!o.geometry || !updated.geometry)
        return o.geometry.has_value() != updated.geometry.has_value();
    const auto before = o.geometry->solid_points();
    const auto after = updated.geometry->solid_points();
    if (o.geometry->is_rectangle) {
        if (before.size() < 3 || after.size() < 3)
            return before != after;
        return std::abs(before[2].x - before[0].x) != std::abs(after[2].x - after[0].x)
            || std::abs(before[2].y - before[0].y) != std::abs(after[2].y - after[0].y);
    }
    return moved_to_origin(before) != moved_to_origin(after);
}

} // namespace veltrac
