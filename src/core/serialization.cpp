/*
 * Turns a Project into a JSON record and text and back, and takes plan files into the project as
 * Base64. Saving runs from project_to_dict through write_record to an atomic file write; loading
 * runs from a size-limited read through the in-place parse to dict_to_project, which hands nested
 * records to their own functions. A FieldReader for each record keeps the first error, so a load
 * gives a whole project or none. Embedded texts are pointed to while writing, so a ProjectRecord
 * must live until its text is made. apply_record_rules comes last because it needs the plans and
 * surfaces complete.
 */
#include "serialization.h"

#include "json_util.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>


#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace veltrac {

namespace {

using rapidjson::SizeType;
using rapidjson::Value;

// ---------------------------------------------------------------------------------------------
// Writing

Value text_value(const QString& s, JsonAllocator& a)
{
    // Passing the allocator makes the value copy the bytes; without it the value would point into
    // u, which is gone on return.
    const QByteArray u = s.toUtf8();
    return Value(u.constData(), SizeType(u.size()), a);
}

Value opt_text_value(const std::optional<QString>& s, JsonAllocator& a)
{
    return s ? text_value(*s, a) : Value();
}

// JSON has no NaN or infinity. An optional real that is not finite is written as null; a
// required one as `fallback`, since a null there would make the file unreadable.
Value opt_real_value(const std::optional<double>& v)
{
    return v && std::isfinite(*v) ? Value(*v) : Value();
}

double finite_or(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

// A Base64 text is referred to, not copied.
Value shared_text_value(const std::optional<QByteArray>& s)
{
    if (!s)
        return Value();
    // The value holds only a pointer, so the buffer has to outlive the record. project_to_dict
    // sees to that by keeping the same byte arrays in rec.texts.
    return Value(rapidjson::StringRef(s->constData(), SizeType(s->size())));
}

// True when any byte needs a JSON escape ('"', '\\' or a control character); eight bytes per
// step, since embedded images make most of a project file.
bool needs_escape(const char* s, std::size_t n)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        // Copied through memcpy because s + i need not be aligned for an eight-byte read.
        std::memcpy(&w, s + i, 8);
        // Sets the top bit of each byte below 0x20: 0x0A - 0x20 gives 0xEA, top bit set, while 'A'
        // gives 0x21. The ~w term drops bytes from 0x80 up, so UTF-8 text is not flagged. A borrow
        // can mark the next byte wrongly, but only after a real hit, so the yes or no stays right.
        const std::uint64_t below_space = (w - ones * 0x20) & ~w & highs;
        // The XOR turns a quote into a zero byte, and the test below finds zero bytes: 0 - 1 gives
        // 0xFF with the top bit set. The next line does the same for the backslash.
        const std::uint64_t q = w ^ (ones * '"');
        const std::uint64_t b = w ^ (ones * '\\');
        if (below_space | ((q - ones) & ~q & highs) | ((b - ones) & ~b & highs))
            return true;
    }
    // The last bytes, at most seven, are tested one by one.
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == '"' || c == '\\')
            return true;
    }
    return false;
}

// The document writer: long strings that need no escape are copied in one block instead of
// byte by byte.
class ProjectJsonWriter : public JsonPrettyWriter {
public:
    using JsonPrettyWriter::JsonPrettyWriter;
    // Hides the base method instead of overriding it. It is reached because Accept is a template
    // that calls the writer by its own type; through a reference to the base class the block copy
    // would be skipped.
    bool String(const Ch* str, SizeType length, bool copy = false)
    {
        // Short strings and those with something to escape take the ordinary path, which also
        // writes the escapes.
        if (length < 64 || needs_escape(str, length))
            return JsonPrettyWriter::String(str, length, copy);
        // Writes the comma or colon, line break and indent due before this value, so it must come
        // before the quotes.
        PrettyPrefix(rapidjson::kStringType);
        // Makes room for the text and its two quotes in one step: 100 bytes of text take 102.
        Ch* out = os_->Push(std::size_t(length) + 2);
        out[0] = '"';
        std::memcpy(out + 1, str, length);
        out[length + 1] = '"';
        return true;
    }
};

std::size_t estimated_size(const Project& project)
{
    // Only a starting size, since the buffer grows when it falls short. Ten surfaces and two
    // dimensions without plans give 4096 + 15360 + 1024 = 20480 bytes; embedded texts are added at
    // their full length.
    std::size_t n = 4096 + project.surfaces.size() * 1536 + project.dimensions.size() * 512;
    for (const Plan& p : project.plans)
        n += 1024 + std::size_t(p.image_data ? p.image_data->size() : 0)
             + std::size_t(p.dxf_data ? p.dxf_data->size() : 0)
             + std::size_t(p.pdf_segments ? p.pdf_segments->size() : 0);
    return n;
}

// Writes into `buf`; the caller decides whether the bytes need to outlive it.
void write_record(const Value& record, rapidjson::StringBuffer& buf, std::size_t reserve)
{
    // Room is made once up front, so a large project is not copied again and again while the
    // buffer grows.
    buf.Reserve(reserve);
    ProjectJsonWriter writer(buf);
    record.Accept(writer);
}

// ---------------------------------------------------------------------------------------------
// Reading

// Reads the fields of one record object and keeps the first error. Every accessor checks the
// JSON type, so a wrong type is reported instead of being read as something else.
class FieldReader {
public:
    FieldReader(const Value& obj, const QString& where, QString* error)
        : obj_(obj), where_(where), error_(error)
    {
        // Failing here also guards the lookups: get returns nothing once the reader has failed, so
        // FindMember is not called on a value that is no object. The reader keeps a reference to
        // obj, which must outlive it.
        if (!obj.IsObject())
            fail(QStringLiteral("%1 is not an object").arg(where_));
    }

