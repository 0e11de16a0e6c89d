#pragma once
// Sheets coming in: an image or DXF file, a blank sheet, every page of a PDF (rendered on
// workers under a progress dialog that can cancel, with the line work of its pages and a
// queue for PDFs asked for meanwhile), and the paper scale a PDF sheet's text names, proposed
// after its import and offered when its calibration starts.

#include "pdf_import.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QWidget;

namespace veltrac {

class CanvasHost;
class PdfVectorJobs;
class ProjectDocument;
class SheetTabs;
struct Plan;

// The line work of one PDF import: its jobs, the sheet made for each page, what came back.
struct PdfImportLineWork {
    PdfVectorJobs* jobs = nullptr; // owned by the window until the import ends
    QString source, file;
    std::map<int, QString> sheets;              // page -> plan id
    std::map<int, std::vector<int>> scales;     // page -> scales its text names
    std::vector<int> over_limit;                // pages with too many lines
    std::function<void()> finish;               // waiting for the last line work
};

class PlanImportController : public QObject {
    Q_OBJECT
public:
    // What the import asks of the window around it.
    struct Hooks {
        // A sheet's scale was set here: the status bar's knowledge of calibrated sheets.
        std::function<void(const QString& plan_id, double scale)> mark_calibrated;
        std::function<void()> refresh_sidebar;
    };

    // The progress dialog and the boxes belong to `window`; PDF pages go to a folder named
    // after `app_name` (the default one when empty).
    PlanImportController(CanvasHost& host, ProjectDocument& document, SheetTabs& tabs,
                         QWidget* window, QString app_name, Hooks hooks);

    // The file dialog of the sidebar's "+Plan" button, then the file as a sheet or a PDF.
    void import_plan();
    // Adds an image or DXF file as a new sheet. A drawing past the window's background-read
    // size is read on a worker: its sheet comes when it is read, as one undo step.
    void add_plan(const QString& filepath);
    void add_plan_blank(Plan plan);
    // Starts adding every page of a PDF as a sheet and returns at once: the pages arrive as they
    // are rendered, under a progress dialog that can cancel (keeping the pages added). A PDF
    // asked for while another imports waits its turn.
    void import_pdf(const QString& path);
    bool is_importing_pdf() const { return renderer_ != nullptr; }
    // The window closed: the import under way stops, the PDFs waiting for it are dropped, and
    // pages still arriving are not taken.
    void close();

    // A sheet file read, with the drawing the reader gave for a DXF file.
    struct PlanRead;

    // Sets the scale of PDF sheets to 1:n at their picture's dpi: calibrated, one undo step.
    void apply_paper_scale(const QStringList& plan_ids, int n);
    // Gives every other sheet of the same PDF this sheet's paper scale.
    void apply_scale_to_same_pdf(const QString& plan_id);
    // Sheets imported from the same PDF as this one (itself excluded).
    QStringList sheets_of_same_pdf(const QString& plan_id) const;
    // Entering the calibration of a PDF sheet: offers its printed scale (the presets, the
    // scales its page names, a free 1:N) before two points. False when the two-point
    // calibration goes on, true when it ends here (a scale applied, or the question closed).
    bool choose_paper_scale(const QString& plan_id);

private:
    struct PdfRun;
    QString tr_key(const QString& key) const;
    // The parts of one PDF import: its progress dialog, the line work read beside the
    // rendering, a page arriving on its tab, and the end once every page taken is in.
    void make_progress_dialog(PdfRun& run, const QString& path);
    void start_line_work(const std::shared_ptr<PdfRun>& run, const QString& path);
    void take_page(PdfRun& run, int page, const QByteArray& base64, const QImage& picture,
                   QSize size);
    void end_pdf(const std::shared_ptr<PdfRun>& run, PdfPageRenderer::Outcome outcome,
                 const QString& failure);

    // A drawing file read on a worker under a busy box; reads dropped give nothing.
    void read_drawing_on_worker(const QString& filepath);
    void drop_drawing_read(QObject* watcher);
    void drop_drawing_reads();
    // The sheet of a file read, or the box saying why there is none.
    void take_plan_read(PlanRead read);

    void attach_line_work(PdfImportLineWork& work, int page);
    void finish_line_work(PdfImportLineWork& work, std::function<void()> finish);
    void propose_paper_scale(const PdfImportLineWork& work);
    // Gives sheets their scales, marks them calibrated and records one step.
    void set_sheet_scales(const std::vector<std::pair<QString, double>>& scales);

    CanvasHost& host_;
    ProjectDocument& document_;
    SheetTabs& tabs_;
    QWidget* window_;
    QString app_name_;
    Hooks hooks_;
    bool closed_ = false; // the close was accepted: an import under way delivers nothing more
    QPointer<QObject> renderer_;  // the PdfPageRenderer of the import under way
    QStringList queue_;           // PDFs waiting for it
    std::vector<QObject*> drawing_reads_; // the watchers of the drawings read on workers
    // Scales the page text of each imported PDF sheet names, by plan id (this run only).
    std::map<QString, std::vector<int>> page_scales_;
};

} // namespace veltrac
