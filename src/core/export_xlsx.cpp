/*
 * Turns a project into three tables in the chosen language (element families, totals per section,
 * plans) and serialises them as an Excel workbook, or the families table alone as CSV. The tables
 * are first built as plain grids of SheetCell, which both output formats then walk. While
 * families_table writes its rows it also collects sums per section, and totals_table reads those
 * sums, so the families must be built first. The workbook is written into a temporary folder and
 * read back as bytes, so both exports end in the same atomic file write. On the workbook path an
 * empty byte array means failure, with the reason in the optional error string.
 */
#include "export_xlsx.h"

#include "cecb_config.h"
#include "export_xml.h"
#include "i18n.h"
#include "json_util.h"
#include "number_format.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <locale.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace veltrac {

namespace {

// Compared with the stored xml_type of SRE surfaces, so it must stay as it is in every language;
// translating it would let cut-outs through as zones.
const QString TREMIE = QStringLiteral("Trémie");
// Used for lengths as well as areas. In the workbook it sets only the display format and the cell
// keeps the full value, while the CSV holds the rounded text.
constexpr int AREA_DECIMALS = 2;
// Excel's limit for the text of one cell, in the bytes the writer counts.
constexpr qsizetype MAX_CELL_BYTES = 32767;

QString t(const QString& lang, const char* key)
{
    return tr(lang, QString::fromLatin1(key));
}

// The switch has no default, so a compiler that checks enum switches can point out a new
// SurfaceKind. Until such a kind gets a case here it falls through to kind_value, which takes no
// language and so reads the same in all of them.
QString kind_label(SurfaceKind kind, const QString& lang)
{
    switch (kind) {
    case SurfaceKind::Mur: return t(lang, "kind_wall");
    case SurfaceKind::Toit: return t(lang, "kind_roof");
    case SurfaceKind::Plancher: return t(lang, "kind_floor");
    case SurfaceKind::Ouverture: return t(lang, "kind_opening");
    case SurfaceKind::SRE: return t(lang, "kind_sre");
    case SurfaceKind::PontThermique: return t(lang, "line_type_thermal");
    }
    return kind_value(kind);
}

// The catalogue's label of the element's situation in the language, else its stored text.
QString situation_label(const Surface& s, const QString& lang)
{
    // The else belongs to the kind test, so a thermal bridge whose type is not in the catalogue
    // goes straight to its stored text and is not looked up as a situation.
    if (s.xml_type) {
        if (s.kind == SurfaceKind::PontThermique) {
            if (const ThermalBridgeInfo* info = find_thermal_bridge(*s.xml_type))
                return get_thermal_bridge_label(*info, lang);
        } else if (auto label = situation_from_xml_type(s.kind, *s.xml_type, lang)) {
            return *label;
        }
    }
    return s.situation;
}

// Names of the sheets the family's members lie on, in tab order.
QString sheet_names(const SurfaceFamily& family, const Project& project)
{
    // Plans missing from plan_order are appended, so an element on such a plan still gets its
    // sheet name. plans_table builds the same order; change both together.
    QStringList order = project.plan_order;
    for (const Plan& plan : project.plans)
        if (!order.contains(plan.id))
            order << plan.id;
    QStringList names;
    for (const QString& id : order) {
        // plan_order may hold an id that no longer names a plan; it is skipped.
        const Plan* plan = project.plans.find(id);
        if (!plan)
            continue;
        // Asking whether any member lies on the plan, rather than walking the members, gives the
        // plan's name once for ten members on it and keeps the tab order. Members without geometry
        // lie on no sheet.
        const bool used = std::any_of(family.members.begin(), family.members.end(),
                                      [&](const Surface* s) {
                                          return s->geometry && s->geometry->source == id;
                                      });
        if (used)
            names << plan->name;
    }
    return names.join(QStringLiteral(", "));
}

// These values index both the row vectors and FAMILY_HEADER_KEYS, and their order is the column
// order in the workbook and the CSV. COLUMN_COUNT sizes both and must stay last.
enum Column {
    COL_SECTION, COL_CODE, COL_DESCRIPTION, COL_SITUATION, COL_KIND, COL_CLASS, COL_TYPE,
    COL_COUNT, COL_ORIENTATION, COL_SLOPE, COL_U, COL_B, COL_PSI, COL_TEMPERATURE,
    COL_AREA_ELEMENT, COL_AREA_GROSS, COL_AREA_NET, COL_LENGTH_ELEMENT, COL_LENGTH_TOTAL,
    COL_SHEETS, COLUMN_COUNT
};

// Entry n is the heading of column n in the enum above. A new column needs its key at the same
// position: a forgotten key still compiles, shifts the headings after it and leaves a null pointer
// at the end.
constexpr const char* FAMILY_HEADER_KEYS[COLUMN_COUNT] = {
    "xlsx_col_section", "xlsx_col_code", "xlsx_col_description", "xlsx_col_situation",
    "xlsx_col_kind", "xlsx_col_class", "xlsx_col_type", "xlsx_col_count",
    "xlsx_col_orientation", "xlsx_col_slope", "xlsx_col_u", "xlsx_col_b", "xlsx_col_psi",
    "xlsx_col_temperature", "xlsx_col_area_element", "xlsx_col_area_gross",
    "xlsx_col_area_net", "xlsx_col_length_element", "xlsx_col_length_total", "xlsx_col_sheets"};

// A family row with the columns every kind shares; the caller adds areas or lengths.
std::vector<SheetCell> family_row(const QString& section, const SurfaceFamily& family,
                                  const Project& project, const QString& lang)
{
    // The first member speaks for the whole family in every descriptive column, so the family must
    // not be empty.
    const Surface& ref = *family.members.front();
    // Each row has the full COLUMN_COUNT cells, whichever of them are filled, so that areas and
    // lengths land under their headings in both formats.
    std::vector<SheetCell> row(COLUMN_COUNT);
    row[COL_SECTION] = SheetCell::of_text(section);
    row[COL_CODE] = SheetCell::of_text(family.key);
    row[COL_DESCRIPTION] = SheetCell::of_text(default_description(ref));
    row[COL_SITUATION] = SheetCell::of_text(situation_label(ref, lang));
    row[COL_KIND] = SheetCell::of_text(kind_label(ref.kind, lang));
    row[COL_CLASS] = SheetCell::of_text(ref.cecb_class.value_or(QString()));
    row[COL_TYPE] = SheetCell::of_text(ref.xml_type.value_or(QString()));
    row[COL_COUNT] = SheetCell::of_number(double(family.members.size()), 0);
    if (ref.orientation)
        row[COL_ORIENTATION] = SheetCell::of_text(orientation_label(*ref.orientation, lang));
    // A slope stored on an element of another kind is left out.
    if (ref.kind == SurfaceKind::Toit)
        row[COL_SLOPE] = SheetCell::of_optional(ref.roof_slope_deg);
    row[COL_TEMPERATURE] = SheetCell::of_optional(ref.temperature_next_room);
    row[COL_SHEETS] = SheetCell::of_text(sheet_names(family, project));
    return row;
}

// The area per element is the mean over the family: four elements with 6.0 gross in total give
// 1.50. The count must be above zero, which holds for the caller because it has already read the
// family's first member.
void set_areas(std::vector<SheetCell>& row, const FamilyAreas& areas, double count)
{
    row[COL_AREA_ELEMENT] = SheetCell::of_number(areas.gross / count, AREA_DECIMALS);
    row[COL_AREA_GROSS] = SheetCell::of_number(areas.gross, AREA_DECIMALS);
    row[COL_AREA_NET] = SheetCell::of_number(areas.net, AREA_DECIMALS);
}

// The sums of one section for the totals sheet.
struct SectionSums {
    // Stays the first field, because the sums are created as SectionSums{label}.
    QString section;
    qint64 families = 0;
    qint64 elements = 0;
    double gross = 0.0;
    double net = 0.0;
    double length = 0.0;
    // Chooses which columns totals_table fills: the length alone when true, gross and net areas
    // when false.
    bool is_length = false;
};

// Appends one entry to sums for each section, even one without families, so the totals sheet lists
// them all; sums must not be null. The sums add unrounded values and can differ from adding up the
// displayed ones: two families of 1.004 each show 1.00, but their total shows 2.01.
SheetTable families_table(const Project& project, const QString& lang,
                          std::vector<SectionSums>* sums)
{
    SheetTable table;
    table.name = t(lang, "xlsx_sheet_elements");
    for (const char* key : FAMILY_HEADER_KEYS)
        table.header << t(lang, key);
    const ChildrenMap children = children_by_parent(project);

    // SRE zones are no items of the import file; their areas follow the same family rule.
    std::vector<const Surface*> zones;
    // A zone without an xml_type is kept, since an empty optional compares unequal to any text.
    // Cut-outs are left out here and come off in the energy reference area of the totals sheet.
    for (const Surface& s : project.surfaces)
        if (s.kind == SurfaceKind::SRE && s.xml_type != TREMIE)
            zones.push_back(&s);

    // Zones and openings keep their own b-factor; the import file's surfaces default theirs.
    enum class Rule { Zone, Surface, Opening };
    // The rule decides two things below: which function computes the family's areas and where the
    // b-factor comes from.
    struct AreaSection {
        const char* key;
        std::vector<SurfaceFamily> families;
        Rule rule;
    };
    // The order of this array is the order of the sections in the families table and, through
    // sums, in the totals. The families refer to surfaces by pointer, so the project must stay
    // unchanged while the table is built.
    const AreaSection sections[] = {
        {"xlsx_section_sre", group_by_family(zones), Rule::Zone},
        {"xlsx_section_roofs", surface_families(project, roof_and_ceiling_classes()),
         Rule::Surface},
        {"xlsx_section_walls", surface_families(project, wall_classes()), Rule::Surface},
        {"xlsx_section_openings", opening_families(project), Rule::Opening},
        {"xlsx_section_floors", surface_families(project, floor_classes()), Rule::Surface},
    };
    for (const AreaSection& sec : sections) {
        SectionSums sum{t(lang, sec.key)};
        for (const SurfaceFamily& family : sec.families) {
            const Surface& ref = *family.members.front();
            const double count = double(family.members.size());
            const FamilyAreas areas = sec.rule == Rule::Opening
                ? opening_family_areas(family)
                : surface_family_areas(family, children);
            std::vector<SheetCell> row = family_row(sum.section, family, project, lang);
            row[COL_U] = SheetCell::of_optional(ref.u_value);
            // exported_b_factor gives a plain number, so a surface without a stored factor still
            // shows one. A zone or opening without a factor shows none, rather than a value nobody
            // entered.
            row[COL_B] = sec.rule == Rule::Surface ? SheetCell::of_number(exported_b_factor(ref))
                                                   : SheetCell::of_optional(ref.b_factor);
            set_areas(row, areas, count);
            table.rows.push_back(std::move(row));
            ++sum.families;
            sum.elements += qint64(family.members.size());
            sum.gross += areas.gross;
            sum.net += areas.net;
        }
        sums->push_back(sum);
    }

    SectionSums bridges{t(lang, "xlsx_section_bridges")};
    bridges.is_length = true;
    // For a thermal bridge area_gross holds the length and u_value the psi value, which is why
    // these fields go to the length and psi columns here.
    for (const SurfaceFamily& family : thermal_bridge_families(project)) {
        const Surface& ref = *family.members.front();
        double length = 0.0;
        for (const Surface* s : family.members)
            length += s->area_gross;
        std::vector<SheetCell> row = family_row(bridges.section, family, project, lang);
        row[COL_PSI] = SheetCell::of_optional(ref.u_value);
        row[COL_B] = SheetCell::of_optional(ref.b_factor);
        // This is the first member's own length, not a mean as in set_areas.
        row[COL_LENGTH_ELEMENT] = SheetCell::of_number(ref.area_gross, AREA_DECIMALS);
        row[COL_LENGTH_TOTAL] = SheetCell::of_number(length, AREA_DECIMALS);
        table.rows.push_back(std::move(row));
        ++bridges.families;
        bridges.elements += qint64(family.members.size());
        bridges.length += length;
    }
    sums->push_back(bridges);
    return table;
}

SheetTable totals_table(const Project& project, const QString& lang,
                        const std::vector<SectionSums>& sums)
{
    SheetTable table;
    table.name = t(lang, "xlsx_sheet_totals");
    for (const char* key : {"xlsx_col_section", "xlsx_col_families", "xlsx_col_elements",
                            "xlsx_col_area_gross", "xlsx_col_area_net", "xlsx_col_length_total"})
        table.header << t(lang, key);
    for (const SectionSums& s : sums) {
        // The positions 0 to 5 follow the header keys above; a new column means renumbering them
        // here and in the last row.
        std::vector<SheetCell> row(6);
        row[0] = SheetCell::of_text(s.section);
        row[1] = SheetCell::of_number(double(s.families), 0);
        row[2] = SheetCell::of_number(double(s.elements), 0);
        // The columns of the other measure stay unset, so a bridge section shows no area instead
        // of a misleading 0.00.
        if (s.is_length) {
            row[5] = SheetCell::of_number(s.length, AREA_DECIMALS);
        } else {
            row[3] = SheetCell::of_number(s.gross, AREA_DECIMALS);
            row[4] = SheetCell::of_number(s.net, AREA_DECIMALS);
        }
        table.rows.push_back(std::move(row));
    }
    // The one value the certificate takes: heated zones less their cut-outs.
    std::vector<SheetCell> era(6);
    // The value sits in the net area column and comes from energy_reference_area, not from the
    // sums. It can therefore be smaller than the net area of the SRE section, which ignores the
    // cut-outs.
    era[0] = SheetCell::of_text(t(lang, "xlsx_energy_reference_area"));
    era[4] = SheetCell::of_number(energy_reference_area(project), AREA_DECIMALS);
    table.rows.push_back(std::move(era));
    return table;
}

SheetTable plans_table(const Project& project, const QString& lang,
                       const PlanCalibrated& is_calibrated)
{
    SheetTable table;
    table.name = t(lang, "xlsx_sheet_plans");
    for (const char* key :
         {"xlsx_col_plan", "xlsx_col_scale", "xlsx_col_calibrated", "xlsx_col_elements"})
        table.header << t(lang, key);
    // Counts surfaces of every kind, cut-outs included, so these figures need not add up to the
    // element counts of the totals sheet. Surfaces without geometry belong to no plan and are not
    // counted.
    QHash<QString, qint64> counts;
    for (const Surface& s : project.surfaces)
        if (s.geometry)
            ++counts[s.geometry->source];
    QStringList order = project.plan_order;
    for (const Plan& plan : project.plans)
        if (!order.contains(plan.id))
            order << plan.id;
    for (const QString& id : order) {
        const Plan* plan = project.plans.find(id);
        if (!plan)
            continue;
        // counts.value gives 0 for a plan that carries no element, so the plan still gets its row.
        table.rows.push_back({SheetCell::of_text(plan->name),
                              SheetCell::of_number(plan->scale_m_per_pixel),
                              SheetCell::of_text(t(lang, is_calibrated(*plan) ? "xlsx_yes"
                                                                              : "xlsx_no")),
                              SheetCell::of_number(double(counts.value(id)), 0)});
    }
    return table;
}

// The text of a cell within Excel's limit, cut at a character boundary.
QByteArray cell_text(const QString& text)
{
    // The length is checked in UTF-8 bytes, not characters: an "é" counts as two.
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= MAX_CELL_BYTES)
        return bytes;
    // One UTF-16 unit takes at most three bytes in UTF-8, so dropping a quarter of the excess in
    // units cannot cut too much. With 33167 ASCII characters the excess is 400: the first pass
    // drops 100, the next 75, and so on. The minimum of 1 keeps the loop moving once the excess is
    // below four.
    QString cut = text;
    while (cut.toUtf8().size() > MAX_CELL_BYTES)
        cut.chop(std::max<qsizetype>(1, (cut.toUtf8().size() - MAX_CELL_BYTES) / 4));
    // The cut may fall inside a surrogate pair; the orphaned first half would not encode as a
    // valid character. Removing it only shortens the text, so the limit still holds.
    if (!cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    return cut.toUtf8();
}

// A negative number of decimals means the shortest form. The CSV and the column widths both use
// this text, while the workbook gets the number itself with a format from number_format.
QString number_text(const SheetCell& cell)
{
    return cell.decimals < 0 ? format_shortest(cell.number)
                             : format_fixed(cell.number, cell.decimals);
}

// Column width in characters: the longest text or number of the column, or the longest word
// of its header (which wraps), within bounds.
double column_width(const SheetTable& table, std::size_t col)
{
    // Lengths are counted in UTF-16 units, as an estimate of the width. Two are added as margin
    // before the bounds apply: a longest text of 12 gives 14, one of 3 is raised to 6, and one of
    // 100 is held at 40.
    qsizetype widest = 0;
    if (col < std::size_t(table.header.size()))
        for (const QString& word : table.header[qsizetype(col)].split(QLatin1Char(' ')))
            widest = std::max(widest, word.size());
    for (const auto& row : table.rows) {
        if (col >= row.size())
            continue;
        const SheetCell& c = row[col];
        if (c.kind == SheetCell::Kind::Text)
            widest = std::max(widest, c.text.size());
        else if (c.kind == SheetCell::Kind::Number)
            widest = std::max(widest, number_text(c).size());
    }
    return std::clamp(double(widest) + 2.0, 6.0, 40.0);
}

// The writer prints its numbers with printf, which follows LC_NUMERIC: a comma-decimal locale
// would put "75,25" into the package and spoil it. The C locale holds on this thread only while
// the workbook is written, so other threads keep theirs.
class CNumericLocale {
public:
    // On Windows the thread must get its own locale before setlocale runs, or the change would hit
    // the whole process. The name of the current locale is copied because a later setlocale call
    // may overwrite the returned buffer. Elsewhere the new locale starts from a copy of the global
    // one, so categories other than LC_NUMERIC follow the global locale.
    CNumericLocale()
    {
#ifdef Q_OS_WIN
        previous_mode_ = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
        if (const char* current = setlocale(LC_NUMERIC, nullptr))
            previous_ = current;
        setlocale(LC_NUMERIC, "C");
#else
        c_locale_ = newlocale(LC_NUMERIC_MASK, "C", duplocale(LC_GLOBAL_LOCALE));
        if (c_locale_)
            previous_ = uselocale(c_locale_);
#endif
    }
    // Undoes the constructor in reverse order and must run on the same thread. On Windows the
    // locale is restored while the thread still has its own; elsewhere the thread leaves the C
    // locale before it is freed, since freeing one in use is undefined.
    ~CNumericLocale()
    {
#ifdef Q_OS_WIN
        setlocale(LC_NUMERIC, previous_.c_str());
        _configthreadlocale(previous_mode_);
#else
        if (c_locale_) {
            uselocale(previous_);
            freelocale(c_locale_);
        }
#endif
    }
    // A copy would restore the locale and free it a second time.
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
#ifdef Q_OS_WIN
    int previous_mode_ = 0;
    std::string previous_ = "C";
#else
    locale_t c_locale_ = nullptr;
    locale_t previous_ = nullptr;
#endif
};

// Wraps one workbook: construct it, call add for each sheet in tab order, then close once. A
// failed creation does not show in the constructor; the first add reports it. After a failed add,
// drop the object without calling close.
class XlsxWriter {
public:
    XlsxWriter(const QString& file, const QString& temp_dir)
        : file_(QFile::encodeName(file)), temp_dir_(QFile::encodeName(temp_dir))
    {
        lxw_workbook_options options{};
        // Constant-memory mode would flush each row as soon as a later one begins, but add sets
        // the height of row 0 after writing the data.
        options.constant_memory = LXW_FALSE;
        options.tmpdir = temp_dir_.data();
        book_ = workbook_new_opt(file_.constData(), &options);
        if (!book_)
            return;
        header_ = workbook_add_format(book_);
        format_set_bold(header_);
        format_set_bg_color(header_, 0xD9E2D0);
        format_set_bottom(header_, LXW_BORDER_THIN);
        format_set_text_wrap(header_);
        format_set_align(header_, LXW_ALIGN_VERTICAL_TOP);
    }
    ~XlsxWriter()
    {
        if (book_)
            workbook_close(book_); // only after a failure: the file is not used
    }
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    bool add(const SheetTable& table, QString* error)
    {
        if (!book_) {
            *error = QStringLiteral("the workbook could not be created");
            return false;
        }
        // Excel allows 31 characters in a sheet name. The library refuses a name that is already
        // used or holds a forbidden character such as "/", and then returns no sheet.
        const QByteArray name = table.name.left(31).toUtf8();
        lxw_worksheet* sheet = workbook_add_worksheet(book_, name.constData());
        if (!sheet) {
            *error = QStringLiteral("invalid sheet name \"%1\"").arg(table.name);
            return false;
        }
        const auto cols = lxw_col_t(table.header.size());
        for (lxw_col_t c = 0; c < cols; ++c) {
            const QByteArray text = cell_text(table.header[c]);
            worksheet_write_string(sheet, 0, c, text.constData(), header_);
            worksheet_set_column(sheet, c, c, column_width(table, c), nullptr);
        }
        for (std::size_t r = 0; r < table.rows.size(); ++r) {
            // Row 0 is the header, so table row r goes to sheet row r + 1.
            const auto row = lxw_row_t(r + 1);
            for (std::size_t c = 0; c < table.rows[r].size(); ++c) {
                const SheetCell& cell = table.rows[r][c];
                // An empty cell matches neither branch below: nothing is written, rc stays clean
                // and the cell is truly blank.
                lxw_error rc = LXW_NO_ERROR;
                if (cell.kind == SheetCell::Kind::Text) {
                    const QByteArray text = cell_text(cell.text);
                    rc = worksheet_write_string(sheet, row, lxw_col_t(c), text.constData(),
                                                nullptr);
                } else if (cell.kind == SheetCell::Kind::Number) {
                    rc = worksheet_write_number(sheet, row, lxw_col_t(c), cell.number,
                                                number_format(cell.decimals));
                }
                if (rc != LXW_NO_ERROR) {
                    *error = QString::fromUtf8(lxw_strerror(rc));
                    return false;
                }
            }
        }
        // Three lines of header; printed landscape on A4, one page wide, header on every page.
        worksheet_set_row(sheet, 0, 45.0, header_);
        worksheet_set_landscape(sheet);
        worksheet_set_paper(sheet, 9);
        // One page wide and 0 pages tall, where 0 lets the height run over as many pages as the
        // rows need.
        worksheet_fit_to_pages(sheet, 1, 0);
        worksheet_repeat_rows(sheet, 0, 0);
        worksheet_freeze_panes(sheet, 1, 0);
        // The filter range takes in the header row, so its last row is the number of data rows.
        // Without columns, cols - 1 would wrap round to 65535.
        if (cols > 0)
            worksheet_autofilter(sheet, 0, 0, lxw_row_t(table.rows.size()), cols - 1);
        return true;
    }