    bool ok() const { return !failed_; }

    void fail(const QString& message)
    {
        // Later errors are dropped, so the message names the first problem met. Callers can
        // therefore read field after field without tests and ask ok() once at the end.
        if (failed_)
            return;
        failed_ = true;
        if (error_)
            *error_ = message;
    }

    // The value of a key, or nullptr when it is missing (an error when required).
    const Value* get(const char* key, bool required)
    {
        if (failed_)
            return nullptr;
        const auto it = obj_.FindMember(key);
        if (it == obj_.MemberEnd()) {
            if (required)
                fail(QStringLiteral("%1 has no \"%2\"").arg(where_, QLatin1String(key)));
            return nullptr;
        }
        return &it->value;
    }

    // A value that is not null, or nullptr when missing or null: a null counts as missing
    // where the key may be missing, and is a wrong type (`what` is expected) where it is
    // required.
    const Value* present(const char* key, bool required, const char* what = "")
    {
        const Value* v = get(key, required);
        if (v && v->IsNull()) {
            if (required)
                wrong_type(key, what);
            return nullptr;
        }
        return v;
    }

    void wrong_type(const char* key, const char* what)
    {
        fail(QStringLiteral("%1: \"%2\" must be %3")
                 .arg(where_, QLatin1String(key), QLatin1String(what)));
    }

    QString text(const char* key, bool required, const QString& fallback = {})
    {
        const Value* v = present(key, required, "a text");
        if (!v)
            return fallback;
        if (!v->IsString()) {
            wrong_type(key, "a text");
            return fallback;
        }
        return to_qstring(*v);
    }

    // Text or null; `required` asks only for the key.
    std::optional<QString> opt_text(const char* key, bool required)
    {
        const Value* v = get(key, required);
        if (!v || v->IsNull())
            return std::nullopt;
        if (!v->IsString()) {
            wrong_type(key, "a text or null");
            return std::nullopt;
        }
        return to_qstring(*v);
    }

    double real(const char* key, bool required, double fallback)
    {
        const Value* v = present(key, required, "a number");
        if (!v)
            return fallback;
        if (!v->IsNumber()) {
            wrong_type(key, "a number");
            return fallback;
        }
        return v->GetDouble();
    }

    std::optional<double> opt_real(const char* key)
    {
        // Missing and null both read as no value, which matches opt_real_value writing null for a
        // number that is absent or not finite.
        const Value* v = get(key, false);
        if (!v || v->IsNull())
            return std::nullopt;
        if (!v->IsNumber()) {
            wrong_type(key, "a number or null");
            return std::nullopt;
        }
        return v->GetDouble();
    }

    // Any number with a whole value in the range of int; null counts as missing.
    int whole(const char* key, int fallback)
    {
        const Value* v = get(key, false);
        if (!v || v->IsNull())
            return fallback;
        // Whole numbers in range take this short way; the rest are examined as reals below.
        if (v->IsInt())
            return v->GetInt();
        if (v->IsNumber()) {
            const double d = v->GetDouble();
            // Accepts 90.0 as 90 and refuses 90.5. The range is tested before the conversion
            // because turning a real outside the range of int into an int is undefined.
            if (d == std::floor(d) && d >= -2147483648.0 && d <= 2147483647.0)
                return int(d);
        }
        wrong_type(key, "a whole number");
        return fallback;
    }

    bool flag(const char* key, bool fallback)
    {
        const Value* v = get(key, false);
        if (!v || v->IsNull())
            return fallback;
        if (!v->IsBool()) {
            wrong_type(key, "true or false");
            return fallback;
        }
        return v->GetBool();
    }

    // The required nested "geometry" record, named "<where> geometry" in messages.
    std::optional<Geometry> geometry()
    {
        const Value* g = get("geometry", true);
        if (!g)
            return std::nullopt;
        QString message;
        // The nested reader reports into a local text, which then goes through fail, so the first
        // error of this record still wins and this reader knows that it failed.
        auto geometry = dict_to_geometry(*g, &message, where_ + QStringLiteral(" geometry"));
        if (!geometry)
            fail(message);
        return geometry;
    }

    static QString to_qstring(const Value& v)
    {
        // The stored length is used, so a text holding a zero character is not cut there.
        return QString::fromUtf8(v.GetString(), qsizetype(v.GetStringLength()));
    }

private:
    const Value& obj_;
    QString where_;
    QString* error_;
    bool failed_ = false;
};

QString numbered(const char* what, std::size_t index)
{
    // Messages count from 1: index 0 becomes "plan 1".
    return QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(index + 1);
}

