/*
 * Reads an XML report template into a ReportTemplate and checks it, failing with a TemplateError
 * that carries the source line. ReportTemplate::parse reads the <report> attributes, then each
 * <data> element and each band element. readBand calls readItem for every child, and item texts go
 * through parseText, which splits them into literal and placeholder Segments. Each field
 * placeholder is added to t.fields by registerField, so segments refer to fields by index and
 * parsing fills that list as a side effect. Attrs records which attributes were read so that
 * unknown ones are refused, and after the whole file is read parse cross-checks tables, band
 * heights and item widths against the content area.
 */
#include "platform/ReportTemplate.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <functional>

namespace qvrs::report {

// Accepts ASCII letters, digits and underscore, not starting with a digit. An empty string fails,
// which callers use to reject a reference that lacks a dot.
bool isIdentifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// ---------------------------------------------------------------- formats

FieldFormat FieldFormat::parse(const QString &format)
{
    FieldFormat f;
    const QString s = format.trimmed();
    // The kind is the text before the first colon, in lower case; the rest, colons included, is
    // its argument. For example, "number:0:nogroup" gives kind number and argument "0:nogroup".
    const qsizetype colon = s.indexOf(u':');
    const QString kind = (colon < 0 ? s : s.left(colon)).trimmed().toLower();
    const QString arg = colon < 0 ? QString() : s.mid(colon + 1);
    auto number = [&](const QString &text, int lo, int hi) {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        if (!ok || v < lo || v > hi)
            throw TemplateError(
                QStringLiteral("formato \"%1\": se espera un número entre %2 y %3").arg(format).arg(lo).arg(hi));
        return v;
    };
    if (kind == QLatin1String("number")) {
        f.kind = Number;
        const QStringList parts = arg.split(u':');
        // With no argument a number gets 2 decimals and grouping. "number:3" gives 3 decimals with
        // grouping, and "number:3:nogroup" turns grouping off. A second part other than nogroup,
        // or any third part, is refused.
        f.decimals = arg.isEmpty() ? 2 : number(parts[0], 0, 4);
        if (parts.size() > 2 || (parts.size() == 2 && parts[1].trimmed() != QLatin1String("nogroup")))
            throw TemplateError(QStringLiteral("formato \"%1\" no reconocido").arg(format));
        f.grouping = parts.size() < 2;
    } else if (kind == QLatin1String("digits")) {
        f.kind = Digits;
        // A missing argument fails toInt and is refused, so digits always needs a width from 1 to
        // 20.
        f.width = number(arg, 1, 20);
    } else if (kind == QLatin1String("date")) {
        f.kind = Date;
        f.pattern = arg.isEmpty() ? QStringLiteral("dd/MM/yyyy") : arg;
    } else if (kind == QLatin1String("bool")) {
        f.kind = Bool;
        const qsizetype bar = arg.indexOf(u'|');
        if (bar < 0)
            throw TemplateError(QStringLiteral("formato \"%1\": se espera bool:verdadero|falso").arg(format));
        // Only the first bar splits: "bool:Sí|No|x" gives the false text "No|x".
        f.trueText = arg.left(bar);
        f.falseText = arg.mid(bar + 1);
    } else if (kind == QLatin1String("map")) {
        f.kind = Map;
        for (const QString &pair : arg.split(u'|')) {
            const qsizetype eq = pair.indexOf(u'=');
            // Refuses a pair without '=' and a pair with nothing before it; "map:" alone also
            // fails this way. Keys are trimmed, but texts are kept as written.
            if (eq <= 0)
                throw TemplateError(
                    QStringLiteral("formato \"%1\": se espera map:valor=texto|valor=texto").arg(format));
            f.map.emplace_back(pair.left(eq).trimmed(), pair.mid(eq + 1));
        }
    } else if (kind == QLatin1String("text") && arg.isEmpty()) {
        f.kind = Text;
    } else {
        throw TemplateError(QStringLiteral("formato \"%1\" no reconocido").arg(format));
    }
    return f;
}

namespace {

// ---------------------------------------------------------------- placeholders

int registerField(ReportTemplate &t, const QString &ref, qint64 line)
{
    // A reference without a dot gives an empty table and column, which isIdentifier refuses.
    const qsizetype dot = ref.indexOf(u'.');
    const QString table = dot < 0 ? QString() : ref.left(dot).trimmed();
    const QString column = dot < 0 ? QString() : ref.mid(dot + 1).trimmed();
    if (!isIdentifier(table) || !isIdentifier(column))
        throw TemplateError(QStringLiteral("\"{%1}\" no es un campo tabla.columna").arg(ref), line);
    // Fields are matched without regard to case, so {T.Col} and {t.col} share one index; the first
    // spelling and its line are kept.
    for (size_t i = 0; i < t.fields.size(); ++i)
        if (t.fields[i].table.compare(table, Qt::CaseInsensitive) == 0
            && t.fields[i].column.compare(column, Qt::CaseInsensitive) == 0)
            return int(i);
    t.fields.push_back(FieldRef{table, column, line});
    return int(t.fields.size() - 1);
}

Segment placeholder(ReportTemplate &t, const QString &inner, qint64 line)
{
    Segment seg;
    // {@name} refers to a formula value by name. It takes no format, so all the text after @ is
    // the name.
    if (inner.startsWith(u'@')) {
        seg.kind = Segment::Formula;
        seg.text = inner.mid(1).trimmed();
        if (seg.text.isEmpty())
            throw TemplateError(QStringLiteral("fórmula sin nombre en \"{%1}\"").arg(inner), line);
        return seg;
    }
    // The text after the first semicolon is a format, as in {t.amount;number:0}. A format error is
    // rethrown with this line attached.
    const qsizetype semi = inner.indexOf(u';');
    const QString ref = (semi < 0 ? inner : inner.left(semi)).trimmed();
    if (semi >= 0) {
        try {
            seg.format = FieldFormat::parse(inner.mid(semi + 1));
        } catch (const TemplateError &e) {
            throw TemplateError(e.message(), line);
        }
    }
    const QString lower = ref.toLower();
    static const struct {
        const char *name;
        Segment::Kind kind;
    } words[] = {{"row", Segment::Row},
                 {"count", Segment::Count},
                 {"page", Segment::Page},
                 {"pages", Segment::Pages},
                 {"date", Segment::Date}};
    // Reserved words are checked before fields. A field needs a dot, so none of these words can
    // clash with a table.column.
    for (const auto &w : words) {
        if (lower == QLatin1String(w.name)) {
            seg.kind = w.kind;
            return seg;
        }
    }
    static const struct {
        const char *prefix;
        Segment::Kind kind;
    } aggregates[] = {{"sum:", Segment::Sum}, {"max:", Segment::Max}, {"min:", Segment::Min}};
    for (const auto &a : aggregates) {
        if (lower.startsWith(QLatin1String(a.prefix))) {
            seg.kind = a.kind;
            // Every prefix is four characters long, so {sum:t.amount} registers t.amount.
            seg.field = registerField(t, ref.mid(4), line);
            return seg;
        }
    }
    seg.kind = Segment::Field;
    seg.field = registerField(t, ref, line);
    return seg;
}

Segments parseText(ReportTemplate &t, const QString &s, qint64 line)
{
    Segments out;
    QString literal;
    auto flush = [&] {
        if (!literal.isEmpty()) {
            Segment seg;
            seg.text = literal;
            out.push_back(seg);
            literal.clear();
        }
    };
    // Doubled braces escape: "{{" gives a literal "{" and "}}" gives "}". A lone "}" is also kept
    // literally.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'{') {
            if (i + 1 < s.size() && s[i + 1] == u'{') {
                literal += u'{';
                ++i;
                continue;
            }
            // A placeholder ends at the next '}', so placeholders cannot nest. Pending literal
            // text is flushed first so that segments stay in text order.
            const qsizetype close = s.indexOf(u'}', i + 1);
            if (close < 0)
                throw TemplateError(QStringLiteral("llave sin cerrar en \"%1\"").arg(s), line);
            flush();
            out.push_back(placeholder(t, s.mid(i + 1, close - i - 1), line));
            i = close;
        } else if (c == u'}') {
            literal += u'}';
            if (i + 1 < s.size() && s[i + 1] == u'}')
                ++i;
        } else {
            literal += c;
        }
    }
    flush();
    return out;
}

