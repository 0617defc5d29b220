// The report engine: runs a report template of the program folder with the
// values a window hands it, and previews, prints or writes the pages as PDF.
//
// It is driven like a report control: the caller sets properties and runs.
//
//     ReportEngine &r = viewer.report();            // the engine of frmConsul
//     r.clearFormulas();                            // formulas 0 to 300 emptied
//     r.setPassword(databasePassword());
//     r.setConnect(QStringLiteral(";PWD=") + databasePassword());
//     r.setReportFileName(programFile(QStringLiteral("cuestion.rpt")));
//     r.setFormula(0, QStringLiteral("Formula = '") + name + u'\'');
//     r.setSelectionFormula(QStringLiteral("{cuestionario.CUIT}='20-12345678-9' and {cuestionario.PERIODO}=2008"));
//     r.run();                                      // preview (the default destination)
//     r.setDestination(ReportEngine::Destination::Printer);
//     r.setCopies(1);
//     if (r.run() != 0) ... r.lastErrorString() ...
//
// Formula texts are "name = 'value'": the value is everything between the
// first and the last apostrophe, taken as data (apostrophes and braces in it
// are printed as they are). A template shows it where it says {@name}.
// The selection formula accepts only equality tests joined by "and"
// (platform/ReportSelection.h); anything else makes run() fail.
// The template format is described in data/REPORTS.md.
#pragma once

#include "platform/Program.h"
#include "platform/ReportLayout.h"

#include <QString>

#include <memory>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace qvrs {

class ReportEngine {
public:
    static constexpr int kLastFormula = 300;

    enum class Destination { Window = 0, Printer = 1, File = 2 };

    // Error numbers of run(); 0 is success.
    enum ErrorNumber : int {
        NoError = 0,
        ErrReportFile = 20507,  // no template name, or the file cannot be read
        ErrTemplate = 20510,    // the template is not valid
        ErrFormula = 20515,     // a formula is not "name = 'value'", or its number is outside 0..300
        ErrBusy = 20520,        // a run is already going on (a print started from a print)
        ErrSelection = 20525,   // the selection formula is outside the accepted form
        ErrBarcode = 20535,     // a barcode value cannot be drawn
        ErrPrinter = 20540,     // the printer could not take the job
        ErrFile = 20545,        // the PDF file could not be written
        ErrDatabase = 20599,    // the report's table could not be read
    };

    ReportEngine();
    virtual ~ReportEngine();
    ReportEngine(const ReportEngine &) = delete;
    ReportEngine &operator=(const ReportEngine &) = delete;

    // Formulas by number, 0 to 300. The empty text leaves a formula unset.
    void clearFormulas();
    bool setFormula(int index, const QString &text);  // false (and ErrFormula) outside 0..300
    QString formula(int index) const;

    // The database password and the connect text (";PWD=..."): the connect text
    // wins when both are given.
    void setPassword(const QString &password) { m_password = password; }
    void setConnect(const QString &connect) { m_connect = connect; }
    QString connect() const { return m_connect; }

    // An open connection to read the template's tables through, instead of
    // opening the template's database file (the caller keeps it open).
    void setDataSource(Database *db) { m_dataSource = db; }

    void setReportFileName(const QString &path) { m_reportFile = path; }
    QString reportFileName() const { return m_reportFile; }

    void setSelectionFormula(const QString &formula) { m_selection = formula; }
    QString selectionFormula() const { return m_selection; }

    void setDestination(Destination d) { m_destination = d; }
    Destination destination() const { return m_destination; }
    void setPrintFileName(const QString &path) { m_printFile = path; }  // the PDF of Destination::File
    void setCopies(int copies) { m_copies = copies < 1 ? 1 : copies; }
    int copies() const { return m_copies; }

    // Reads the template and the data, lays the pages out and sends them to
    // the destination. Returns lastErrorNumber().
    int run();
    // The control's Action property: 1 runs the report.
    void setAction(int action)
    {
        if (action == 1)
            run();
    }

    int lastErrorNumber() const { return m_errorNumber; }
    QString lastErrorString() const { return m_errorText; }

    // The pages of the last successful run.
    const report::ReportDocument &document() const { return *m_document; }
    int pageCount() const { return int(m_document->pages.size()); }
    void render(QPainter &painter, int pageIndex) const;
    // Writes the pages of the last run, as they were previewed, to a PDF file
    // (replaced only when complete). False with ErrFile on failure.
    bool writePdf(const QString &path);

protected:
    void fail(int number, const QString &text);
    // The window and printer destinations belong to the windows library
    // (ReportControl); without it they fail with ErrPrinter.
    virtual bool showPreview();
    virtual bool print();
    std::shared_ptr<const report::ReportDocument> sharedDocument() const { return m_document; }

private:
    bool prepare();  // template, formulas, rows, layout

    std::vector<QString> m_formulas;
    QString m_password, m_connect, m_reportFile, m_selection, m_printFile;
    Database *m_dataSource = nullptr;
    Destination m_destination = Destination::Window;
    int m_copies = 1;
    int m_errorNumber = 0;
    QString m_errorText;
    bool m_running = false;
    std::shared_ptr<report::ReportDocument> m_document;
};

// Draws every page of the document on a paged device (printer or PDF writer).
bool paintReportPages(QPainter &painter, QPagedPaintDevice &device, const report::ReportDocument &doc);

}  // namespace qvrs
