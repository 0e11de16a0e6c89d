/*
 * Computes which share of a window is frame, from entry texts in centimetres, and holds the state
 * of the form that edits them. The texts are read into numbers, the numbers give the fraction, and
 * both are packed into a record that can later fill a new form. The schematic is drawn from the
 * same numbers. The form recomputes after each key release and keeps the last good result while an
 * entry cannot be read, and the text lines and validate work from that kept result.
 */
#include "frame_fraction.h"

#include "i18n.h"
#include "number_format.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace veltrac {

namespace {

// Entry name, record key, default text.
struct FieldDef {
    const char* name;
    const char* record_key;
    const char* default_text;
};
// The entry names differ from what they hold: top_left is the left border, left_top the top one,
// top_mid the vertical mullion and mid_thickness the horizontal one. The record keys state the
// real meaning, and this table is the link between the two when a record is loaded.
constexpr std::array<FieldDef, 10> FIELD_DEFS = {{
    {"width", "width", "100"},
    {"height", "height", "150"},
    {"nb_vert", "nb_vert", "1"},
    {"nb_hor", "nb_hor", "0"},
    {"top_left", "frame_left", "5"},
    {"top_right", "frame_right", "5"},
    {"left_top", "frame_top", "5"},
    {"left_bottom", "frame_bottom", "5"},
    {"top_mid", "mullion_vert", "10"},
    {"mid_thickness", "mullion_hor", "10"},
}};

const QString LEFT = QStringLiteral("top_left");
// These borders follow the left one until they are edited themselves.
const QStringList SYNCED_SIDES = {QStringLiteral("left_top"), QStringLiteral("top_right"),
                                  QStringLiteral("left_bottom")};

QString plain_number_text(double v)
{
    // Whole numbers are shown without decimals, so 5.0 becomes 5 while 7.5 stays 7.5. The limit
    // keeps the cast within the range of long long, and infinite values fail it too.
    if (v == std::trunc(v) && std::abs(v) < 1e15)
        return QString::number(static_cast<long long>(v));
    return format_shortest(v);
}

// The sign is not checked here; a zero or negative size is turned away by compute_frame_fraction.
bool read_size(const QString& text, double* out)
{
    return parse_user_number(text, out);
}

// Empty counts 0; otherwise a number that is not negative.
bool read_part(const QString& text, double* out)
{
    if (text.trimmed().isEmpty()) {
        *out = 0.0;
        return true;
    }
    return parse_user_number(text, out) && *out >= 0.0;
}

bool read_count(const QString& text, int* out)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        *out = 0;
        return true;
    }
    bool ok = false;
    // toInt accepts whole numbers only, so 1.5 is refused rather than cut to 1.
    const int v = t.toInt(&ok);
    if (!ok || v < 0)
        return false;
    *out = v;
    return true;
}

// Rounds by way of the decimal text, so 0.25333 with three decimals becomes 0.253.
double rounded(double v, int decimals)
{
    double r = v;
    parse_user_number(format_fixed(v, decimals), &r);
    return r;
}

} // namespace

const QStringList& FRAME_FRACTION_FIELDS()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList names = [] {
        QStringList n;
        for (const FieldDef& f : FIELD_DEFS)
            n << QString::fromLatin1(f.name);
        return n;
    }();
    return names;
}

// Stops at the first entry that cannot be read and names it in error, if given; on success error
// is left untouched. A border, mullion or count missing from the hash reads as empty text and so
// counts as 0.
std::optional<FrameFractionInputs> read_frame_fraction_inputs(const QHash<QString, QString>& f,
                                                              QString* error)
{
    FrameFractionInputs in;
    const auto fail = [error](const char* name) {
        if (error)
            *error = QStringLiteral("invalid value in %1").arg(QLatin1String(name));
        return std::nullopt;
    };
    if (!read_size(f.value("width"), &in.width))
        return fail("width");
    if (!read_size(f.value("height"), &in.height))
        return fail("height");
    if (!read_count(f.value("nb_vert"), &in.nb_vert))
        return fail("nb_vert");
    if (!read_count(f.value("nb_hor"), &in.nb_hor))
        return fail("nb_hor");
    const std::pair<const char*, double*> parts[] = {
        {"top_left", &in.left},       {"top_right", &in.right},
        {"left_top", &in.top},        {"left_bottom", &in.bottom},
        {"top_mid", &in.mullion_vert}, {"mid_thickness", &in.mullion_hor}};
    for (const auto& [name, target] : parts)
        if (!read_part(f.value(QLatin1String(name)), target))
            return fail(name);
    return in;
}

