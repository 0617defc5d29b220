/*
 * Turns a loaded template, named formula values and query rows into a ReportDocument of positioned
 * page items, and paints those items. layoutReport first cuts pages using only band heights, then
 * gives every band other than the detail a row, then expands each band's text segments through
 * Context. Context supplies formulas, formatted fields, cached aggregates, page numbers and the
 * print date. Barcode values are encoded by zint into bars given as fractions of the item's width.
 * renderPage converts the millimetre items to device units of any painter, so every paged device
 * gets the same pages. formatValue and its helpers turn row values into text.
 */
#include "platform/ReportLayout.h"

#include "platform/NumberFormat.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include <zint.h>

#include <cmath>
#include <memory>
#include <optional>

namespace qvrs::report {

// ---------------------------------------------------------------- document

QPageLayout ReportDocument::pageLayout() const
{
    // Zero margins in millimetres, the unit the items are measured in.
    return QPageLayout(pageSize, orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

QSizeF ReportDocument::pageSizeMm() const
{
    const QSizeF s = pageSize.size(QPageSize::Millimeter);
    // The page size is measured upright and swapped for landscape: 210 x 297 becomes 297 x 210.
    return orientation == QPageLayout::Landscape ? s.transposed() : s;
}

// A page out of range gives an empty list.
QStringList ReportDocument::texts(int page) const
{
    QStringList out;
    if (page < 0 || page >= int(pages.size()))
        return out;
    for (const PageItem &item : pages[size_t(page)].items) {
        // A barcode lists its encoded data and then its caption, if any. Text items with no text
        // are left out.
        if (item.kind == PageItem::Barcode)
            out << item.data;
        if ((item.kind == PageItem::Text || item.kind == PageItem::Barcode) && !item.text.isEmpty())
            out << item.text;
    }
    return out;
}

// ---------------------------------------------------------------- values

namespace {

std::optional<Money> toMoney(const QVariant &v)
{
    // Null or invalid values give no number.
    if (v.isNull() || !v.isValid())
        return std::nullopt;
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>();
    // Integer types go through fromUnits and floating types through fromDouble. Strings are tried
    // in the program's number syntax and then in plain syntax. Bools, dates and other types give
    // no number.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
        return Money::fromUnits(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return Money::fromDouble(v.toDouble());
    case QMetaType::QString: {
        const QString t = v.toString();
        if (auto m = Money::parse(t, NumberSyntax::program(), Money::Excess::Round))
            return m;
        return Money::parse(t, NumberSyntax::plain(), Money::Excess::Round);
    }
    default:
        return std::nullopt;
    }
}

// aggregate uses this to keep a result integer only when every value it counted was an integer
// type.
bool isIntegerValue(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
        return true;
    default:
        return false;
    }
}

std::optional<bool> toBool(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // Numbers that are not strings are true when nonzero. Strings skip this test, so a text such
    // as "2" counts only if it is in one of the lists, and here it gives no answer.
    if (auto m = toMoney(v); m && v.typeId() != QMetaType::QString)
        return m->scaled() != 0;
    // Texts are trimmed and lowercased before the lists are searched, so " SÍ " counts as true.
    const QString t = v.toString().trimmed().toLower();
    static const QStringList yes = {QStringLiteral("1"),         QStringLiteral("-1"), QStringLiteral("true"),
                                    QStringLiteral("verdadero"), QStringLiteral("si"), QStringLiteral("sí"),
                                    QStringLiteral("s"),         QStringLiteral("yes")};
    static const QStringList no = {QStringLiteral("0"), QStringLiteral("false"), QStringLiteral("falso"),
                                   QStringLiteral("no"), QStringLiteral("n")};
    if (yes.contains(t))
        return true;
    if (no.contains(t))
        return false;
    return std::nullopt;
}

QString defaultText(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toUserText(2);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("Sí") : QStringLiteral("No");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // A whole double below 1e15 prints without decimals: 3.0 gives "3". 3.5 goes through
        // formatNumber with two decimals.
        if (std::floor(d) == d && std::fabs(d) < 1e15)
            return QString::number(qlonglong(d));
        return numfmt::formatNumber(d, 2, true);
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // A date-time at exactly midnight shows only the date.
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd/MM/yyyy"))
                                        : dt.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    }
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QByteArray:
        // Byte arrays print as nothing.
        return QString();
    default:
        return v.toString();
    }
}

}  // namespace

