#pragma once
// The frame-fraction calculator without widgets: its fields, the synchronisation of the frame
// sides from the left one, the computation of Ff, the schematic drawing as rectangles, and the
// record handed back (and kept on the element so the calculator reopens with it). All lengths
// are in centimetres.

#include "models.h"

#include <QHash>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace veltrac {

// Entry names of the calculator, in the order of its result record.
const QStringList& FRAME_FRACTION_FIELDS();

struct FrameFractionInputs {
    double width = 0, height = 0;                    // outer size
    double left = 0, right = 0, top = 0, bottom = 0; // frame sides
    double mullion_vert = 0, mullion_hor = 0;        // widths of the mullions
    int nb_vert = 0, nb_hor = 0;
};

// Reads the fields; an empty frame, mullion or count field counts 0. No value (and *error set)
// when the size is not a number, a count not a whole number >= 0, or a frame or mullion
// field neither empty nor a number >= 0.
std::optional<FrameFractionInputs> read_frame_fraction_inputs(const QHash<QString, QString>& fields,
                                                              QString* error = nullptr);
// Ff, unclamped (mullions may push it past 1); no value unless width and height are positive.
std::optional<double> compute_frame_fraction(const FrameFractionInputs& in);

struct SchematicRect {
    QRectF rect;
    QString fill;
    bool outlined = false;
};
// The window drawn to scale and centred in an area of the given size (pixels).
std::vector<SchematicRect> frame_fraction_schematic(const FrameFractionInputs& in,
                                                    double area_width = 320,
                                                    double area_height = 260);
// The record: ff (3 decimals), width, height, nb_vert, nb_hor, frame_*, mullion_*.
FfParams frame_fraction_record(const FrameFractionInputs& in, double ff);

class FrameFractionForm {
public:
    // Initial size (absent or 0: the default) and an optional stored record.
    FrameFractionForm(std::optional<double> width_cm, std::optional<double> height_cm,
                      const FfParams* params);

    QString field(const QString& name) const { return fields_.value(name); }
    void set_field(const QString& name, const QString& text) { fields_.insert(name, text); }
    const QHash<QString, QString>& fields() const { return fields_; }

    // A key was released in a field; returns the fields the synchronisation rewrote.
    QStringList key_released(const QString& name);
    // Recomputes from the fields; false (and the last result kept) when they do not read.
    bool compute();

    const std::optional<double>& current_ff() const { return current_ff_; }
    // The inputs of the last successful computation (what the schematic shows).
    const std::optional<FrameFractionInputs>& drawn_inputs() const { return drawn_; }
    QString glazing_line(const QString& lang) const;
    QString frame_line(const QString& lang) const;
    bool frame_modified(const QString& name) const { return modified_.value(name, false); }

    enum class Outcome { HandBack, Close, StayOpen };
    // What "Valider" does; fills *record for HandBack.
    Outcome validate(FfParams* record) const;

private:
    QHash<QString, QString> fields_;
    QHash<QString, bool> modified_;
    bool updating_frames_ = false;
    std::optional<double> current_ff_;
    std::optional<FrameFractionInputs> drawn_;
};

} // namespace veltrac