// Elements whose parent is missing lose the link; so does the element that closes a parent
// cycle (met walking up from the first of its members in file order), since code that walks
// the parent links of a damaged file would otherwise never end.
void repair_parent_links(std::vector<Surface>& surfaces)
{
    std::unordered_map<QString, std::size_t> index;
    index.reserve(surfaces.size());
    // When two elements share an id, emplace keeps the first, and links to that id lead to it.
    for (std::size_t i = 0; i < surfaces.size(); ++i)
        index.emplace(surfaces[i].id, i);
    for (Surface& s : surfaces)
        if (s.parent_id && !index.count(*s.parent_id))
            s.parent_id.reset();
    // Unseen is not visited yet, OnPath belongs to the walk under way, and Done was covered by an
    // earlier walk and is known to end. Meeting OnPath therefore means a cycle, while meeting Done
    // is harmless.
    enum : char { Unseen, OnPath, Done };
    std::vector<char> state(surfaces.size(), Unseen);
    std::vector<std::size_t> path;
    for (std::size_t i = 0; i < surfaces.size(); ++i) {
        std::size_t at = i;
        // Each element is entered once over all walks, so the work grows with the number of
        // elements even for long chains. For A under B, B under C and C under A, the walk from A
        // reaches C, finds A still OnPath and clears the link of C; A under B under C remains.
        while (state[at] == Unseen) {
            state[at] = OnPath;
            path.push_back(at);
            if (!surfaces[at].parent_id)
                break;
            // The lookup cannot fail, since links to unknown ids were cleared above.
            const std::size_t up = index.at(*surfaces[at].parent_id);
            if (state[up] == OnPath) {
                surfaces[at].parent_id.reset();
                break;
            }
            at = up;
        }
        // Marked only after the walk ends: marked earlier, its own elements would no longer show a
        // cycle.
        for (std::size_t j : path)
            state[j] = Done;
        path.clear();
    }
}

} // namespace

// -------------------------------------------------------------------------------------------------
// Record form

Value geometry_to_dict(const Geometry& g, JsonAllocator& a)
{
    Value d(rapidjson::kObjectType);
    // Keys given as literals are stored by reference, which lasts because literals do; texts made
    // from a QString are copied by text_value.
    d.AddMember("source", text_value(g.source, a), a);
    d.AddMember("type", text_value(g.type, a), a);
    Value points(rapidjson::kArrayType);
    points.Reserve(SizeType(g.points.size()), a);
    for (const auto& p : g.points) {
        // A missing point is written as null to keep its place in the list, and dict_to_geometry
        // reads it back as a missing point.
        if (!p) {
            points.PushBack(Value(), a);
            continue;
        }
        Value xy(rapidjson::kArrayType);
        xy.Reserve(2, a);
        // Each coordinate is replaced on its own: a point with x not finite and y 2.5 becomes 0.0
        // and 2.5.
        xy.PushBack(finite_or(p->x, 0.0), a).PushBack(finite_or(p->y, 0.0), a);
        points.PushBack(xy, a);
    }
    // AddMember takes the array over and leaves a null behind, so points has to be complete before
    // this line. The same holds for the other arrays and objects built here.
    d.AddMember("points", points, a);
    d.AddMember("is_rectangle", g.is_rectangle, a);
    d.AddMember("label", text_value(g.label, a), a);
    return d;
}

Value surface_to_dict(const Surface& s, JsonAllocator& a)
{
    Value d(rapidjson::kObjectType);
    d.AddMember("id", text_value(s.id, a), a);
    d.AddMember("code", text_value(s.code, a), a);
    d.AddMember("original_code", opt_text_value(s.original_code, a), a);
    d.AddMember("description", text_value(s.description, a), a);
    d.AddMember("kind", text_value(kind_value(s.kind), a), a);
    d.AddMember("situation", text_value(s.situation, a), a);
    d.AddMember("cecb_class", opt_text_value(s.cecb_class, a), a);
    d.AddMember("xml_type", opt_text_value(s.xml_type, a), a);
    d.AddMember("u_value", opt_real_value(s.u_value), a);
    d.AddMember("b_factor", opt_real_value(s.b_factor), a);
    d.AddMember("temperature_next_room", opt_real_value(s.temperature_next_room), a);
    d.AddMember("orientation",
                s.orientation ? text_value(orientation_value(*s.orientation), a) : Value(), a);
    d.AddMember("frame_fraction", opt_real_value(s.frame_fraction), a);
    Value ff(rapidjson::kObjectType);
    // Written in stored order. dict_to_surface appends in file order, so the list comes back in
    // the same sequence.
    for (const auto& [key, value] : s.ff_params)
        ff.AddMember(text_value(key, a), Value(finite_or(value, 0.0)), a);
    d.AddMember("ff_params", ff, a);
    d.AddMember("area_gross", finite_or(s.area_gross, 0.0), a);
    d.AddMember("roof_slope_deg", opt_real_value(s.roof_slope_deg), a);
    d.AddMember("parent_id", opt_text_value(s.parent_id, a), a);
    d.AddMember("geometry", s.geometry ? geometry_to_dict(*s.geometry, a) : Value(), a);
    d.AddMember("show_lengths", s.show_lengths, a);
    d.AddMember("show_area", s.show_area, a);
    return d;
}

Value dimension_to_dict(const Dimension& dim, JsonAllocator& a)
{
    Value d(rapidjson::kObjectType);
    d.AddMember("geometry", geometry_to_dict(dim.geometry, a), a);
    d.AddMember("length", finite_or(dim.length, 0.0), a);
    return d;
}