// ---------------------------------------------------------------- attributes

class Attrs {
public:
    // Copies the attributes, line and element name of the current start element, so it must be
    // built before the reader moves on.
    Attrs(const QXmlStreamReader &xml) : m_attrs(xml.attributes()), m_line(xml.lineNumber())
    {
        m_element = xml.name().toString();
    }
    bool has(const char *name) const { return m_attrs.hasAttribute(QLatin1String(name)); }
    QString text(const char *name, const QString &fallback = QString())
    {
        // Reading an attribute marks it used for checkAllUsed, even when it is missing and the
        // fallback is returned.
        m_used << QLatin1String(name);
        return has(name) ? m_attrs.value(QLatin1String(name)).toString() : fallback;
    }
    double number(const char *name, double fallback, bool required = false)
    {
        if (!has(name)) {
            if (required)
                throw TemplateError(QStringLiteral("<%1> sin el atributo %2").arg(m_element, QLatin1String(name)),
                                    m_line);
            m_used << QLatin1String(name);
            return fallback;
        }
        bool ok = false;
        const double v = text(name).trimmed().toDouble(&ok);
        // Measures are accepted from 0 to 10000 mm; negative values and non-numbers are refused.
        if (!ok || v < 0 || v > 10000)
            throw TemplateError(QStringLiteral("<%1>: %2=\"%3\" no es una medida válida")
                                    .arg(m_element, QLatin1String(name), text(name)),
                                m_line);
        return v;
    }
    bool flag(const char *name, bool fallback)
    {
        if (!has(name)) {
            m_used << QLatin1String(name);
            return fallback;
        }
        const QString v = text(name).trimmed().toLower();
        // Accepts true, yes or 1 and false, no or 0, in any letter case; anything else is an
        // error.
        if (v == QLatin1String("true") || v == QLatin1String("yes") || v == QLatin1String("1"))
            return true;
        if (v == QLatin1String("false") || v == QLatin1String("no") || v == QLatin1String("0"))
            return false;
        throw TemplateError(
            QStringLiteral("<%1>: %2=\"%3\" debe ser true o false").arg(m_element, QLatin1String(name), v), m_line);
    }
    QColor color(const char *name, const QColor &fallback)
    {
        if (!has(name)) {
            m_used << QLatin1String(name);
            return fallback;
        }
        // An invalid colour is refused rather than replaced by the fallback.
        const QColor c = QColor::fromString(text(name).trimmed());
        if (!c.isValid())
            throw TemplateError(
                QStringLiteral("<%1>: %2=\"%3\" no es un color").arg(m_element, QLatin1String(name), text(name)),
                m_line);
        return c;
    }
    // Every attribute must have been read: a misspelt one is an error, not a silent default.
    void checkAllUsed() const
    {
        // Must run after every read for the element; readBand and readItem call it before reading
        // children or content.
        for (const QXmlStreamAttribute &a : m_attrs)
            if (!m_used.contains(a.name().toString()))
                throw TemplateError(QStringLiteral("<%1>: atributo desconocido %2").arg(m_element, a.name().toString()),
                                    m_line);
    }
    qint64 line() const { return m_line; }
    QString element() const { return m_element; }

private:
    QXmlStreamAttributes m_attrs;
    qint64 m_line;
    QString m_element;
    QStringList m_used;
};

