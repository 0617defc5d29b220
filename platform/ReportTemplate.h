// Report templates: the .rpt files of the program folder, in our own small XML
// format (described in data/REPORTS.md). A template fixes the page, the bands
// of the report with the items placed in them, and the one table of the
// program's database whose rows the detail band repeats.
//
// Texts of a template carry placeholders between braces:
//   {@name}                 value of the report formula called name
//   {table.column}          a column of the current row ({table.column;format})
//   {row}                   number of the current detail row (1, 2, ...)
//   {count}                 number of detail rows
//   {sum:table.column}      sum, greatest or least value of a column over the
//   {max:table.column}      detail rows ({sum:table.column;format})
//   {min:table.column}
//   {page} {pages}          page number and page count
//   {date}                  the day of printing, dd/MM/yyyy
//   {{ and }}               a brace
// Values are inserted in one pass: a value that itself holds braces or
// apostrophes is printed as it is and never read as a placeholder.
#pragma once

#include <QColor>
#include <QLineF>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace qvrs::report {

// A template that cannot be used, with the place of the fault.
class TemplateError : public std::runtime_error {
public:
    TemplateError(const QString &message, qint64 line = 0)
        : std::runtime_error(message.toStdString()), m_message(message), m_line(line)
    {
    }
    QString message() const { return m_message; }
    qint64 line() const { return m_line; }

private:
    QString m_message;
    qint64 m_line;
};

// How a column value is written.
struct FieldFormat {
    enum Kind { Default, Number, Digits, Date, Bool, Map, Text };
    Kind kind = Default;
    int decimals = 0;                              // Number: decimals, grouped with the program's separators
    int width = 0;                                 // Digits: zero-padded width
    QString pattern;                               // Date: dd/MM/yyyy and the like
    QString trueText, falseText;                   // Bool
    std::vector<std::pair<QString, QString>> map;  // Map: value as written -> text
    bool grouping = true;

    // "number:2", "number:2:nogroup", "digits:6", "date:dd/MM/yyyy", "bool:SI|NO",
    // "map:0=Original|1=Rectificativa 1", "text".
    static FieldFormat parse(const QString &format);  // throws TemplateError (no line)
};

// One column reference of the template, deduplicated over the whole template.
struct FieldRef {
    QString table;
    QString column;
    qint64 line = 0;  // where the template first names it
};

// One piece of a text with placeholders.
struct Segment {
    enum Kind { Literal, Formula, Field, Row, Count, Sum, Max, Min, Page, Pages, Date };
    Kind kind = Literal;
    QString text;    // Literal: the text (a line break is "\n"); Formula: the name
    int field = -1;  // index into ReportTemplate::fields
    FieldFormat format;
};
using Segments = std::vector<Segment>;

enum class HAlign { Left, Center, Right, Justify };
enum class VAlign { Top, Middle, Bottom };

struct TextStyle {
    QString family;
    double size = 9;  // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Middle;
    bool wrap = true;
    bool shrink = false;  // a line too long for its box is written smaller (down to 60 %)
    QColor color = Qt::black;
    double padding = 0.8;  // mm inside the box before the text
};

// An item placed in a band; coordinates in millimetres from the band's top left.
struct Item {
    enum Kind { Text, Line, Box, Barcode };
    Kind kind = Text;
    QRectF rect;        // Text, Box, Barcode
    QLineF line;        // Line
    double border = 0;  // line width in mm (0: none) for Text, Box; width for Line
    QColor borderColor = Qt::black;
    QColor fill;  // invalid: none
    Qt::PenStyle penStyle = Qt::SolidLine;
    TextStyle style;  // Text, and the readable line of a Barcode
    Segments text;    // Text: content; Barcode: the readable line
    Segments data;    // Barcode: the encoded value
    Segments showIf;  // drawn only when this expands to something not blank
    bool hasShowIf = false;
    qint64 sourceLine = 0;
};

struct Band {
    double height = 0;  // mm
    std::vector<Item> items;
    QColor stripe;  // detail only: fill of every second row
    bool present = false;
};

struct Join {
    QString table;
    std::vector<std::pair<QString, QString>> on;  // joined column, detail column
};

struct OrderKey {
    QString table;  // empty: the detail table
    QString column;
    bool descending = false;
};

struct ReportTemplate {
    QString title;
    QPageSize pageSize = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins = QMarginsF(15, 15, 15, 15);  // mm: left, top, right, bottom
    TextStyle baseStyle;
    QString database;  // file of the program's database, relative to the program folder

    // Data: one table, optionally completed by joined lookup tables.
    QString table;  // empty: the report has no detail rows
    std::vector<Join> joins;
    std::vector<OrderKey> orderBy;
    std::vector<FieldRef> fields;

    Band pageHeader, reportHeader, columnHeader, detail, noRows, reportFooter, pageFooter;

    QSizeF pageSizeMm() const;     // oriented
    QRectF contentRectMm() const;  // inside the margins
    // True when the name is the detail table or one of the joined tables.
    bool knowsTable(const QString &name) const;

    static ReportTemplate parse(const QByteArray &xml);  // throws TemplateError
    static ReportTemplate load(const QString &path);     // throws TemplateError
};

// A plain SQL identifier: letters, digits and underscores, not starting with a digit.
bool isIdentifier(const QString &name);

}  // namespace qvrs::report