QString formatValue(const QVariant &value, const FieldFormat &format)
{
    // Null or invalid values print empty for every format kind.
    if (value.isNull() || !value.isValid())
        return QString();
    switch (format.kind) {
    case FieldFormat::Default:
        return defaultText(value);
    case FieldFormat::Text:
        return value.toString();
    case FieldFormat::Number:
        // Values that cannot be read as a number are printed as their plain text.
        if (auto m = toMoney(value))
            return m->toUserText(format.decimals, format.grouping);
        return value.toString();
    case FieldFormat::Digits:
        if (auto m = toMoney(value)) {
            // The sign stays in front of the zero padding: 42 with width 5 gives "00042", and -42
            // gives "-00042". rightJustified does not cut a longer number.
            const QString whole = m->toString(0);
            return whole.startsWith(u'-') ? u'-' + whole.mid(1).rightJustified(format.width, u'0')
                                          : whole.rightJustified(format.width, u'0');
        }
        return value.toString();
    case FieldFormat::Date: {
        QDateTime dt;
        if (value.typeId() == QMetaType::QDateTime)
            dt = value.toDateTime();
        else if (value.typeId() == QMetaType::QDate)
            dt = value.toDate().startOfDay();
        else {
            // Texts are read first as "yyyy-MM-dd HH:mm:ss" and then as ISO. Text that is neither
            // is printed as it is.
            dt = QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (!dt.isValid())
                dt = QDateTime::fromString(value.toString(), Qt::ISODate);
        }
        return dt.isValid() ? dt.toString(format.pattern) : value.toString();
    }
    case FieldFormat::Bool:
        if (auto b = toBool(value))
            return *b ? format.trueText : format.falseText;
        return value.toString();
    case FieldFormat::Map: {
        // The key is the value's default text, so a true bool is looked up as "Sí". The first
        // entry that matches without regard to case wins. With no match, the key itself is
        // printed.
        const QString key = defaultText(value).trimmed();
        for (const auto &[from, to] : format.map)
            if (from.compare(key, Qt::CaseInsensitive) == 0)
                return to;
        return key;
    }
    }
    // Reached only for a format kind outside the cases above.
    return value.toString();
}

// ---------------------------------------------------------------- barcode

std::vector<std::pair<double, double>> code39Bars(const QString &value)
{
    // A round trip through Latin-1 rejects any character outside it. An empty value is rejected
    // too.
    const QByteArray bytes = value.toLatin1();
    if (value.isEmpty() || QString::fromLatin1(bytes) != value)
        throw BarcodeError(QStringLiteral("el valor \"%1\" no se puede representar en Code 39").arg(value));
    // The deleter frees the symbol on every path, including the throws below.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol)
        throw BarcodeError(QStringLiteral("sin memoria para el código de barras"));
    symbol->symbology = BARCODE_CODE39;
    symbol->show_hrt = 0;
    symbol->whitespace_width = 10;  // the quiet zone a reader needs on each side
    const int rc = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()), 0);
    // Return codes below ZINT_ERROR are warnings and are accepted.
    if (rc >= ZINT_ERROR || !symbol->vector || symbol->vector->width <= 0)
        throw BarcodeError(QStringLiteral("el valor \"%1\" no se puede representar en Code 39: %2")
                               .arg(value, QString::fromLatin1(symbol->errtxt)));
    std::vector<std::pair<double, double>> bars;
    // Each rectangle's x and width are divided by the symbol's full width, including the quiet
    // zone on each side, so bars are fractions from 0 to 1. renderPage scales them to the item's
    // width.
    const double width = symbol->vector->width;
    for (const zint_vector_rect *r = symbol->vector->rectangles; r; r = r->next)
        bars.emplace_back(r->x / width, r->width / width);
    return bars;
}