// Starts from the given style, so every attribute left out keeps the inherited value: the band
// style comes from the base style, and the item style from the band.
void readStyle(Attrs &a, TextStyle &s)
{
    s.family = a.text("font", s.family);
    s.size = a.number("size", s.size);
    // The bounds are checked on the resulting size, whether it was read here or inherited.
    if (s.size < 3 || s.size > 72)
        throw TemplateError(QStringLiteral("<%1>: tamaño de letra fuera de 3 a 72").arg(a.element()), a.line());
    s.bold = a.flag("bold", s.bold);
    s.italic = a.flag("italic", s.italic);
    s.underline = a.flag("underline", s.underline);
    s.wrap = a.flag("wrap", s.wrap);
    s.shrink = a.flag("shrink", s.shrink);
    s.color = a.color("color", s.color);
    s.padding = a.number("padding", s.padding);
    // align and valign are read only when present, and reading them through text() marks them
    // used.
    if (a.has("align")) {
        const QString v = a.text("align").trimmed().toLower();
        if (v == QLatin1String("left"))
            s.align = HAlign::Left;
        else if (v == QLatin1String("center"))
            s.align = HAlign::Center;
        else if (v == QLatin1String("right"))
            s.align = HAlign::Right;
        else if (v == QLatin1String("justify"))
            s.align = HAlign::Justify;
        else
            throw TemplateError(QStringLiteral("align=\"%1\": se espera left, center, right o justify").arg(v),
                                a.line());
    }
    if (a.has("valign")) {
        const QString v = a.text("valign").trimmed().toLower();
        if (v == QLatin1String("top"))
            s.valign = VAlign::Top;
        else if (v == QLatin1String("middle"))
            s.valign = VAlign::Middle;
        else if (v == QLatin1String("bottom"))
            s.valign = VAlign::Bottom;
        else
            throw TemplateError(QStringLiteral("valign=\"%1\": se espera top, middle o bottom").arg(v), a.line());
    }
}