Value plan_to_dict(const Plan& p, JsonAllocator& a)
{
    Value d(rapidjson::kObjectType);
    d.AddMember("id", text_value(p.id, a), a);
    d.AddMember("name", text_value(p.name, a), a);
    // The path is the only reference to the background of a plan whose file could not be
    // embedded; once the data is embedded the path is dropped.
    const bool embedded = p.image_data || p.dxf_data;
    d.AddMember("filepath", embedded ? Value() : opt_text_value(p.filepath, a), a);
    // The fallback must be above zero, because read_plan_sheet refuses a scale that is not
    // positive and the saved file could not be opened again.
    d.AddMember("scale_m_per_pixel", finite_or(p.scale_m_per_pixel, p.filepath ? 0.05 : 0.01), a);
    d.AddMember("offset_x", finite_or(p.offset_x, 0.0), a);
    d.AddMember("offset_y", finite_or(p.offset_y, 0.0), a);
    d.AddMember("zoom", finite_or(p.zoom, 1.0), a);
    d.AddMember("rotation_deg", p.rotation_deg, a);
    d.AddMember("pdf_page", p.pdf_page, a);
    d.AddMember("image_data", shared_text_value(p.image_data), a);
    d.AddMember("dxf_data", shared_text_value(p.dxf_data), a);
    // Keys of PDF sheets only: other plans are written as before.
    if (p.pdf_dpi > 0)
        d.AddMember("pdf_dpi", p.pdf_dpi, a);
    if (p.pdf_source)
        d.AddMember("pdf_source", text_value(*p.pdf_source, a), a);
    if (p.pdf_segments)
        d.AddMember("pdf_segments", shared_text_value(p.pdf_segments), a);
    // Keys of DXF sheets made upright and of sheets whose layers were chosen.
    if (p.dxf_placement) {
        Value placement(rapidjson::kObjectType);
        placement.AddMember("upright", true, a);
        placement.AddMember("origin_x", finite_or(p.dxf_placement->origin_x, 0.0), a);
        placement.AddMember("origin_y", finite_or(p.dxf_placement->origin_y, 0.0), a);
        placement.AddMember("metres_per_unit", finite_or(p.dxf_placement->metres_per_unit, 0.0),
                            a);
        d.AddMember("dxf_placement", placement, a);
    }
    // An empty list is written too: a list that hides nothing is kept apart from no list at all,
    // and read_dxf_hidden_layers keeps the same difference.
    if (p.dxf_hidden_layers) {
        Value hidden(rapidjson::kArrayType);
        for (const QString& name : *p.dxf_hidden_layers)
            hidden.PushBack(text_value(name, a), a);
        d.AddMember("dxf_hidden_layers", hidden, a);
    }
    if (p.facade_orientation)
        d.AddMember("facade_orientation", text_value(orientation_value(*p.facade_orientation), a),
                    a);
    return d;
}

// Brings the plans into the given order and keeps only ids that exist. With plans a and b and the
// order b, x, plan_order becomes just b. The plans must all be inserted before this call, or their
// ids would be dropped as unknown.
void apply_record_rules(Project& project, const QStringList& plan_order)
{
    project.plans.reorder(plan_order);
    project.plan_order.clear();
    for (const QString& id : plan_order)
        if (project.plans.contains(id))
            project.plan_order << id;
    // An order that names no plan counts as none, as the opener treats an empty one; kept
    // empty it would read back as all plans, and the file would change with every save.
    if (project.plan_order.isEmpty())
        project.plan_order = project.plans.ids();
    repair_parent_links(project.surfaces);
}

ProjectRecord project_to_dict(const Project& project)
{
    ProjectRecord rec;
    rapidjson::Document& doc = rec.doc;
    // Every value below takes its memory from this allocator, which belongs to the document, so
    // parts of the record cannot be used after rec is gone.
    JsonAllocator& a = doc.GetAllocator();
    doc.SetObject();
    doc.AddMember("file_version", FILE_VERSION, a);
    doc.AddMember("name", text_value(project.name, a), a);
    doc.AddMember("cecb_version", text_value(project.cecb_version, a), a);
    Value plans(rapidjson::kObjectType);
    for (const Plan& p : project.plans) {
        plans.AddMember(text_value(p.id, a), plan_to_dict(p, a), a);
        // plan_to_dict stored only a pointer to these bytes. Keeping the byte array here shares
        // its buffer without copying it, so the pointer stays good even if the project drops or
        // changes its own.
        if (p.image_data)
            rec.texts.push_back(*p.image_data);
        if (p.dxf_data)
            rec.texts.push_back(*p.dxf_data);
        if (p.pdf_segments)
            rec.texts.push_back(*p.pdf_segments);
    }
    doc.AddMember("plans", plans, a);
    doc.AddMember("active_plan_id", opt_text_value(project.active_plan_id, a), a);
    Value order(rapidjson::kArrayType);
    for (const QString& id : project.plan_order)
        order.PushBack(text_value(id, a), a);
    doc.AddMember("plan_order", order, a);
    doc.AddMember("theme", text_value(project.theme, a), a);
    Value surfaces(rapidjson::kArrayType);
    surfaces.Reserve(SizeType(project.surfaces.size()), a);
    for (const Surface& s : project.surfaces)
        surfaces.PushBack(surface_to_dict(s, a), a);
    doc.AddMember("surfaces", surfaces, a);
    Value dims(rapidjson::kArrayType);
    for (const Dimension& dim : project.dimensions)
        dims.PushBack(dimension_to_dict(dim, a), a);
    doc.AddMember("dimensions", dims, a);
    return rec;
}