    bool close(QString* error)
    {
        const lxw_error rc = workbook_close(book_);
        // workbook_close frees the workbook even when it reports an error. The pointer has to be
        // cleared before rc is checked, or the destructor would close it again.
        book_ = nullptr;
        if (rc != LXW_NO_ERROR) {
            *error = QString::fromUtf8(lxw_strerror(rc));
            return false;
        }
        return true;
    }

private:
    lxw_format* number_format(int decimals)
    {
        if (decimals < 0)
            return nullptr; // "General" shows the value as it is
        // The reference points into the hash, so the assignment below fills the cache. Each number
        // of decimals gets one shared format instead of one per cell; 2 gives "0.00" and 0 gives
        // "0".
        lxw_format*& format = number_formats_[decimals];
        if (!format) {
            format = workbook_add_format(book_);
            const QByteArray code = decimals == 0
                ? QByteArray("0")
                : QByteArray("0.") + QByteArray(decimals, '0');
            format_set_num_format(format, code.constData());
        }
        return format;
    }

    QByteArray file_;
    QByteArray temp_dir_; // the writer keeps the pointer until it closes
    lxw_workbook* book_ = nullptr;
    lxw_format* header_ = nullptr;
    QHash<int, lxw_format*> number_formats_; // owned by the workbook
};

// A spreadsheet program reads a field starting with one of these as a formula; element names
// come from project files that travel, so such a text is kept a text by a leading apostrophe.
bool reads_as_formula(const QString& text)
{
    static const QString starts = QStringLiteral("=+-@\t\r");
    return !text.isEmpty() && starts.contains(text.front());
}

// The apostrophe goes in first, so the quoting test sees the text as it will be written. The field
// =A;"B" becomes '=A;"B", then its quotes are doubled and the whole is wrapped: "'=A;""B""".
void append_csv_field(QByteArray& out, const QString& field)
{
    const QString text = reads_as_formula(field) ? QLatin1Char('\'') + field : field;
    // Besides the separator, quotes and line breaks, white space at either end also calls for
    // quotes, as some readers would trim it.
    const bool quote = text.contains(QLatin1Char(';')) || text.contains(QLatin1Char('"'))
        || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))
        || (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!quote) {
        out += text.toUtf8();
        return;
    }
    QString escaped = text;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    out += '"' + escaped.toUtf8() + '"';
}

} // namespace