Qt::PenStyle readPenStyle(Attrs &a)
{
    const QString v = a.text("style", QStringLiteral("solid")).trimmed().toLower();
    if (v == QLatin1String("solid"))
        return Qt::SolidLine;
    if (v == QLatin1String("dash"))
        return Qt::DashLine;
    if (v == QLatin1String("dot"))
        return Qt::DotLine;
    throw TemplateError(QStringLiteral("style=\"%1\": se espera solid, dash o dot").arg(v), a.line());
}

QRectF readRect(Attrs &a)
{
    // All four of x, y, w and h are required.
    return QRectF(a.number("x", 0, true), a.number("y", 0, true), a.number("w", 0, true), a.number("h", 0, true));
}

// Character data of an item: runs of blanks and line ends become one blank,
// <br/> is a line break, and the text is trimmed at both ends and around breaks.
QString readContent(QXmlStreamReader &xml)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString out;
    // Consumes tokens up to the item's own end element, so the reader ends after </text>. Each
    // whitespace run inside character data becomes one blank.
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::Characters) {
            out += xml.text().toString().replace(blanks, QStringLiteral(" "));
        } else if (token == QXmlStreamReader::StartElement) {
            // Only an attribute-less <br/> may appear inside text, and it becomes a newline.
            if (xml.name() != QLatin1String("br") || !xml.attributes().isEmpty())
                throw TemplateError(QStringLiteral("<%1> no puede ir dentro de un texto").arg(xml.name().toString()),
                                    xml.lineNumber());
            out += u'\n';
            xml.skipCurrentElement();
        } else if (token == QXmlStreamReader::EndElement) {
            break;
        }
    }
    // Trimming each line removes the blanks left at the ends and around breaks: " Total <br/> due
    // " gives "Total\ndue".
    QStringList lines = out.split(u'\n');
    for (QString &l : lines)
        l = l.trimmed();
    return lines.join(u'\n');
}