std::optional<Geometry> dict_to_geometry(const Value& d, QString* error, const QString& where)
{
    FieldReader r(d, where, error);
    Geometry g;
    g.source = r.text("source", true);
    g.type = r.text("type", true);
    // The unknown type is cut to 40 characters, so a damaged file cannot flood the message.
    if (r.ok() && g.type != QLatin1String("polygon") && g.type != QLatin1String("polyline"))
        r.fail(QStringLiteral("%1: type \"%2\" is not known").arg(where, g.type.left(40)));
    if (const Value* pts = r.present("points", false)) {
        if (!pts->IsArray()) {
            r.wrong_type("points", "a list");
        } else {
            g.points.reserve(pts->Size());
            SizeType i = 0;
            for (const Value& p : pts->GetArray()) {
                if (p.IsNull()) {
                    g.points.emplace_back(std::nullopt);
                } else if (p.IsArray() && p.Size() == 2 && p[0].IsNumber() && p[1].IsNumber()) {
                    g.points.emplace_back(Point{p[0].GetDouble(), p[1].GetDouble()});
                } else {
                    // i counts from 0 and the message from 1: a bad third entry is told as point
                    // 3. Reading stops there, and the failed reader makes the function return
                    // nothing.
                    r.fail(QStringLiteral("%1: point %2 must be a pair of numbers or null")
                               .arg(where)
                               .arg(i + 1));
                    break;
                }
                ++i;
            }
        }
    }
    g.is_rectangle = r.flag("is_rectangle", false);
    g.label = r.text("label", false);
    if (!r.ok())
        return std::nullopt;
    return g;
}

std::optional<Surface> dict_to_surface(const Value& d, QString* error, const QString& where)
{
    FieldReader r(d, where, error);
    Surface s;
    s.id = r.text("id", true);
    s.code = r.text("code", true);
    s.original_code = r.opt_text("original_code", false);
    s.description = r.text("description", false);
    const QString kind = r.text("kind", true);
    // After an earlier error kind is only the empty fallback, so it is not looked up.
    if (r.ok()) {
        if (const auto k = kind_from_value(kind))
            s.kind = *k;
        else
            r.fail(QStringLiteral("%1: kind \"%2\" is not known").arg(where, kind));
    }
    s.situation = r.text("situation", false);
    // This key and xml_type must be there but may be null, which is how surface_to_dict writes an
    // absent one. A file without the key is refused.
    s.cecb_class = r.opt_text("cecb_class", true);
    s.xml_type = r.opt_text("xml_type", true);
    s.u_value = r.opt_real("u_value");
    s.b_factor = r.opt_real("b_factor");
    s.temperature_next_room = r.opt_real("temperature_next_room");
    // An empty text counts as no orientation; any other text has to be a known one.
    if (const auto o = r.opt_text("orientation", false); o && !o->isEmpty()) {
        if (const auto v = orientation_from_value(*o))
            s.orientation = *v;
        else
            r.fail(QStringLiteral("%1: orientation \"%2\" is not known").arg(where, *o));
    }
    s.frame_fraction = r.opt_real("frame_fraction");
    if (const Value* ff = r.present("ff_params", false)) {
        if (!ff->IsObject()) {
            r.wrong_type("ff_params", "an object");
        } else {
            for (const auto& m : ff->GetObject()) {
                if (!m.value.IsNumber()) {
                    r.fail(QStringLiteral("%1: \"ff_params\" value \"%2\" must be a number")
                               .arg(where, FieldReader::to_qstring(m.name)));
                    break;
                }
                // Appended without looking for an earlier entry of the same name, so a key that
                // occurs twice gives two entries.
                s.ff_params.emplace_back(FieldReader::to_qstring(m.name), m.value.GetDouble());
            }
        }
    }
    s.area_gross = r.real("area_gross", true, 0.0);
    s.roof_slope_deg = r.opt_real("roof_slope_deg");
    s.parent_id = r.opt_text("parent_id", false);
    s.geometry = r.geometry();
    // Files without the two display flags show both lengths and area.
    s.show_lengths = r.flag("show_lengths", true);
    s.show_area = r.flag("show_area", true);
    if (!r.ok())
        return std::nullopt;
    return s;
}

std::optional<Dimension> dict_to_dimension(const Value& d, QString* error, const QString& where)
{
    FieldReader r(d, where, error);
    Dimension dim;
    // When the geometry cannot be read the reader has already failed, so the ok() test below
    // returns nothing and the empty geometry goes nowhere.
    if (auto geometry = r.geometry())
        dim.geometry = std::move(*geometry);
    dim.length = r.real("length", true, 0.0);
    if (!r.ok())
        return std::nullopt;
    return dim;
}

