/*
 * Runs one report: run() refuses re-entry, clears the last error and calls prepare(). prepare()
 * loads the template and turns the numbered formula texts into named values. It then parses the
 * selection into equality terms, builds one SQL SELECT over the template's detail table and its
 * left joins, reads the rows and lays them out into a new ReportDocument. run() then sends that
 * document to the chosen destination: the preview and print versions here only fail, while
 * writePdf paints every page through paintReportPages. Each failure goes through fail(), so the
 * number run() returns and lastErrorString() describe the same error.
 */
#include "platform/Report.h"

#include "platform/Database.h"
#include "platform/Program.h"
#include "platform/ReportSelection.h"

#include <QDir>
#include <QFileInfo>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace qvrs {

using namespace report;

namespace {

// "name = 'value'": the value is what lies between the first and the last
// apostrophe (or quote), with nothing read inside it. A bare value after the
// equals sign is taken as it stands.
bool parseFormula(const QString &text, QString *name, QString *value)
{
    // eq <= 0 rejects both a missing '=' (indexOf gives -1) and an '=' in the first position,
    // which would leave no name.
    const qsizetype eq = text.indexOf(u'=');
    if (eq <= 0)
        return false;
    *name = text.left(eq).trimmed();
    // A name with a brace is refused, since a template refers to a formula as {@name}.
    if (name->isEmpty() || name->contains(u'{') || name->contains(u'}'))
        return false;
    const QString rest = text.mid(eq + 1).trimmed();
    // Only the first and last characters are compared with the quote, so quotes inside stay as
    // data: for "Formula = 'O'Brien'", rest is "'O'Brien'" and the value is O'Brien.
    if (rest.startsWith(u'\'') || rest.startsWith(u'"')) {
        const QChar quote = rest[0];
        // A lone quote (size 1) fails, and so does an opening quote with no matching closing one.
        // "''" gives an empty value.
        if (rest.size() < 2 || !rest.endsWith(quote))
            return false;
        *value = rest.mid(1, rest.size() - 2);
        return true;
    }
    *value = rest;
    return true;
}

// Wraps an identifier in double quotes for the SQL that prepare() builds, leaving its characters
// unchanged.
QString quoted(const QString &identifier)
{
    // Identifiers were checked to be plain letters, digits and underscores.
    return u'"' + identifier + u'"';
}

}  // namespace

// 301 slots (0 to 300), so setFormula and formula can subscript directly after their range check.
// The empty document lets document() and pageCount() work before any run.
ReportEngine::ReportEngine() : m_formulas(kLastFormula + 1), m_document(std::make_shared<ReportDocument>()) {}

ReportEngine::~ReportEngine() = default;

// The device already has its first page open when painting starts, so newPage() is asked for only
// before the second and later pages. A refused page stops painting with false. An empty document
// paints nothing and gives true.
bool paintReportPages(QPainter &painter, QPagedPaintDevice &device, const ReportDocument &doc)
{
    for (int i = 0; i < int(doc.pages.size()); ++i) {
        if (i > 0 && !device.newPage())
            return false;
        renderPage(painter, doc, i);
    }
    return true;
}

void ReportEngine::clearFormulas()
{
    for (QString &f : m_formulas)
        f.clear();
}

// The text is only stored here. A text that is not "name = 'value'" is reported when run() reaches
// prepare(). Out of range, the stored formulas are left as they were.
bool ReportEngine::setFormula(int index, const QString &text)
{
    if (index < 0 || index > kLastFormula) {
        fail(ErrFormula,
             QStringLiteral("El número de fórmula %1 está fuera del rango 0 a %2").arg(index).arg(kLastFormula));
        return false;
    }
    m_formulas[size_t(index)] = text;
    return true;
}

QString ReportEngine::formula(int index) const
{
    // An index out of range reads as an empty string, the same as an unset formula.
    return index >= 0 && index <= kLastFormula ? m_formulas[size_t(index)] : QString();
}

// Number and text are always replaced together. NoError with an empty text is how run() clears the
// previous run's error.
void ReportEngine::fail(int number, const QString &text)
{
    m_errorNumber = number;
    m_errorText = text;
}

void ReportEngine::render(QPainter &painter, int pageIndex) const
{
    renderPage(painter, *m_document, pageIndex);
}

