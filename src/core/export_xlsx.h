#pragma once
// The inventory as a spreadsheet: one row per element family with its classification, values
// and areas (computed as the CECB import file computes them), the totals per section with the
// energy reference area, and the sheets with their scale. Written as an .xlsx workbook, or the
// family table alone as a CSV file (UTF-8, semicolons, decimal point). Both are built in
// memory first and written atomically; no number depends on the system locale.

#include "models.h"
#include "plausibility.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace veltrac {

// One cell: nothing, a text, or a number shown with a fixed count of decimals (-1: in its
// shortest round-trip form).
struct SheetCell {
    enum class Kind { Empty, Text, Number };
    Kind kind = Kind::Empty;
    QString text;
    double number = 0.0;
    int decimals = -1;

    static SheetCell of_text(QString text);
    static SheetCell of_number(double value, int decimals = -1);
    // A number when the value is set and finite, else an empty cell.
    static SheetCell of_optional(const std::optional<double>& value, int decimals = -1);
};

// One worksheet: a header row with units, then the rows.
struct SheetTable {
    QString name;
    QStringList header;
    std::vector<std::vector<SheetCell>> rows;
};

// The workbook: the families, the totals per section, the plans.
struct Spreadsheet {
    SheetTable families;
    SheetTable totals;
    SheetTable plans;
};

Spreadsheet build_spreadsheet(const Project& project, const QString& lang = QStringLiteral("fr"),
                              const PlanCalibrated& is_calibrated = scale_looks_calibrated);

// The .xlsx package (header rows frozen and filtered), or an empty array with *error set.
QByteArray spreadsheet_xlsx_bytes(const Spreadsheet& book, QString* error = nullptr);
// The table as CSV: UTF-8 with a byte-order mark, a header line, ";" between fields, "." as
// decimal separator, CRLF line ends; fields holding ";", quotes or line breaks are quoted.
QByteArray table_csv_bytes(const SheetTable& table);

QByteArray project_xlsx_bytes(const Project& project, QString* error = nullptr,
                              const QString& lang = QStringLiteral("fr"),
                              const PlanCalibrated& is_calibrated = scale_looks_calibrated);
QByteArray project_csv_bytes(const Project& project, const QString& lang = QStringLiteral("fr"));

// Writes the workbook or the CSV file through a temporary file renamed into place; on failure
// returns false with *error set and leaves any existing file untouched.
bool export_project_to_xlsx(const Project& project, const QString& output_path,
                            QString* error = nullptr, const QString& lang = QStringLiteral("fr"),
                            const PlanCalibrated& is_calibrated = scale_looks_calibrated);
bool export_project_to_csv(const Project& project, const QString& output_path,
                           QString* error = nullptr, const QString& lang = QStringLiteral("fr"));

} // namespace veltrac