// The form's defaults, 100 by 150 with borders of 5 and one vertical mullion of 10, give an area
// of 1.5 and an inner opening of 0.9 by 1.4. The frame is 1.5 - 1.26 = 0.24, the mullion adds
// 0.14, and 0.38 / 1.5 is about 0.253.
std::optional<double> compute_frame_fraction(const FrameFractionInputs& in)
{
    const double w = in.width / 100.0, h = in.height / 100.0;
    if (w <= 0 || h <= 0)
        return std::nullopt;
    const double l = in.left / 100.0, r = in.right / 100.0;
    const double t = in.top / 100.0, b = in.bottom / 100.0;
    const double mv = in.mullion_vert / 100.0, mh = in.mullion_hor / 100.0;
    const double area = w * h;
    // Borders wider than the window leave no opening. Without the limit, two negative sides would
    // multiply into a positive glass area.
    const double wi = std::max(w - l - r, 0.0);
    const double hi = std::max(h - t - b, 0.0);
    const double frame = area - wi * hi;
    // Crossings of vertical and horizontal mullions are counted once.
    const double mullions = in.nb_vert * mv * hi + in.nb_hor * mh * wi
        - double(in.nb_vert) * in.nb_hor * mv * mh;
    const double ff = (frame + mullions) / area;
    // Sizes too large for doubles would give no fraction at all.
    if (!std::isfinite(ff))
        return std::nullopt;
    return ff;
}

std::vector<SchematicRect> frame_fraction_schematic(const FrameFractionInputs& in,
                                                    double area_width, double area_height)
{
    std::vector<SchematicRect> out;
    if (in.width <= 0 || in.height <= 0)
        return out;
    // One scale serves both directions so the proportions hold, and the 40 leaves a margin of at
    // least 20 on each side. A 100 by 150 window in a 240 by 340 area gets min(200 / 100, 300 /
    // 150) = 2.
    const double k = std::min((area_width - 40) / in.width, (area_height - 40) / in.height);
    const double w = in.width * k, h = in.height * k;
    const double x0 = (area_width - w) / 2, y0 = (area_height - h) / 2;
    const double l = in.left * k, r = in.right * k, t = in.top * k, b = in.bottom * k;
    // Order matters if the rectangles are painted in sequence: the frame comes first, the glass
    // covers its middle, and the mullions lie on the glass.
    out.push_back({QRectF(x0, y0, w, h), QStringLiteral("#888"), true});
    const QRectF glass(QPointF(x0 + l, y0 + t), QPointF(x0 + w - r, y0 + h - b));
    out.push_back({glass, QStringLiteral("#cfe8ef"), true});
    const double mv = in.mullion_vert * k, mh = in.mullion_hor * k;
    for (int i = 1; i <= in.nb_vert; ++i) {
        // Mullion centres split the glass into equal steps: one sits at the half, two at the
        // thirds. Half the thickness then goes to each side of the centre.
        const double x = glass.left() + glass.width() * i / (in.nb_vert + 1);
        out.push_back({QRectF(QPointF(x - mv / 2, glass.top()), QPointF(x + mv / 2, glass.bottom())),
                       QStringLiteral("#888"), false});
    }
    for (int i = 1; i <= in.nb_hor; ++i) {
        const double y = glass.top() + glass.height() * i / (in.nb_hor + 1);
        out.push_back({QRectF(QPointF(glass.left(), y - mh / 2), QPointF(glass.right(), y + mh / 2)),
                       QStringLiteral("#888"), false});
    }
    return out;
}