// ---------------------------------------------------------------- layout

namespace {

// One band placed at a height on a page. The detail band keeps its row index, and the other bands
// receive theirs after pagination.
struct Placement {
    const Band *band = nullptr;
    double y = 0;  // mm from the paper's top
    int row = -1;  // detail row, or the row whose fields other bands show
    bool striped = false;
};

// pages is filled in before any text is expanded, so {Pages} is known on the first page.
// aggregates is a cache filled lazily from const methods.
struct Context {
    const ReportTemplate &t;
    const FormulaValues &formulas;
    const Rows &rows;
    QDate printDate;
    int pages = 0;
    mutable QHash<QString, QVariant> aggregates;

    // Results are cached under "kind:field". Values with no number are skipped, and the first
    // counted value seeds the result. If nothing is counted, the result is a null QVariant, which
    // prints empty. The result is an integer only if every counted value was an integer type;
    // otherwise it stays a Money.
    QVariant aggregate(Segment::Kind kind, int field) const
    {
        const QString key = QString::number(int(kind)) + u':' + QString::number(field);
        if (auto it = aggregates.constFind(key); it != aggregates.constEnd())
            return *it;
        std::optional<Money> result;
        bool integers = true;
        for (const Row &row : rows) {
            const QVariant v = row.value(field);
            const auto m = toMoney(v);
            if (!m)
                continue;
            integers = integers && isIntegerValue(v);
            if (!result)
                result = *m;
            else if (kind == Segment::Sum)
                *result += *m;
            else if (kind == Segment::Max)
                result = std::max(*result, *m);
            else
                result = std::min(*result, *m);
        }
        QVariant out;
        if (result)
            out = integers ? QVariant(qlonglong(result->scaled() / 10000)) : QVariant::fromValue(*result);
        aggregates.insert(key, out);
        return out;
    }

    // A field out of range, including row -1 when there are no rows, adds nothing. Row and page
    // numbers are shown from 1.
    QString expand(const Segments &segments, int row, int page) const
    {
        QString out;
        for (const Segment &s : segments) {
            switch (s.kind) {
            case Segment::Literal:
                out += s.text;
                break;
            case Segment::Formula:
                out += formulas.value(s.text);
                break;
            case Segment::Field:
                if (row >= 0 && row < int(rows.size()))
                    out += formatValue(rows[size_t(row)].value(s.field), s.format);
                break;
            case Segment::Row:
                if (row >= 0)
                    out += QString::number(row + 1);
                break;
            case Segment::Count:
                out += QString::number(rows.size());
                break;
            case Segment::Sum:
            case Segment::Max:
            case Segment::Min:
                out += formatValue(aggregate(s.kind, s.field), s.format);
                break;
            case Segment::Page:
                out += QString::number(page + 1);
                break;
            case Segment::Pages:
                out += QString::number(pages);
                break;
            case Segment::Date:
                out += printDate.toString(QStringLiteral("dd/MM/yyyy"));
                break;
            }
        }
        return out;
    }
};

void placeBand(const Context &ctx, const Placement &pl, int page, const QPointF &origin, ReportPage &out)
{
    const Band &band = *pl.band;
    // A striped band gets a filled box as wide as the content area, behind its items, when a
    // stripe colour is set.
    if (pl.striped && band.stripe.isValid()) {
        PageItem stripe;
        stripe.kind = PageItem::Box;
        stripe.rect = QRectF(origin.x(), pl.y, ctx.t.contentRectMm().width(), band.height);
        stripe.fill = band.stripe;
        out.items.push_back(stripe);
    }
    const QPointF offset(origin.x(), pl.y);
    for (const Item &item : band.items) {
        // An item whose condition expands to nothing but blanks is left off the page.
        if (item.hasShowIf && ctx.expand(item.showIf, pl.row, page).trimmed().isEmpty())
            continue;
        PageItem p;
        // Item positions are relative to the band, which sits at the content's left edge and at
        // pl.y, already measured from the paper's top.
        p.rect = item.rect.translated(offset);
        p.border = item.border;
        p.borderColor = item.borderColor;
        p.fill = item.fill;
        p.penStyle = item.penStyle;
        p.style = item.style;
        switch (item.kind) {
        case Item::Text:
            p.kind = PageItem::Text;
            p.text = ctx.expand(item.text, pl.row, page);
            break;
        case Item::Box:
            p.kind = PageItem::Box;
            break;
        case Item::Line:
            p.kind = PageItem::Line;
            p.line = item.line.translated(offset);
            break;
        case Item::Barcode: {
            p.kind = PageItem::Barcode;
            QString data = ctx.expand(item.data, pl.row, page).trimmed();
            // The asterisks a caller may put around the value are Code 39's own
            // start and stop characters, which the encoder adds by itself.
            while (data.startsWith(u'*'))
                data.remove(0, 1);
            while (data.endsWith(u'*'))
                data.chop(1);
            // An item whose data was empty or only asterisks leaves nothing on the page.
            if (data.isEmpty())
                continue;
            p.data = data;
            // A BarcodeError thrown here ends the whole layout.
            p.bars = code39Bars(data);
            p.text = ctx.expand(item.text, pl.row, page);
            break;
        }
        }
        out.items.push_back(std::move(p));
    }
}

}  // namespace

