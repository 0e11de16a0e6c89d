#pragma once
// Writes small PDFs for tests: each page a media box, optional page attributes (/Rotate,
// /CropBox) and a content stream in PDF operators; Helvetica is available as /F1.

#include <QByteArray>
#include <QList>
#include <QString>

namespace veltrac::test {

struct PdfTestPage {
    QByteArray media_box = "0 0 200 100";
    QByteArray attributes; // e.g. "/Rotate 90"
    QByteArray content;
};

// A PDF file of these objects (object i + 1 is objects[i], the first the catalogue), with its
// cross-reference table.
inline QByteArray assemble_pdf(const QList<QByteArray>& objects)
{
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1)
           + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

inline QByteArray make_test_pdf(const QList<PdfTestPage>& pages)
{
    QList<QByteArray> objects; // object i + 1
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    QByteArray kids;
    const int first_page = 4;
    for (int i = 0; i < pages.size(); ++i)
        kids += QByteArray::number(first_page + 2 * i) + " 0 R ";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size())
                   + " >>";
    objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    for (int i = 0; i < pages.size(); ++i) {
        const PdfTestPage& p = pages[i];
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [" + p.media_box + "] " + p.attributes
                       + " /Resources << /Font << /F1 3 0 R >> >> /Contents "
                       + QByteArray::number(first_page + 2 * i + 1) + " 0 R >>";
        objects << "<< /Length " + QByteArray::number(p.content.size()) + " >>\nstream\n"
                       + p.content + "\nendstream";
    }
    return assemble_pdf(objects);
}

} // namespace veltrac::test