Item readItem(QXmlStreamReader &xml, ReportTemplate &t, const TextStyle &bandStyle)
{
    // Attributes are captured before any child token is read, because reading the content moves
    // the reader.
    Attrs a(xml);
    Item item;
    item.sourceLine = a.line();
    // Items start from the band's style; only text and barcode items read their own style
    // attributes.
    item.style = bandStyle;
    const QString name = a.element();
    if (name == QLatin1String("text")) {
        item.kind = Item::Text;
        item.rect = readRect(a);
        readStyle(a, item.style);
        item.border = a.number("border", 0);
        item.borderColor = a.color("borderColor", Qt::black);
        item.fill = a.color("fill", QColor());
    } else if (name == QLatin1String("box")) {
        item.kind = Item::Box;
        item.rect = readRect(a);
        item.border = a.number("border", 0.3);
        item.borderColor = a.color("color", Qt::black);
        item.fill = a.color("fill", QColor());
        item.penStyle = readPenStyle(a);
    } else if (name == QLatin1String("line")) {
        item.kind = Item::Line;
        item.line =
            QLineF(a.number("x1", 0, true), a.number("y1", 0, true), a.number("x2", 0, true), a.number("y2", 0, true));
        item.border = a.number("width", 0.3);
        item.borderColor = a.color("color", Qt::black);
        item.penStyle = readPenStyle(a);
    } else if (name == QLatin1String("barcode")) {
        item.kind = Item::Barcode;
        item.rect = readRect(a);
        // Barcodes default to centred text before readStyle runs, so an explicit align still wins.
        item.style.align = HAlign::Center;
        readStyle(a, item.style);
        if (!a.has("data"))
            throw TemplateError(QStringLiteral("<barcode> sin el atributo data"), a.line());
        item.data = parseText(t, a.text("data"), a.line());
        // A missing text attribute gives an empty string and so no segments.
        item.text = parseText(t, a.text("text"), a.line());
    } else {
        throw TemplateError(QStringLiteral("elemento desconocido <%1>").arg(name), a.line());
    }
    // showIf is accepted on any kind of item.
    if (a.has("showIf")) {
        item.hasShowIf = true;
        item.showIf = parseText(t, a.text("showIf"), a.line());
    }
    // Runs after every attribute read, showIf included. An attribute that only another kind reads,
    // such as fill on a line, is reported as unknown.
    a.checkAllUsed();
    // Only text items read their content; other kinds skip to their end element, so anything
    // inside them is ignored.
    if (item.kind == Item::Text)
        item.text = parseText(t, readContent(xml), item.sourceLine);
    else
        xml.skipCurrentElement();
    // Lines have no rect, and every other kind needs a positive width and height.
    if ((item.kind != Item::Line) && (item.rect.width() <= 0 || item.rect.height() <= 0))
        throw TemplateError(QStringLiteral("<%1> de ancho o alto nulo").arg(name), item.sourceLine);
    return item;
}

void readBand(QXmlStreamReader &xml, ReportTemplate &t, Band &band, bool isDetail)
{
    Attrs a(xml);
    // Each band element may appear only once, and its height is required.
    if (band.present)
        throw TemplateError(QStringLiteral("<%1> aparece dos veces").arg(a.element()), a.line());
    band.present = true;
    band.height = a.number("height", 0, true);
    TextStyle style = t.baseStyle;
    readStyle(a, style);
    // Only the detail band reads stripe; on any other band a stripe attribute is reported as
    // unknown.
    if (isDetail)
        band.stripe = a.color("stripe", QColor());
    a.checkAllUsed();
    while (xml.readNextStartElement()) {
        Item item = readItem(xml, t, style);
        // For a line, the bounds are the rectangle between its ends, normalised so that reversed
        // coordinates still work. The 0.01 mm tolerance absorbs rounding in decimal measures.
        const QRectF bounds = item.kind == Item::Line ? QRectF(item.line.p1(), item.line.p2()).normalized() : item.rect;
        if (bounds.bottom() > band.height + 0.01)
            throw TemplateError(QStringLiteral("<%1> sobresale de la banda <%2> (alto %3 mm)")
                                    .arg(xml.name().toString(), a.element())
                                    .arg(band.height),
                                item.sourceLine);
        band.items.push_back(std::move(item));
    }
}