ReportDocument layoutReport(const ReportTemplate &t, const FormulaValues &formulas, const Rows &rows,
                            const QDate &printDate)
{
    ReportDocument doc;
    doc.title = t.title;
    doc.pageSize = t.pageSize;
    doc.orientation = t.orientation;

    // Pages are cut by band heights alone, so the page count is known before
    // any text is written.
    const QRectF area = t.contentRectMm();
    // The page footer's height is reserved at the bottom of every page.
    const double limit = area.bottom() - (t.pageFooter.present ? t.pageFooter.height : 0);
    std::vector<std::vector<Placement>> pages;
    std::vector<std::pair<int, int>> rowSpan;  // first and last detail row of each page
    double y = 0;
    bool columnHeaderOnPage = false;
    // Each new page resets the height and the column-header flag, and starts with the page header
    // when there is one.
    auto newPage = [&] {
        pages.emplace_back();
        rowSpan.emplace_back(-1, -1);
        y = area.top();
        columnHeaderOnPage = false;
        if (t.pageHeader.present) {
            pages.back().push_back({&t.pageHeader, y, -1, false});
            y += t.pageHeader.height;
        }
    };
    auto place = [&](const Band &band, int row = -1, bool striped = false) {
        // The 0.001 mm tolerance lets a band that ends exactly at the limit fit despite rounding.
        // With y 260, a 10 mm band and a 270 limit, the band stays. A band taller than a whole
        // page still goes on the fresh page.
        if (y + band.height > limit + 0.001)
            newPage();
        pages.back().push_back({&band, y, row, striped});
        y += band.height;
    };
    newPage();
    if (t.reportHeader.present)
        place(t.reportHeader);
    const int n = t.detail.present ? int(rows.size()) : 0;
    for (int i = 0; i < n; ++i) {
        // The column header is counted in the space test, so it never ends a page without a detail
        // row under it. It is repeated at the top of each page that has detail rows.
        const double need =
            t.detail.height + (!columnHeaderOnPage && t.columnHeader.present ? t.columnHeader.height : 0);
        if (y + need > limit + 0.001)
            newPage();
        if (!columnHeaderOnPage && t.columnHeader.present) {
            pages.back().push_back({&t.columnHeader, y, -1, false});
            y += t.columnHeader.height;
        }
        columnHeaderOnPage = true;
        // Odd indexes, which are the second, fourth... rows, are striped.
        pages.back().push_back({&t.detail, y, i, (i % 2) == 1});
        y += t.detail.height;
        auto &span = rowSpan.back();
        if (span.first < 0)
            span.first = i;
        span.second = i;
    }
    // The no-rows band is used when no detail row was placed, including when the template has no
    // detail band.
    if (n == 0 && t.noRows.present)
        place(t.noRows);
    if (t.reportFooter.present)
        place(t.reportFooter);
    // The page footer is added at the limit on every page once the page count is final.
    if (t.pageFooter.present)
        for (auto &page : pages)
            page.push_back({&t.pageFooter, limit, -1, false});

    // Bands other than the detail show the fields of the first row of their
    // page (headers) or of the last row printed so far (footers).
    int lastPrinted = -1;
    const int firstRow = rows.empty() ? -1 : 0;
    for (size_t p = 0; p < pages.size(); ++p) {
        const auto span = rowSpan[p];
        // A header takes its page's first detail row. A page with no detail rows uses the last row
        // printed before it, or row 0. With rows 0 to 29 on page 1 and only the report footer on
        // page 2, both bands on page 2 show row 29.
        const int headRow = span.first >= 0 ? span.first : (lastPrinted >= 0 ? lastPrinted : firstRow);
        if (span.second >= 0)
            lastPrinted = span.second;
        const int footRow = lastPrinted >= 0 ? lastPrinted : firstRow;
        for (Placement &pl : pages[p]) {
            if (pl.band == &t.detail)
                continue;
            const bool footer = pl.band == &t.reportFooter || pl.band == &t.pageFooter;
            pl.row = footer ? footRow : headRow;
        }
    }

    // The context is built after pagination, so the page total is final and the aggregate cache
    // starts empty.
    Context ctx{t, formulas, rows, printDate, int(pages.size()), {}};
    const QPointF origin(area.left(), area.top());
    for (size_t p = 0; p < pages.size(); ++p) {
        ReportPage page;
        for (const Placement &pl : pages[p])
            placeBand(ctx, pl, int(p), origin, page);
        doc.pages.push_back(std::move(page));
    }
    return doc;
}