int ReportEngine::run()
{
    // A nested run is refused without touching the state of the one in progress.
    if (m_running) {
        fail(ErrBusy, QStringLiteral("Ya hay un informe en curso"));
        return m_errorNumber;
    }
    m_running = true;
    // The guard's destructor resets m_running on every way out of run(), including an exception
    // leaving prepare() or a destination.
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_running};
    fail(NoError, QString());
    bool ok = prepare();
    if (ok) {
        switch (m_destination) {
        case Destination::Window:
            ok = showPreview();
            break;
        case Destination::Printer:
            ok = print();
            break;
        case Destination::File:
            // A file destination with no file name fails before anything is written.
            if (m_printFile.isEmpty()) {
                fail(ErrFile, QStringLiteral("No se indicó el archivo de salida del informe"));
                ok = false;
            } else {
                ok = writePdf(m_printFile);
            }
            break;
        }
    }
    // The result is the number set along the way, NoError when nothing failed.
    return m_errorNumber;
}

bool ReportEngine::prepare()
{
    // Pages of an earlier run must never be printed for this one.
    m_document = std::make_shared<ReportDocument>();
    // A name made only of spaces counts as missing.
    if (m_reportFile.trimmed().isEmpty()) {
        fail(ErrReportFile, QStringLiteral("No se indicó el archivo del informe"));
        return false;
    }
    // A folder, like a missing path, fails here before the loader is tried.
    if (!QFileInfo(m_reportFile).isFile()) {
        fail(ErrReportFile,
             QStringLiteral("No se encuentra el archivo del informe %1").arg(QDir::toNativeSeparators(m_reportFile)));
        return false;
    }
    ReportTemplate t;
    try {
        t = ReportTemplate::load(m_reportFile);
    } catch (const TemplateError &e) {
        // The line is named only when the loader reported one above zero.
        const QString where = e.line() > 0 ? QStringLiteral(" (línea %1)").arg(e.line()) : QString();
        fail(ErrTemplate, QStringLiteral("El informe %1 no es válido%2: %3")
                              .arg(QFileInfo(m_reportFile).fileName(), where, e.message()));
        return false;
    }

    FormulaValues formulas;
    // Formulas are read in number order, and empty slots are skipped. The first malformed one
    // stops the run, and its number is given in the message.
    for (int i = 0; i <= kLastFormula; ++i) {
        const QString &text = m_formulas[size_t(i)];
        if (text.isEmpty())
            continue;
        QString name, value;
        if (!parseFormula(text, &name, &value)) {
            fail(ErrFormula, QStringLiteral("La fórmula %1 no tiene la forma nombre = 'valor': %2").arg(i).arg(text));
            return false;
        }
        formulas.set(name, value);
    }

    std::vector<SelectionTerm> terms;
    try {
        terms = parseSelection(m_selection);
    } catch (const SelectionError &e) {
        fail(ErrSelection, e.message());
        return false;
    }
    // Every term must name a table the template knows, and this is checked before any SQL is
    // built.
    for (const SelectionTerm &term : terms) {
        if (!t.knowsTable(term.table)) {
            fail(ErrSelection, QStringLiteral("Fórmula de selección no admitida: la tabla %1 no es la del informe %2")
                                   .arg(term.table, QFileInfo(m_reportFile).fileName()));
            return false;
        }
    }

    Rows rows;
    // A template with no table queries nothing and is laid out with no rows.
    if (!t.table.isEmpty()) {
        // Tables are named by the template: t0 the detail table, t1... the joins.
        auto alias = [&](const QString &table) {
            if (table.isEmpty() || table.compare(t.table, Qt::CaseInsensitive) == 0)
                return QStringLiteral("t0");
            for (size_t j = 0; j < t.joins.size(); ++j)
                if (t.joins[j].table.compare(table, Qt::CaseInsensitive) == 0)
                    return QStringLiteral("t%1").arg(j + 1);
            return QStringLiteral("t0");
        };
        QStringList columns;
        for (const FieldRef &f : t.fields)
            columns << alias(f.table) + u'.' + quoted(f.column);
        // With no fields, the query selects the constant 1, so there is still one row per detail
        // record.
        QString sql = QStringLiteral("SELECT ")
                      + (columns.isEmpty() ? QStringLiteral("1") : columns.join(QStringLiteral(", ")))
                      + QStringLiteral(" FROM ") + quoted(t.table) + QStringLiteral(" AS t0");
        for (size_t j = 0; j < t.joins.size(); ++j) {
            const QString a = QStringLiteral("t%1").arg(j + 1);
            QStringList on;
            // Each join's column pairs are compared with the detail table's columns and joined by
            // AND.
            for (const auto &[joined, detail] : t.joins[j].on)
                on << a + u'.' + quoted(joined) + QStringLiteral(" = t0.") + quoted(detail);
            sql += QStringLiteral(" LEFT JOIN ") + quoted(t.joins[j].table) + QStringLiteral(" AS ") + a
                   + QStringLiteral(" ON ") + on.join(QStringLiteral(" AND "));
        }
        // Selection values are bound as parameters in the order of the ? marks and never put into
        // the SQL text. Two terms give WHERE tX."a" = ? AND tY."b" = ? with two parameters.
        Params params;
        if (!terms.empty()) {
            QStringList where;
            for (const SelectionTerm &term : terms) {
                where << alias(term.table) + u'.' + quoted(term.column) + QStringLiteral(" = ?");
                params << term.value;
            }
            sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
        }
        if (!t.orderBy.empty()) {
            QStringList order;
            for (const OrderKey &k : t.orderBy)
                order << alias(k.table) + u'.' + quoted(k.column)
                             + (k.descending ? QStringLiteral(" DESC") : QString());
            sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
        }

        try {
            // With a caller's connection, the template's database file, password and connect text
            // are not used.
            if (m_dataSource) {
                rows = m_dataSource->query(sql, params);
            } else {
                QString path = t.database;
                // A relative database path is resolved with programFile().
                if (QFileInfo(path).isRelative())
                    path = programFile(path);
                // The connect text wins, and a password alone becomes ";PWD=" followed by the
                // password. With neither, the connect text is empty.
                const QString connect = !m_connect.isEmpty()    ? m_connect
                                        : !m_password.isEmpty() ? QStringLiteral(";PWD=") + m_password
                                                                : QString();
                if (!QFileInfo(path).isFile()) {
                    fail(ErrDatabase, QStringLiteral("No se encuentra la base de datos del informe %1")
                                          .arg(QDir::toNativeSeparators(path)));
                    return false;
                }
                auto db = Database::open(path, connect);
                rows = db->query(sql, params);
            }
        } catch (const DbError &e) {
            fail(ErrDatabase, QStringLiteral("No se pueden leer los datos del informe: Error %1 - %2")
                                  .arg(e.number())
                                  .arg(e.description()));
            return false;
        }
    }

    try {
        // The layout goes into a temporary first. If it throws, m_document stays the empty
        // document made at the start of prepare().
        auto doc = std::make_shared<ReportDocument>(layoutReport(t, formulas, rows, QDate::currentDate()));
        m_document = std::move(doc);
    } catch (const BarcodeError &e) {
        fail(ErrBarcode, QStringLiteral("No se puede dibujar el código de barras: %1").arg(e.message()));
        return false;
    }
    return true;
}