SheetCell SheetCell::of_text(QString text)
{
    SheetCell c;
    // Has to be tested before the move below empties text.
    c.kind = text.isEmpty() ? Kind::Empty : Kind::Text;
    c.text = std::move(text);
    return c;
}

// An infinite or undefined value, such as the result of a division by zero, becomes an empty cell.
// The number field still holds it, so check kind before reading number.
SheetCell SheetCell::of_number(double value, int decimals)
{
    SheetCell c;
    c.kind = std::isfinite(value) ? Kind::Number : Kind::Empty;
    c.number = value;
    c.decimals = decimals;
    return c;
}

// A missing value stays distinct from 0.0, which is shown as a number.
SheetCell SheetCell::of_optional(const std::optional<double>& value, int decimals)
{
    return value ? of_number(*value, decimals) : SheetCell{};
}

Spreadsheet build_spreadsheet(const Project& project, const QString& lang,
                              const PlanCalibrated& is_calibrated)
{
    Spreadsheet book;
    std::vector<SectionSums> sums;
    book.families = families_table(project, lang, &sums);
    book.totals = totals_table(project, lang, sums);
    book.plans = plans_table(project, lang, is_calibrated);
    return book;
}

QByteArray spreadsheet_xlsx_bytes(const Spreadsheet& book, QString* error)
{
    // Failures gather in this local string, so the steps below have a valid target even when the
    // caller passes no error pointer. A non-empty reason is what marks failure; on success *error
    // is left untouched.
    QString reason;
    // The writer needs a file and scratch files of its own; both stay in a private folder.
    QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("veltrac_xlsx_XXXXXX")));
    if (!dir.isValid())
        reason = QStringLiteral("no temporary folder: ") + dir.errorString();
    QByteArray bytes;
    if (reason.isEmpty()) {
        const QString path = dir.filePath(QStringLiteral("book.xlsx"));
        // Declared before the writer so that it is destroyed after it: the writer's destructor may
        // still close a workbook, which prints numbers too. Both end before the temporary folder
        // is removed.
        const CNumericLocale c_numbers;
        XlsxWriter writer(path, dir.path());
        // The chain stops at the first failure, so reason keeps that message. The file is read
        // after close, because that call is what assembles the package.
        if (writer.add(book.families, &reason) && writer.add(book.totals, &reason)
            && writer.add(book.plans, &reason) && writer.close(&reason)) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
            // Covers a file that could not be opened as well as one that read back empty.
            if (bytes.isEmpty())
                reason = QStringLiteral("the workbook could not be read back: ")
                    + file.errorString();
        }
    }
    if (!reason.isEmpty() && error)
        *error = reason;
    return reason.isEmpty() ? bytes : QByteArray();
}

