#pragma once
// The printed scale of a PDF sheet: a drawing at 1:N rendered at a known dpi has a fixed size
// per pixel, so the scale follows from N without a two-point calibration. Also the scales a
// page's text names ("1:100", "M 1:50", "Echelle 1/200", "Massstab 1:1'000"), gradients
// ("1:50 SLOPE", "FALL 1:60", "pente 1:20") left out.

#include "i18n.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace veltrac {

inline constexpr std::array<int, 6> PAPER_SCALE_PRESETS = {20, 50, 100, 200, 500, 1000};
inline constexpr int MAX_PAPER_SCALE = 100000;

// Metres per pixel of a drawing at 1:n rendered at dpi: n × 0.0254 / dpi, correctly rounded.
double paper_scale_m_per_pixel(int n, int dpi);

// N of a sheet whose scale is exactly that of 1:N at dpi (a preset applied before), else none.
std::optional<int> paper_scale_of(double m_per_pixel, int dpi);

// N from what a user typed: "100", "1:100", "1 : 100", "1/100", "1'000"; none for anything
// else or an N outside 1..MAX_PAPER_SCALE.
std::optional<int> parse_paper_scale(const QString& text);

// The scales a page's text names, each once, in the order of their first appearance.
std::vector<int> find_paper_scales(const QString& text);

// What to propose for one import: one scale when every page names exactly that one, or the
// candidates found with the pages (1-based) naming each.
struct PaperScaleCandidate {
    int n = 0;
    std::vector<int> pages;
    friend bool operator==(const PaperScaleCandidate&, const PaperScaleCandidate&) = default;
};
struct PaperScaleProposal {
    std::optional<int> common;
    std::vector<PaperScaleCandidate> candidates; // in order of N
};
PaperScaleProposal propose_paper_scale(const std::vector<std::vector<int>>& scales_per_page);

// "1, 2, 4-6"
QString page_list_text(const std::vector<int>& pages);
// The text of a key naming pages in a language: for one page the key's singular form
// (key + "_one", placeholder {page}), else the key with the list as {pages}.
QString pages_text(const QString& lang, const QString& key, const std::vector<int>& pages,
                   TrArgs args = {});

} // namespace veltrac