bool ReportEngine::showPreview()
{
    // Without an override, the window destination always fails.
    fail(ErrPrinter, QStringLiteral("No hay ventana en la que mostrar el informe"));
    return false;
}

bool ReportEngine::print()
{
    // Without an override, the printer destination always fails.
    fail(ErrPrinter, QStringLiteral("No hay impresora disponible"));
    return false;
}

bool ReportEngine::writePdf(const QString &path)
{
    // layoutReport always opens a first page, so no pages means no layout has succeeded since the
    // document was last reset.
    if (m_document->pages.empty()) {
        fail(ErrFile, QStringLiteral("No hay páginas para guardar: el informe no se pudo preparar"));
        return false;
    }
    // QSaveFile writes to a temporary file, and the target is replaced only by commit().
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        fail(ErrFile, QStringLiteral("No se puede escribir el archivo %1: %2")
                          .arg(QDir::toNativeSeparators(path), file.errorString()));
        return false;
    }
    bool ok = true;
    {
        // The writer lives in its own block, so it is destroyed before commit() decides whether
        // the file is kept.
        QPdfWriter writer(&file);
        // renderPage scales millimetres by logicalDpi / 25.4, so at 1200 dpi one millimetre is
        // about 47.24 device units.
        writer.setResolution(1200);
        // Zero margins make the template's millimetre positions positions on the paper.
        writer.setPageLayout(m_document->pageLayout());
        writer.setTitle(m_document->title);
        writer.setCreator(QStringLiteral("QVRs"));
        QPainter painter;
        ok = painter.begin(&writer);
        if (ok) {
            ok = paintReportPages(painter, writer, *m_document);
            // end() is called whenever begin() succeeded, even after a failed page, and its result
            // is combined with the painting result.
            ok = painter.end() && ok;
        }
    }
    if (!ok || !file.commit()) {
        // Cancelling drops the temporary file, so an existing file at the path is left as it was.
        file.cancelWriting();
        fail(ErrFile, QStringLiteral("No se puede escribir el archivo %1: %2")
                          .arg(QDir::toNativeSeparators(path), file.errorString()));
        return false;
    }
    return true;
}

}  // namespace qvrs