QByteArray table_csv_bytes(const SheetTable& table)
{
    QByteArray out("\xEF\xBB\xBF"); // tells spreadsheet programs the text is UTF-8
    const auto end_line = [&] { out += "\r\n"; };
    for (qsizetype c = 0; c < table.header.size(); ++c) {
        if (c)
            out += ';';
        append_csv_field(out, table.header[c]);
    }
    end_line();
    for (const auto& row : table.rows) {
        // Empty cells still get their separator, so columns stay aligned: a text A, an empty cell
        // and a count of 3 give A;;3.
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c)
                out += ';';
            // Numbers bypass append_csv_field, otherwise a negative value would get the apostrophe
            // and turn into text.
            const SheetCell& cell = row[c];
            if (cell.kind == SheetCell::Kind::Text)
                append_csv_field(out, cell.text);
            else if (cell.kind == SheetCell::Kind::Number)
                out += number_text(cell).toLatin1();
        }
        end_line();
    }
    return out;
}

QByteArray project_xlsx_bytes(const Project& project, QString* error, const QString& lang,
                              const PlanCalibrated& is_calibrated)
{
    return spreadsheet_xlsx_bytes(build_spreadsheet(project, lang, is_calibrated), error);
}

// Builds all three tables and keeps the first. No calibration test needs passing, since it affects
// only the plans table.
QByteArray project_csv_bytes(const Project& project, const QString& lang)
{
    return table_csv_bytes(build_spreadsheet(project, lang).families);
}

namespace {

// Puts the path in front of the reason, so the message names the file that could not be written.
bool write_export(const QByteArray& bytes, const QString& output_path, QString* error)
{
    QString reason;
    if (write_file_atomically(output_path, bytes, &reason))
        return true;
    if (error)
        *error = QDir::toNativeSeparators(output_path) + QStringLiteral(": ") + reason;
    return false;
}

} // namespace

bool export_project_to_xlsx(const Project& project, const QString& output_path, QString* error,
                            const QString& lang, const PlanCalibrated& is_calibrated)
{
    const QByteArray bytes = project_xlsx_bytes(project, error, lang, is_calibrated);
    // Without bytes nothing is written, so an existing file stays as it was, and *error already
    // holds the reason from building the workbook.
    return !bytes.isEmpty() && write_export(bytes, output_path, error);
}

bool export_project_to_csv(const Project& project, const QString& output_path, QString* error,
                           const QString& lang)
{
    // The CSV text holds at least its byte order mark and header, so there is no empty result to
    // check for; the write is the one step that reports failure.
    return write_export(project_csv_bytes(project, lang), output_path, error);
}

} // namespace veltrac
