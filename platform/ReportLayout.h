// Laying a report out in pages, and drawing a page.
//
// The layout is done once, in millimetres, from the template, the formula
// values and the rows; the result (a ReportDocument) is drawn the same way on
// every device: the preview, the printer and PDF files all go through
// renderPage().
#pragma once

#include "platform/Database.h"
#include "platform/ReportTemplate.h"

#include <QHash>
#include <QPageLayout>

#include <vector>

class QPainter;

namespace qvrs::report {

// One thing drawn on a page, in millimetres from the paper's top left corner.
struct PageItem {
    enum Kind { Text, Line, Box, Barcode };
    Kind kind = Text;
    QRectF rect;
    QLineF line;
    double border = 0;
    QColor borderColor = Qt::black;
    QColor fill;
    Qt::PenStyle penStyle = Qt::SolidLine;
    TextStyle style;
    QString text;  // Text: the words; Barcode: the readable line under the bars
    // Barcode: the encoded value and its bars, each as (start, width) in
    // fractions of the symbol's width, quiet zones included.
    QString data;
    std::vector<std::pair<double, double>> bars;
};

struct ReportPage {
    std::vector<PageItem> items;
};

struct ReportDocument {
    QString title;
    QPageSize pageSize = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    std::vector<ReportPage> pages;

    QPageLayout pageLayout() const;  // no margins: items are placed from the paper's corner
    QSizeF pageSizeMm() const;
    // Every text of the page, in drawing order (barcode values included).
    QStringList texts(int page) const;
};

// Formula values by name (names compared without regard to letter case).
class FormulaValues {
public:
    void set(const QString &name, const QString &value) { m_values.insert(name.toLower(), value); }
    QString value(const QString &name) const { return m_values.value(name.toLower()); }
    bool has(const QString &name) const { return m_values.contains(name.toLower()); }

private:
    QHash<QString, QString> m_values;
};

// A barcode value that cannot be drawn (characters outside Code 39, too long).
class BarcodeError : public std::runtime_error {
public:
    explicit BarcodeError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The bars of a Code 39 symbol for the value (without start and stop
// characters, which are added), as (start, width) fractions of the total width.
std::vector<std::pair<double, double>> code39Bars(const QString &value);  // throws BarcodeError

// Rows hold the template's fields in order (column i = ReportTemplate::fields[i]).
// `printDate` fills {date}. Throws BarcodeError.
ReportDocument layoutReport(const ReportTemplate &t, const FormulaValues &formulas, const Rows &rows,
                            const QDate &printDate);

// Formats one column value as the template asks.
QString formatValue(const QVariant &value, const FieldFormat &format);

// Draws a page on the painter's device, whatever its resolution.
void renderPage(QPainter &painter, const ReportDocument &doc, int page);

}  // namespace qvrs::report
