// The toolbar's export commands of MainWindow: the CECB import file and the Word annex with a
// picture of every sheet, each with its file dialog and its success or error box.

#include "main_window.h"

#include "canvas/sheet_background.h"
#include "canvas_view.h"
#include "export_word.h"
#include "export_xlsx.h"
#include "export_xml.h"
#include "i18n.h"
#include "sheet_pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTabWidget>

#include <cstdio>

namespace veltrac {

namespace {

// The proposed export file: the default name, in the project file's folder when there is one.
QString proposed_export_path(const std::optional<QString>& project_filepath,
                             const QString& extension)
{
    const QString name = default_export_file_name(project_filepath, extension);
    if (!project_filepath || project_filepath->isEmpty())
        return name;
    return QFileInfo(*project_filepath).absoluteDir().filePath(name);
}

} // namespace

void MainWindow::export_xml()
{
    const QString title = tr_key(QStringLiteral("export_xml"));
    const QString refusal = xml_export_refusal(document_->project(), language_);
    if (!refusal.isEmpty()) {
        prompter_->warn(this, title, refusal);
        return;
    }
    if (!_confirm_export_after_check())
        return;
    const QString chosen = prompter_->save_file(
        this, tr_key(QStringLiteral("export_xml_file_title")),
        tr_key(QStringLiteral("export_xml_file_type")) + QStringLiteral(" (*.xml)"),
        proposed_export_path(document_->file_path(), QStringLiteral(".xml")));
    if (chosen.isEmpty())
        return;
    const QString path = _with_suffix(chosen, QStringLiteral("xml"));
    QString error;
    if (!export_project_to_cecb_xml(document_->project(), path, &error, language_)) {
        std::fprintf(stderr, "Veltrac: export XML %s: %s\n", qPrintable(path), qPrintable(error));
        prompter_->warn(this, title,
                        tr_key(QStringLiteral("export_xml_error")) + QStringLiteral("\n\n")
                            + error);
        return;
    }
    prompter_->inform(this, title, tr_key(QStringLiteral("export_xml_success")));
}

void MainWindow::export_xlsx()
{
    const QString title = tr_key(QStringLiteral("export_xlsx_title"));
    const QString chosen = prompter_->save_file(
        this, title, QStringLiteral("Excel (*.xlsx);;CSV (*.csv)"),
        proposed_export_path(document_->file_path(), QStringLiteral(".xlsx")));
    if (chosen.isEmpty())
        return;
    const QString path = _with_suffix(chosen, QStringLiteral("xlsx"));
    QString error;
    const bool written = QFileInfo(path).suffix().compare(QLatin1String("csv"),
                                                         Qt::CaseInsensitive) == 0
        ? export_project_to_csv(document_->project(), path, &error, language_)
        : export_project_to_xlsx(document_->project(), path, &error, language_, _sheet_calibration());
    if (!written) {
        std::fprintf(stderr, "Veltrac: export tableur %s: %s\n", qPrintable(path),
                     qPrintable(error));
        prompter_->warn(this, title,
                        tr_key(QStringLiteral("export_xlsx_error")) + QStringLiteral("\n\n")
                            + error);
        return;
    }
    prompter_->inform(this, title, tr_key(QStringLiteral("export_xlsx_success")));
}

void MainWindow::export_word()
{
    const QString title = tr_key(QStringLiteral("export_word_title"));
    const QString chosen =
        prompter_->save_file(this, title,
                             tr_key(QStringLiteral("word_document_file_type")) + QStringLiteral(" (*.docx)"),
                             proposed_export_path(document_->file_path(), QStringLiteral(".docx")));
    if (chosen.isEmpty())
        return;
    const QString path = _with_suffix(chosen, QStringLiteral("docx"));
    QString error;
    // Drawn off-screen on a copy: no event runs meanwhile, so no command can swap the project
    // under the export, and the tabs the user sees stay as they are.
    const Project project = project_for_file();
    std::optional<std::vector<SheetPicture>> sheets = render_sheet_pictures(project, language_, &error);
    if (!sheets || !export_project_to_word(project, language_, *sheets, path, &error)) {
        std::fprintf(stderr, "Veltrac: export Word %s: %s\n", qPrintable(path),
                     qPrintable(error));
        prompter_->error(this, tr_key(QStringLiteral("export_word_failure_title")), error);
        prompter_->error(this, title, tr_key(QStringLiteral("export_word_error")));
        return;
    }
    prompter_->inform(this, title, tr_key(QStringLiteral("export_word_success")));
}

} // namespace veltrac
