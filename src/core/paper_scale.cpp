/*
 * Converts between a 1:N drawing scale and the metres one pixel covers, and finds such scales in
 * text. The scales found on each page feed a proposal, which lists the pages per scale and names a
 * common one when the pages agree. Page numbers are then turned into compact, translated wording.
 * An N read from text is accepted only between 1 and MAX_PAPER_SCALE.
 */
#include "paper_scale.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>

namespace veltrac {

// One inch is 0.0254 m, so a pixel covers n * 0.0254 / dpi: 1:100 at 254 dpi gives 25400 / 2540000
// = 0.01. Zero marks unusable input.
double paper_scale_m_per_pixel(int n, int dpi)
{
    if (n <= 0 || dpi <= 0)
        return 0.0;
    // Both products are exact integers, so the one division rounds once.
    return (double(n) * 254.0) / (10000.0 * double(dpi));
}

std::optional<int> paper_scale_of(double m_per_pixel, int dpi)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(m_per_pixel > 0.0) || dpi <= 0)
        return std::nullopt;
    const double n = std::round(m_per_pixel * 10000.0 * dpi / 254.0);
    if (!(n >= 1 && n <= MAX_PAPER_SCALE))
        return std::nullopt;
    // Accepts only the exact double the forward function yields. At 254 dpi, 0.01004 rounds to N =
    // 100, which maps back to 0.01, so no scale is reported. A change to the forward formula's
    // rounding could stop earlier values from being recognised.
    if (paper_scale_m_per_pixel(int(n), dpi) != m_per_pixel)
        return std::nullopt;
    return int(n);
}

namespace {

// N written with or without Swiss thousands marks: "1000", "1'000", "1’000".
const QString NUMBER = QStringLiteral("(\\d{1,3}(?:['’]\\d{3})+|\\d{1,6})");

std::optional<int> number_value(QString digits)
{
    digits.remove(QLatin1Char('\'')).remove(QChar(0x2019));
    bool ok = false;
    const int n = digits.toInt(&ok);
    if (!ok || n < 1 || n > MAX_PAPER_SCALE)
        return std::nullopt;
    return n;
}

// Words of a gradient next to a ratio: it is a slope, not a scale.
const QString GRADIENT
    = QStringLiteral("(?:slope|fall|gradient|incline|pente|gef(?:ä|ae)lle|neigung|steigung|"
                     "pendenza|inclinazione)");

} // namespace

std::optional<int> parse_paper_scale(const QString& text)
{
    // Anchored at both ends: "100" and "1:100" are read, "2:100" is not.
    static const QRegularExpression re(QStringLiteral("^\\s*(?:1\\s*[:/∶]\\s*)?") + NUMBER
                                       + QStringLiteral("\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return number_value(m.captured(1));
}

std::vector<int> find_paper_scales(const QString& text)
{
    // A scale word before the ratio also admits "1/N" and small N; a bare "1:N" needs N ≥ 5
    // (smaller ratios are mostly anything but scales) and must stand alone ("11:30", "1:50:3"
    // are not scales).
    static const QRegularExpression re(
        QStringLiteral("(?<![\\w.,:/'’])(?:((?:[ée]chelle|[ée]ch\\.|massstab|maßstab|mst\\.?|"
                       "scala|scale|m)\\s*[:.]?\\s*)1\\s*[:/∶]|1\\s{0,2}[:∶])\\s{0,2}")
            + NUMBER + QStringLiteral("(?![\\d.,:/'’]\\d|\\d|\\s{0,2}[:∶]\\s{0,2}\\d)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression before(GRADIENT + QStringLiteral("\\s*[:=]?\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::UseUnicodePropertiesOption);
    // A gradient word after the ratio is its own unless it leads a ratio of its own
    // ("1:100 FALL 1:60").
    static const QRegularExpression after(QStringLiteral("^\\s*\\(?") + GRADIENT
                                              + QStringLiteral("\\b(?!\\s*[:=]?\\s*1\\s*[:/∶])"),
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::UseUnicodePropertiesOption);
    std::vector<int> out;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const bool keyword = m.capturedLength(1) > 0;
        const auto n = number_value(m.captured(2));
        if (!n || (!keyword && *n < 5))
            continue;
        // The text of the same line on either side.
        const qsizetype line_start = text.lastIndexOf(QLatin1Char('\n'), m.capturedStart()) + 1;
        qsizetype line_end = text.indexOf(QLatin1Char('\n'), m.capturedEnd());
        if (line_end < 0)
            line_end = text.size();
        // At most 40 characters on each side are examined, and only on the same line, so a
        // gradient word on another line does not discard a ratio.
        const QString left = text.mid(line_start, m.capturedStart() - line_start).right(40);
        const QString right = text.mid(m.capturedEnd(), line_end - m.capturedEnd()).left(40);
        if (before.match(left).hasMatch() || after.match(right).hasMatch())
            continue;
        // A scale repeated on the page is listed once; propose_paper_scale needs this, as it asks
        // for exactly one entry per page.
        if (std::find(out.begin(), out.end(), *n) == out.end())
            out.push_back(*n);
    }
    return out;
}

PaperScaleProposal propose_paper_scale(const std::vector<std::vector<int>>& scales_per_page)
{
    PaperScaleProposal out;
    std::map<int, std::vector<int>> pages_of;
    for (std::size_t i = 0; i < scales_per_page.size(); ++i)
        for (int n : scales_per_page[i])
            pages_of[n].push_back(int(i) + 1);
    for (auto& [n, pages] : pages_of)
        out.candidates.push_back({n, pages});
    // A page with no scale or several blocks the common value: {100}, {100}, {} still lists 100
    // for pages 1 and 2. If the first page is empty, its size test fails before
    // scales_per_page[0][0] is read.
    const bool agree = !scales_per_page.empty()
                       && std::all_of(scales_per_page.begin(), scales_per_page.end(),
                                      [&](const std::vector<int>& s) {
                                          return s.size() == 1 && s[0] == scales_per_page[0][0];
                                      });
    if (agree)
        out.common = scales_per_page[0][0];
    return out;
}

// Runs of three or more become a range, shorter ones stay listed: 1, 2, 3, 5, 7, 8 gives "1-3, 5,
// 7, 8". Pages must come in ascending order for runs to be found.
QString page_list_text(const std::vector<int>& pages)
{
    QStringList parts;
    for (std::size_t i = 0; i < pages.size();) {
        std::size_t j = i;
        while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1)
            ++j;
        parts << (j >= i + 2 ? QStringLiteral("%1-%2").arg(pages[i]).arg(pages[j])
                             : QString::number(pages[i]));
        if (j == i + 1)
            parts << QString::number(pages[j]);
        i = j + 1;
    }
    return parts.join(QStringLiteral(", "));
}

QString pages_text(const QString& lang, const QString& key, const std::vector<int>& pages,
                   TrArgs args)
{
    // args is a by-value copy, so the caller's list is unchanged. An empty page list takes the
    // plural text.
    if (pages.size() == 1) {
        args.emplace_back(QStringLiteral("page"), pages.front());
        return tr(lang, key + QStringLiteral("_one"), args);
    }
    args.emplace_back(QStringLiteral("pages"), page_list_text(pages));
    return tr(lang, key, args);
}

} // namespace veltrac