namespace {

// The parts of a plan record after its id, name and path, read in this order so that the
// first error met stays the one told.

// Scale, view, turn, PDF page and facade orientation.
void read_plan_sheet(FieldReader& r, Plan& p, const QString& where)
{
    // The fallback is the scale the Plan was constructed with, which is why dict_to_plan builds
    // the plan from its path before calling this.
    p.scale_m_per_pixel = r.real("scale_m_per_pixel", false, p.scale_m_per_pixel);
    // Every measurement of the sheet is a multiple of its scale.
    if (r.ok() && !(p.scale_m_per_pixel > 0.0 && std::isfinite(p.scale_m_per_pixel)))
        r.fail(QStringLiteral("%1: \"scale_m_per_pixel\" must be a positive number").arg(where));
    p.offset_x = r.real("offset_x", false, 0.0);
    p.offset_y = r.real("offset_y", false, 0.0);
    // The comparison is written as a negation so that a zoom that is not a number is caught along
    // with zero and negative ones.
    p.zoom = r.real("zoom", false, 1.0);
    // Only a view setting: one that shows nothing reads as the starting zoom.
    if (!(p.zoom > 0.0))
        p.zoom = 1.0;
    p.rotation_deg = r.whole("rotation_deg", 0);
    // A sheet turns in quarter turns; any other angle would tilt and grow the picture.
    if (r.ok() && p.rotation_deg != 0 && p.rotation_deg != 90 && p.rotation_deg != 180
        && p.rotation_deg != 270)
        r.fail(QStringLiteral("%1: \"rotation_deg\" must be 0, 90, 180 or 270, not %2")
                   .arg(where)
                   .arg(p.rotation_deg));
    p.pdf_page = r.whole("pdf_page", 0);
    if (r.ok() && p.pdf_page < 0)
        r.fail(QStringLiteral("%1: \"pdf_page\" must be 0 or more, not %2")
                   .arg(where)
                   .arg(p.pdf_page));
    // A missing key gives 0, and plan_to_dict leaves the key out for 0, so plans without this
    // value keep the same record.
    p.pdf_dpi = r.whole("pdf_dpi", 0);
    if (r.ok() && p.pdf_dpi < 0)
        r.fail(QStringLiteral("%1: \"pdf_dpi\" must be 0 or more, not %2").arg(where).arg(p.pdf_dpi));
    p.pdf_source = r.opt_text("pdf_source", false);
    if (const auto o = r.opt_text("facade_orientation", false)) {
        const auto v = orientation_from_value(*o);
        // A horizontal orientation is known but refused here, with the same message as an unknown
        // text.
        if (v && *v != Orientation::Horizontal)
            p.facade_orientation = *v;
        else
            r.fail(QStringLiteral("%1: \"facade_orientation\" must be one of the eight compass "
                                  "orientations, not \"%2\"")
                       .arg(where, *o));
    }
}

// The embedded files, each kept as the text it is stored as.
void read_plan_embedded(FieldReader& r, Plan& p)
{
    // Pairs each key with the field it fills, so the three share one type check. Null or missing
    // leaves the field unset, while an empty text gives a field that is set but empty.
    for (auto [key, field] : {std::pair{"image_data", &p.image_data},
                              std::pair{"dxf_data", &p.dxf_data},
                              std::pair{"pdf_segments", &p.pdf_segments}}) {
        const Value* v = r.present(key, false);
        if (!v)
            continue;
        if (!v->IsString()) {
            r.wrong_type(key, "a text or null");
            break;
        }
        // The one copy of an embedded file: out of the parsed document into the plan.
        *field = QByteArray(v->GetString(), qsizetype(v->GetStringLength()));
    }
}

// False when the drawing's placement is there but cannot be read.
bool read_dxf_placement(FieldReader& r, Plan& p, const QString& where, QString* error)
{
    if (const Value* v = r.present("dxf_placement", false)) {
        // This second reader writes to the same error text. It cannot replace an earlier message,
        // since present returns nothing once r has failed. Its own failure is unknown to r, so it
        // is passed on through the return value.
        FieldReader placement(*v, where + QStringLiteral(" dxf_placement"), error);
        Plan::DxfPlacement at;
        at.origin_x = placement.real("origin_x", true, 0.0);
        at.origin_y = placement.real("origin_y", true, 0.0);
        at.metres_per_unit = placement.real("metres_per_unit", false, 0.0);
        // A missing "upright" counts as false and is refused, so a placement is accepted only when
        // it says so itself. The ok() test keeps an earlier message from being built over.
        if (!placement.flag("upright", false) && placement.ok())
            placement.fail(QStringLiteral("%1: \"dxf_placement\" must be upright").arg(where));
        if (!placement.ok())
            return false;
        p.dxf_placement = at;
    }
    return true;
}

void read_dxf_hidden_layers(FieldReader& r, Plan& p)
{
    if (const Value* v = r.present("dxf_hidden_layers", false)) {
        QStringList names;
        // The test covers the whole list before anything is taken, so one wrong entry leaves the
        // plan without a list. An empty array passes and gives an empty list.
        const bool texts = v->IsArray() && std::all_of(v->Begin(), v->End(), [](const Value& e) {
            return e.IsString();
        });
        if (!texts) {
            r.wrong_type("dxf_hidden_layers", "a list of texts");
        } else {
            for (const Value& e : v->GetArray())
                names << FieldReader::to_qstring(e);
            p.dxf_hidden_layers = names;
        }
    }
}

} // namespace

std::optional<Plan> dict_to_plan(const Value& d, QString* error, const QString& where)
{
    FieldReader r(d, where, error);
    // Id, name and path are read into locals first because the Plan constructor needs the name and
    // the path.
    const QString id = r.text("id", true);
    const QString name = r.text("name", true);
    const auto filepath = r.opt_text("filepath", false);
    // An empty path counts as none for the starting scale, but is kept as it was read.
    Plan p(name, filepath && !filepath->isEmpty() ? filepath : std::nullopt);
    p.filepath = filepath;
    p.id = id;
    read_plan_sheet(r, p, where);
    read_plan_embedded(r, p);
    // The reader of the placement has already set the error, so the function returns without
    // asking r.
    if (!read_dxf_placement(r, p, where, error))
        return std::nullopt;
    read_dxf_hidden_layers(r, p);
    if (!r.ok())
        return std::nullopt;
    return p;
}

