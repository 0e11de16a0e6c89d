#pragma once
// A set of plan files turned into sheets as the window's import makes them: an image or a DXF
// drawing gives one sheet, a PDF one sheet per page, every background embedded.

#include "models.h"
#include "pdf_import.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace veltrac {

// The sheet of a rendered PDF page (page counted from 1), named "<base> - Page <page>".
Plan pdf_page_plan(const QString& base, int page, const QByteArray& png);

// The sheets of every file in the given order, or no value with *error naming the file and the
// reason when one of them cannot be read (nothing is kept then).
std::optional<std::vector<Plan>> plans_from_files(const QStringList& paths,
                                                  const PdfRenderOptions& pdf_options,
                                                  QString* error,
                                                  const QString& lang = QStringLiteral("fr"));

} // namespace veltrac