void readData(QXmlStreamReader &xml, ReportTemplate &t)
{
    Attrs a(xml);
    // A table that is already set means a second <data> element.
    if (!t.table.isEmpty())
        throw TemplateError(QStringLiteral("<data> aparece dos veces"), a.line());
    t.table = a.text("table").trimmed();
    if (!isIdentifier(t.table))
        throw TemplateError(QStringLiteral("<data>: table=\"%1\" no es un nombre de tabla").arg(t.table), a.line());
    const QString order = a.text("orderBy");
    a.checkAllUsed();
    // orderBy is a comma list of column or table.column, each optionally followed by asc or desc:
    // "t.date desc, id" gives two keys, the first descending.
    for (const QString &part : order.split(u',', Qt::SkipEmptyParts)) {
        QStringList words = part.simplified().split(u' ');
        OrderKey key;
        if (words.size() == 2
            && (words[1].compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0
                || words[1].compare(QLatin1String("asc"), Qt::CaseInsensitive) == 0)) {
            key.descending = words[1].compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0;
            words.removeLast();
        }
        if (words.size() != 1)
            throw TemplateError(QStringLiteral("<data>: orderBy=\"%1\" no es válido").arg(order), a.line());
        const qsizetype dot = words[0].indexOf(u'.');
        key.table = dot < 0 ? QString() : words[0].left(dot);
        // Without a dot the whole word is the column, and the table stays empty.
        key.column = dot < 0 ? words[0] : words[0].mid(dot + 1);
        if ((dot >= 0 && !isIdentifier(key.table)) || !isIdentifier(key.column))
            throw TemplateError(QStringLiteral("<data>: orderBy=\"%1\" no es válido").arg(order), a.line());
        t.orderBy.push_back(key);
    }
    // Each child must be a <join> with a table and a non-empty on list of identifier pairs, as in
    // on="id=owner_id".
    while (xml.readNextStartElement()) {
        Attrs j(xml);
        if (j.element() != QLatin1String("join"))
            throw TemplateError(QStringLiteral("elemento desconocido <%1> dentro de <data>").arg(j.element()),
                                j.line());
        Join join;
        join.table = j.text("table").trimmed();
        const QString on = j.text("on");
        j.checkAllUsed();
        if (!isIdentifier(join.table))
            throw TemplateError(QStringLiteral("<join>: table=\"%1\" no es un nombre de tabla").arg(join.table),
                                j.line());
        for (const QString &pair : on.split(u',', Qt::SkipEmptyParts)) {
            const QStringList sides = pair.split(u'=');
            if (sides.size() != 2 || !isIdentifier(sides[0].trimmed()) || !isIdentifier(sides[1].trimmed()))
                throw TemplateError(QStringLiteral("<join>: on=\"%1\" no es válido").arg(on), j.line());
            join.on.emplace_back(sides[0].trimmed(), sides[1].trimmed());
        }
        if (join.on.empty())
            throw TemplateError(QStringLiteral("<join> sin condición on"), j.line());
        t.joins.push_back(std::move(join));
        // skipCurrentElement leaves any content of <join> unread.
        xml.skipCurrentElement();
    }
}