namespace {

// The lists of a project record. False when one of their records cannot be read (the error
// is set); a list of the wrong type is failed on the reader.
bool read_plans(FieldReader& r, Project& project, QString* error)
{
    // Uses get rather than present, so a null falls through to the type check and is told as a
    // wrong type.
    if (const Value* plans = r.get("plans", true)) {
        if (!plans->IsObject()) {
            r.wrong_type("plans", "an object");
        } else {
            std::size_t i = 0;
            std::unordered_map<QString, std::size_t> seen;
            // The key in front of each plan is not read; the id inside the record is the one that
            // counts.
            for (const auto& m : plans->GetObject()) {
                const QString where = numbered("plan", i);
                auto plan = dict_to_plan(m.value, error, where);
                if (!plan)
                    return false;
                // One of the two would be dropped on the next save.
                if (const auto [it, added] = seen.emplace(plan->id, i); !added) {
                    if (error)
                        *error = QStringLiteral("%1: id \"%2\" is already the id of %3")
                                     .arg(where, plan->id.left(80), numbered("plan", it->second));
                    return false;
                }
                ++i;
                // The plan is moved away here, so its id has to be used before this line.
                project.plans.insert(std::move(*plan));
            }
        }
    }
    return true;
}

QStringList read_plan_order(FieldReader& r)
{
    // A missing list or a null gives an empty order, which apply_record_rules replaces with the
    // ids of all plans.
    QStringList order;
    if (const Value* po = r.present("plan_order", false)) {
        if (!po->IsArray()) {
            r.wrong_type("plan_order", "a list");
        } else {
            for (const Value& id : po->GetArray()) {
                if (!id.IsString()) {
                    r.wrong_type("plan_order", "a list of texts");
                    break;
                }
                order << FieldReader::to_qstring(id);
            }
        }
    }
    return order;
}

bool read_surfaces(FieldReader& r, Project& project, QString* error)
{
    // Nothing is returned once r has failed, so an error found earlier in the project is not
    // overwritten by the elements, whose readers write to the same text.
    if (const Value* surfaces = r.present("surfaces", false)) {
        if (!surfaces->IsArray()) {
            r.wrong_type("surfaces", "a list");
        } else {
            project.surfaces.reserve(surfaces->Size());
            std::size_t i = 0;
            for (const Value& sd : surfaces->GetArray()) {
                auto s = dict_to_surface(sd, error, numbered("element", i++));
                if (!s)
                    return false;
                project.surfaces.push_back(std::move(*s));
            }
        }
    }
    return true;
}

bool read_dimensions(FieldReader& r, Project& project, QString* error)
{
    if (const Value* dims = r.present("dimensions", false)) {
        if (!dims->IsArray()) {
            r.wrong_type("dimensions", "a list");
        } else {
            std::size_t i = 0;
            for (const Value& dd : dims->GetArray()) {
                auto dim = dict_to_dimension(dd, error, numbered("dimension", i++));
                if (!dim)
                    return false;
                project.dimensions.push_back(std::move(*dim));
            }
        }
    }
    return true;
}

} // namespace

std::optional<Project> dict_to_project(const Value& d, QString* error)
{
    // Tested before the reader is made, so the message speaks of the document and not of a field.
    if (!d.IsObject()) {
        if (error)
            *error = QStringLiteral("the document is not a JSON object");
        return std::nullopt;
    }
    FieldReader r(d, QStringLiteral("the project"), error);
    Project project(r.text("name", true), r.text("cecb_version", false, QStringLiteral("v6.5")));

    // False means that a nested record has set the error itself. A list of the wrong type only
    // marks r as failed and is caught by the ok() test near the end.
    if (!read_plans(r, project, error))
        return std::nullopt;

    const QStringList order = read_plan_order(r);

    project.active_plan_id = r.opt_text("active_plan_id", false);

    if (!read_surfaces(r, project, error) || !read_dimensions(r, project, error))
        return std::nullopt;
    project.theme = r.text("theme", false, QStringLiteral("solar"));
    if (!r.ok())
        return std::nullopt;
    // Runs only on a project that was read without error, after its plans and surfaces are
    // complete.
    apply_record_rules(project, order);
    return project;
}

// -------------------------------------------------------------------------------------------------
// Document text and files

QByteArray record_to_json(const Value& record)
{
    rapidjson::StringBuffer buf;
    write_record(record, buf, 4096);
    // A copy, since the buffer ends with this function.
    return QByteArray(buf.GetString(), qsizetype(buf.GetSize()));
}

QByteArray project_to_json(const Project& project)
{
    // Kept in a named variable because the record owns the document and the shared texts until
    // write_record has finished.
    const ProjectRecord rec = project_to_dict(project);
    rapidjson::StringBuffer buf;
    write_record(rec.doc, buf, estimated_size(project));
    return QByteArray(buf.GetString(), qsizetype(buf.GetSize()));
}

std::optional<Project> project_from_json(QByteArray bytes, QString* error)
{
    rapidjson::Document doc;
    // The parsed strings lie in bytes, which is why the array is taken by value and kept until
    // dict_to_project has copied what it needs. A caller that moves its array in avoids a copy.
    if (!parse_json_in_place(bytes, doc, error))
        return std::nullopt;
    return dict_to_project(doc, error);
}

bool save_project_to_json(const Project& project, const QString& path, QString* error)
{
    const ProjectRecord rec = project_to_dict(project);
    rapidjson::StringBuffer buf;
    write_record(rec.doc, buf, estimated_size(project));
    // A view of the buffer: the document is not copied again on its way to the file.
    const QByteArray view = QByteArray::fromRawData(buf.GetString(), qsizetype(buf.GetSize()));
    // The view owns nothing, so buf must stay unchanged until this call returns.
    return write_file_atomically(path, view, error);
}

std::optional<Project> load_project_from_json(const QString& path, QString* error)
{
    std::optional<QByteArray> bytes = read_bounded_file(path, MAX_PROJECT_FILE_BYTES, error);
    if (!bytes)
        return std::nullopt;
    return project_from_json(std::move(*bytes), error);
}