// ---------------------------------------------------------------- drawing

namespace {

QFont fontOf(const TextStyle &s)
{
    QFont f(s.family);
    f.setPointSizeF(s.size);
    f.setBold(s.bold);
    f.setItalic(s.italic);
    f.setUnderline(s.underline);
    f.setKerning(true);
    return f;
}

// Combines one horizontal and one vertical Qt alignment flag.
int alignFlags(const TextStyle &s)
{
    int flags = 0;
    switch (s.align) {
    case HAlign::Left:
        flags |= Qt::AlignLeft;
        break;
    case HAlign::Center:
        flags |= Qt::AlignHCenter;
        break;
    case HAlign::Right:
        flags |= Qt::AlignRight;
        break;
    case HAlign::Justify:
        flags |= Qt::AlignJustify;
        break;
    }
    switch (s.valign) {
    case VAlign::Top:
        flags |= Qt::AlignTop;
        break;
    case VAlign::Middle:
        flags |= Qt::AlignVCenter;
        break;
    case VAlign::Bottom:
        flags |= Qt::AlignBottom;
        break;
    }
    return flags;
}

}  // namespace

void renderPage(QPainter &painter, const ReportDocument &doc, int page)
{
    if (page < 0 || page >= int(doc.pages.size()))
        return;
    QPaintDevice *device = painter.device();
    // Millimetres become device units through the logical DPI: at 1200 dpi, one millimetre is
    // about 47.24 units.
    const double sx = device->logicalDpiX() / 25.4;
    const double sy = device->logicalDpiY() / 25.4;
    auto px = [&](const QRectF &r) { return QRectF(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy); };
    auto pen = [&](const PageItem &item) {
        if (item.border <= 0)
            return QPen(Qt::NoPen);
        // Border widths are scaled by the horizontal factor only.
        QPen p(item.borderColor, item.border * sx, item.penStyle, Qt::FlatCap, Qt::MiterJoin);
        return p;
    };

    // The painter's state is saved and restored, so the caller's font, pen and hints are unchanged
    // afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const PageItem &item : doc.pages[size_t(page)].items) {
        switch (item.kind) {
        case PageItem::Box:
        case PageItem::Text: {
            const QRectF r = px(item.rect);
            // The fill is drawn first, then the border, then the text on top.
            if (item.fill.isValid())
                painter.fillRect(r, item.fill);
            if (item.border > 0) {
                painter.setPen(pen(item));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(r);
            }
            if (item.kind == PageItem::Box || item.text.isEmpty())
                break;
            QFont font = fontOf(item.style);
            painter.setFont(font);
            painter.setPen(item.style.color);
            const double pad = item.style.padding;
            // Padding is applied in full at the sides and halved at the top and bottom: 2 mm of
            // padding leaves 1 mm above and below.
            const QRectF inner = r.adjusted(pad * sx, pad * sy / 2, -pad * sx, -pad * sy / 2);
            int flags = alignFlags(item.style);
            QString text = item.text;
            if (item.style.wrap) {
                flags |= Qt::TextWordWrap;
            } else {
                // The font shrinks by the ratio of inner to widest line, times 0.98, but never
                // below 60 % of its size. A 10 pt font with a 120 unit line in 100 units of space
                // becomes about 8.17 pt.
                if (item.style.shrink) {
                    double widest = 0;
                    const QFontMetricsF fm(painter.font(), device);
                    for (const QString &l : text.split(u'\n'))
                        widest = std::max(widest, fm.horizontalAdvance(l));
                    if (widest > inner.width() && widest > 0) {
                        font.setPointSizeF(item.style.size * std::max(0.6, inner.width() / widest * 0.98));
                        painter.setFont(font);
                    }
                }
                // A line that does not fit ends in an ellipsis instead of being cut mid-letter.
                const QFontMetricsF fm(painter.font(), device);
                QStringList lines = text.split(u'\n');
                for (QString &l : lines)
                    l = fm.elidedText(l, Qt::ElideRight, inner.width());
                text = lines.join(u'\n');
            }
            painter.drawText(inner, flags, text);
            break;
        }
        case PageItem::Line: {
            painter.setPen(pen(item));
            painter.drawLine(
                QLineF(item.line.x1() * sx, item.line.y1() * sy, item.line.x2() * sx, item.line.y2() * sy));
            break;
        }
        case PageItem::Barcode: {
            const QRectF r = px(item.rect);
            double barsHeight = r.height();
            QFont font = fontOf(item.style);
            if (!item.text.isEmpty()) {
                const QFontMetricsF fm(font, device);
                // The caption takes 1.15 line heights below the bars, but the bars keep at least
                // 40 % of the item's height.
                barsHeight = std::max(r.height() * 0.4, r.height() - fm.height() * 1.15);
            }
            painter.save();
            // Antialiasing is off for the bars, so their edges stay sharp.
            painter.setRenderHint(QPainter::Antialiasing, false);
            for (const auto &[start, width] : item.bars)
                painter.fillRect(QRectF(r.x() + start * r.width(), r.y(), width * r.width(), barsHeight), Qt::black);
            painter.restore();
            if (!item.text.isEmpty()) {
                painter.setFont(font);
                painter.setPen(item.style.color);
                painter.drawText(QRectF(r.x(), r.y() + barsHeight, r.width(), r.height() - barsHeight),
                                 (alignFlags(item.style) & ~Qt::AlignVertical_Mask) | Qt::AlignBottom, item.text);
            }
            break;
        }
        }
    }
    painter.restore();
}

}  // namespace qvrs::report