QPageSize readPageSize(const QString &text, qint64 line)
{
    // Named sizes match in any letter case. Otherwise the text must be WIDTHxHEIGHT in
    // millimetres, each from 50 to 1000, such as "210x297"; only a lowercase x separates the two.
    const QString v = text.trimmed();
    static const struct {
        const char *name;
        QPageSize::PageSizeId id;
    } named[] = {
        {"A4", QPageSize::A4}, {"A5", QPageSize::A5}, {"Letter", QPageSize::Letter}, {"Legal", QPageSize::Legal}};
    for (const auto &n : named)
        if (v.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return QPageSize(n.id);
    const QStringList wh = v.split(u'x');
    bool ok1 = false, ok2 = false;
    if (wh.size() == 2) {
        const double w = wh[0].toDouble(&ok1), h = wh[1].toDouble(&ok2);
        if (ok1 && ok2 && w >= 50 && h >= 50 && w <= 1000 && h <= 1000)
            return QPageSize(QSizeF(w, h), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    }
    throw TemplateError(QStringLiteral("page=\"%1\": se espera A4, A5, Letter, Legal o ANCHOxALTO en mm").arg(v), line);
}

}  // namespace

// ---------------------------------------------------------------- template

QSizeF ReportTemplate::pageSizeMm() const
{
    const QSizeF s = pageSize.size(QPageSize::Millimeter);
    // Landscape swaps the width and height of the paper size.
    return orientation == QPageLayout::Landscape ? s.transposed() : s;
}

QRectF ReportTemplate::contentRectMm() const
{
    const QSizeF s = pageSizeMm();
    // The content area is the page minus the margins: A4 portrait with 10 mm margins gives 190 by
    // 277 mm.
    return QRectF(margins.left(), margins.top(), s.width() - margins.left() - margins.right(),
                  s.height() - margins.top() - margins.bottom());
}

bool ReportTemplate::knowsTable(const QString &name) const
{
    // A table belongs to the report when it is the <data> table or any join table, compared in any
    // letter case.
    if (!table.isEmpty() && table.compare(name, Qt::CaseInsensitive) == 0)
        return true;
    for (const Join &j : joins)
        if (j.table.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

ReportTemplate ReportTemplate::parse(const QByteArray &bytes)
{
    ReportTemplate t;
    // The base font is set before the root attributes are read, so a font attribute on <report>
    // overrides it.
    t.baseStyle.family = QStringLiteral("DejaVu Sans");
    QXmlStreamReader xml(bytes);
    if (!xml.readNextStartElement())
        throw TemplateError(QStringLiteral("no es un documento XML: %1").arg(xml.errorString()), xml.lineNumber());
    if (xml.name() != QLatin1String("report"))
        throw TemplateError(QStringLiteral("el elemento raíz debe ser <report>"), xml.lineNumber());
    {
        Attrs a(xml);
        // Only version 1 is accepted, and a missing version counts as 1.
        const QString version = a.text("version", QStringLiteral("1")).trimmed();
        if (version != QLatin1String("1"))
            throw TemplateError(QStringLiteral("versión de formato %1 no admitida").arg(version), a.line());
        t.title = a.text("title");
        t.database = a.text("database", QStringLiteral("QVRS.mdb"));
        t.pageSize = readPageSize(a.text("page", QStringLiteral("A4")), a.line());
        const QString orientation = a.text("orientation", QStringLiteral("portrait")).trimmed().toLower();
        if (orientation == QLatin1String("landscape"))
            t.orientation = QPageLayout::Landscape;
        else if (orientation != QLatin1String("portrait"))
            throw TemplateError(QStringLiteral("orientation=\"%1\": se espera portrait o landscape").arg(orientation),
                                a.line());
        if (a.has("margins")) {
            // Margins are either one value for every side or four values in left, top, right,
            // bottom order, each from 0 to 100 mm.
            const QStringList parts = a.text("margins").simplified().split(u' ');
            std::vector<double> m;
            for (const QString &p : parts) {
                bool ok = false;
                const double v = p.toDouble(&ok);
                if (!ok || v < 0 || v > 100)
                    throw TemplateError(QStringLiteral("margins=\"%1\" no es válido").arg(a.text("margins")), a.line());
                m.push_back(v);
            }
            if (m.size() == 1)
                t.margins = QMarginsF(m[0], m[0], m[0], m[0]);
            else if (m.size() == 4)
                t.margins = QMarginsF(m[0], m[1], m[2], m[3]);
            else
                throw TemplateError(
                    QStringLiteral("margins: uno o cuatro valores (izquierdo superior derecho inferior)"), a.line());
        }
        readStyle(a, t.baseStyle);
        a.checkAllUsed();
    }
    // Bands are bound to members through pointers to members, so one loop reads them all and the
    // later checks walk them in this same order.
    const std::pair<const char *, Band ReportTemplate::*> bands[] = {{"pageHeader", &ReportTemplate::pageHeader},
                                                                     {"reportHeader", &ReportTemplate::reportHeader},
                                                                     {"columnHeader", &ReportTemplate::columnHeader},
                                                                     {"detail", &ReportTemplate::detail},
                                                                     {"noRows", &ReportTemplate::noRows},
                                                                     {"reportFooter", &ReportTemplate::reportFooter},
                                                                     {"pageFooter", &ReportTemplate::pageFooter}};
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("data")) {
            readData(xml, t);
            continue;
        }
        bool known = false;
        for (const auto &[name, member] : bands) {
            if (xml.name() == QLatin1String(name)) {
                // Only the detail band is read with isDetail set, which enables its stripe
                // attribute.
                readBand(xml, t, t.*member, member == &ReportTemplate::detail);
                known = true;
                break;
            }
        }
        if (!known)
            throw TemplateError(QStringLiteral("elemento desconocido <%1>").arg(xml.name().toString()),
                                xml.lineNumber());
    }
    // readNextStartElement also stops on an XML error, so the error is checked after the loop.
    if (xml.hasError())
        throw TemplateError(QStringLiteral("XML mal formado: %1").arg(xml.errorString()), xml.lineNumber());

    // Cross-checks that need the whole file.
    for (const FieldRef &f : t.fields)
        if (!t.knowsTable(f.table))
            throw TemplateError(QStringLiteral("el campo {%1.%2} no es de la tabla del informe").arg(f.table, f.column),
                                f.line);
    // Keys without a table are not checked here.
    for (const OrderKey &k : t.orderBy)
        if (!k.table.isEmpty() && !t.knowsTable(k.table))
            throw TemplateError(QStringLiteral("orderBy: la tabla %1 no es del informe").arg(k.table));
    // A detail band needs a <data> table and a positive height.
    if (t.detail.present && t.table.isEmpty())
        throw TemplateError(QStringLiteral("<detail> necesita <data table=\"...\">"));
    if (t.detail.present && t.detail.height <= 0)
        throw TemplateError(QStringLiteral("<detail> debe tener un alto mayor que cero"));
    const QRectF area = t.contentRectMm();
    // The margins must leave at least 20 mm in each direction.
    if (area.width() < 20 || area.height() < 20)
        throw TemplateError(QStringLiteral("los márgenes no dejan lugar en la página"));
    // Page header and footer take room on the page alongside every other band. With A4 and 10 mm
    // margins (277 mm), a 20 mm header and a 15 mm footer, any other band may be at most 242 mm;
    // the header and footer are checked only against their own sum.
    const double fixed = t.pageHeader.height + t.pageFooter.height;
    for (const auto &[name, member] : bands) {
        const Band &b = t.*member;
        if (b.present
            && fixed + (member == &ReportTemplate::pageHeader || member == &ReportTemplate::pageFooter ? 0 : b.height)
                   > area.height() + 0.01)
            throw TemplateError(QStringLiteral("la banda <%1> no cabe en la página").arg(QLatin1String(name)));
        for (const Item &item : b.items) {
            const QRectF bounds =
                item.kind == Item::Line ? QRectF(item.line.p1(), item.line.p2()).normalized() : item.rect;
            // Items are checked only against the width here, because their heights were checked
            // against their band in readBand.
            if (bounds.right() > area.width() + 0.01)
                throw TemplateError(
                    QStringLiteral("el elemento sobresale del ancho útil de la página (%1 mm)").arg(area.width()),
                    item.sourceLine);
        }
    }
    // The column header and one detail row must fit together with the page header and footer.
    if (t.columnHeader.present && t.detail.present
        && fixed + t.columnHeader.height + t.detail.height > area.height() + 0.01)
        throw TemplateError(QStringLiteral("<columnHeader> y una fila de <detail> no caben en la página"));
    return t;
}

ReportTemplate ReportTemplate::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TemplateError(QStringLiteral("no se puede leer %1: %2").arg(path, file.errorString()));
    // Reads the whole file and parses it; a file that cannot be opened gives a TemplateError
    // without a line.
    return parse(file.readAll());
}

}  // namespace qvrs::report