bool content_matches_suffix(const QByteArray& head, const QString& suffix)
{
    // The suffix comes without its dot and in any case. A suffix not handled below ends in false.
    const QString ext = suffix.toLower();
    // The length is given because some signatures contain zero bytes, which would end an ordinary
    // C string early.
    auto starts = [&](const char* magic, qsizetype n) {
        return head.startsWith(QByteArray::fromRawData(magic, n));
    };
    if (ext == QLatin1String("png"))
        return starts("\x89PNG\r\n\x1a\n", 8);
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return starts("\xFF\xD8\xFF", 3);
    if (ext == QLatin1String("bmp"))
        return starts("BM", 2);
    if (ext == QLatin1String("gif"))
        return starts("GIF87a", 6) || starts("GIF89a", 6);
    // The two signatures stand for the two byte orders of the format, low byte first and high byte
    // first.
    if (ext == QLatin1String("tif") || ext == QLatin1String("tiff"))
        return starts("II*\0", 4) || starts("MM\0*", 4);
    if (ext == QLatin1String("ico"))
        return starts("\0\0\1\0", 4);
    if (ext == QLatin1String("icns"))
        return starts("icns", 4);
    // Readers take the header anywhere in the first kilobyte.
    if (ext == QLatin1String("pdf"))
        return head.left(1024).contains("%PDF-");
    if (ext == QLatin1String("dxf")) {
        // The binary form has a fixed opening of 22 bytes, including its final zero byte.
        if (starts("AutoCAD Binary DXF\r\n\x1a\0", 22))
            return true;
        // A text DXF opens with a group code line (0 before SECTION, or 999 before a comment).
        QByteArray text = head.startsWith("\xEF\xBB\xBF") ? head.mid(3) : head;
        // Group codes are often padded with blanks. An opening of "  0", a line break and
        // "SECTION" gives the first line "0", and the second trim removes a carriage return left
        // before the line break.
        text = text.trimmed();
        const qsizetype eol = text.indexOf('\n');
        const QByteArray code = text.left(eol < 0 ? text.size() : eol).trimmed();
        // A group code is one to four digits; anything else on the first line means another kind
        // of text.
        if (code.isEmpty() || code.size() > 4)
            return false;
        for (char c : code)
            if (c < '0' || c > '9')
                return false;
        // The word must lie within the bytes handed in; embed_plan_backgrounds passes the first
        // 4096.
        return text.toUpper().contains("SECTION");
    }
    return false;
}

std::vector<PlanFileLeftOut> embed_plan_backgrounds(Project& project,
                                                    const QString& project_file_dir)
{
    // A project file may come from anyone: only plan files are taken into it, so a path such
    // as "../.ssh/id_rsa" or a link named "x.png" cannot pull a private file into a project
    // that is then passed on, and a named huge file or device cannot take the memory.
    static const QStringList plan_suffixes = {"png", "jpg", "jpeg", "bmp", "gif", "tif",
                                              "tiff", "ico", "icns", "pdf", "dxf"};
    std::vector<PlanFileLeftOut> left_out;
    const QDir base(project_file_dir);
    for (Plan& plan : project.plans) {
        // Skips plans that already carry their data and plans without a path. A dxf_data that is
        // set but empty counts as no data, so its file is read again.
        if (plan.image_data || (plan.dxf_data && !plan.dxf_data->isEmpty()) || !plan.filepath
            || plan.filepath->isEmpty())
            continue;
        // A relative path is taken from the folder of the project file, while an absolute one
        // stays as it is. The result is also the path named in the report.
        const QString path = base.absoluteFilePath(*plan.filepath);
        // A plan left out keeps its path and the loop goes on, so one bad file does not stop the
        // others.
        auto leave = [&](const QString& reason) { left_out.push_back({plan.id, path, reason}); };
        const QFileInfo info(path);
        if (!info.exists()) {
            leave(QStringLiteral("No such file or directory"));
            continue;
        }
        // Folders and devices are turned away before any reading starts.
        if (!info.isFile()) {
            leave(QStringLiteral("not a regular file"));
            continue;
        }
        // Takes the part after the last dot in any case, so "plan.v2.PDF" counts as pdf.
        if (!plan_suffixes.contains(info.suffix(), Qt::CaseInsensitive)) {
            leave(QStringLiteral("not a plan file"));
            continue;
        }
        QString error;
        const std::optional<QByteArray> bytes =
            read_bounded_file(path, MAX_EMBEDDED_PLAN_FILE_BYTES, &error);
        if (!bytes) {
            leave(error);
            continue;
        }
        // The name alone does not decide: the first 4096 bytes must also fit the suffix.
        if (!content_matches_suffix(bytes->left(4096), info.suffix())) {
            leave(QStringLiteral("the content is not a .%1 file").arg(info.suffix()));
            continue;
        }
        // Base64 turns every three bytes into four characters, so 300 bytes are stored as 400,
        // none of which needs a JSON escape.
        QByteArray text = bytes->toBase64();
        if (info.suffix().compare(QLatin1String("dxf"), Qt::CaseInsensitive) == 0)
            plan.dxf_data = std::move(text);
        else
            plan.image_data = std::move(text);
        // With the data embedded the path is no longer needed. It is cleared only here, after
        // every check has passed, so a plan that was left out can be tried again.
        plan.filepath.reset();
    }
    return left_out;
}

} // namespace veltrac