FfParams frame_fraction_record(const FrameFractionInputs& in, double ff)
{
    return {{QStringLiteral("ff"), rounded(ff, 3)},
            {QStringLiteral("width"), in.width},
            {QStringLiteral("height"), in.height},
            {QStringLiteral("nb_vert"), double(in.nb_vert)},
            {QStringLiteral("nb_hor"), double(in.nb_hor)},
            {QStringLiteral("frame_left"), in.left},
            {QStringLiteral("frame_right"), in.right},
            {QStringLiteral("frame_top"), in.top},
            {QStringLiteral("frame_bottom"), in.bottom},
            {QStringLiteral("mullion_vert"), in.mullion_vert},
            {QStringLiteral("mullion_hor"), in.mullion_hor}};
}

// Later steps overwrite earlier ones: defaults, then the element's size, then the record. A
// missing, zero or non-finite size keeps the default.
FrameFractionForm::FrameFractionForm(std::optional<double> width_cm,
                                     std::optional<double> height_cm, const FfParams* params)
{
    for (const FieldDef& f : FIELD_DEFS)
        fields_.insert(QString::fromLatin1(f.name), QString::fromLatin1(f.default_text));
    // Round half to even, as the size comes from metres times 100.
    if (width_cm && *width_cm != 0 && std::isfinite(*width_cm))
        fields_.insert("width", plain_number_text(std::nearbyint(*width_cm)));
    if (height_cm && *height_cm != 0 && std::isfinite(*height_cm))
        fields_.insert("height", plain_number_text(std::nearbyint(*height_cm)));
    if (params) {
        // The stored size is not loaded: it comes from the element's dimensions.
        for (const FieldDef& f : FIELD_DEFS) {
            const QLatin1String key(f.record_key);
            if (key == QLatin1String("width") || key == QLatin1String("height"))
                continue;
            // Record keys without a matching entry, such as ff, are ignored.
            for (const auto& [k, v] : *params)
                if (k == key)
                    fields_.insert(QString::fromLatin1(f.name), plain_number_text(v));
        }
    }
    compute();
}

// The typed text must already be in fields_, since only the entry's name is passed. Returns the
// entries whose text was changed here. If the top border was edited earlier, a 7 typed for the
// left one is copied to the right and bottom only.
QStringList FrameFractionForm::key_released(const QString& name)
{
    QStringList rewritten;
    if (name == LEFT) {
        if (!updating_frames_) {
            updating_frames_ = true;
            for (const QString& side : SYNCED_SIDES)
                if (!modified_.value(side, false)) {
                    fields_.insert(side, fields_.value(LEFT));
                    rewritten << side;
                }
            updating_frames_ = false;
        }
    } else if (SYNCED_SIDES.contains(name)) {
        modified_.insert(name, true);
    }
    compute();
    return rewritten;
}

// A failure returns before anything is stored, so current_ff_ and drawn_ keep describing the same
// last good inputs.
bool FrameFractionForm::compute()
{
    QString error;
    const auto in = read_frame_fraction_inputs(fields_, &error);
    if (!in) {
        qWarning().noquote() << "Compute error:" << error;
        return false;
    }
    const auto ff = compute_frame_fraction(*in);
    if (!ff)
        return false;
    current_ff_ = ff;
    drawn_ = in;
    return true;
}

QString FrameFractionForm::glazing_line(const QString& lang) const
{
    // Without a result this shows 0.0% like the frame line, not the 100% that one minus zero would
    // give.
    const double g = current_ff_ ? 1.0 - *current_ff_ : 0.0;
    return tr(lang, QStringLiteral("glazing_fraction")) + " : " + format_fixed(g * 100, 1) + "%";
}

QString FrameFractionForm::frame_line(const QString& lang) const
{
    const double f = current_ff_.value_or(0.0);
    return tr(lang, QStringLiteral("frame_fraction")) + " : " + format_fixed(f * 100, 1) + "%";
}

// Close means no fraction was ever computed, and StayOpen that the present entries give no usable
// size. The record is filled only for HandBack, and a null pointer skips it.
FrameFractionForm::Outcome FrameFractionForm::validate(FfParams* record) const
{
    if (!current_ff_)
        return Outcome::Close;
    const auto in = read_frame_fraction_inputs(fields_);
    // A size that computes nothing would hand back a fraction of another size.
    if (!in || in->width <= 0 || in->height <= 0)
        return Outcome::StayOpen;
    if (record)
        *record = frame_fraction_record(*in, *current_ff_);
    return Outcome::HandBack;
}

} // namespace veltrac
