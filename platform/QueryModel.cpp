/*
 * Backs a grid with a query read in pages: refresh() counts the rows, and page() fetches 200-row
 * pages ordered by the key columns. It keeps a few pages in a least-recently-used cache that
 * data() and rowAt() read through. setQuery and refresh both reset the model and drop the cache;
 * only refresh counts, so until it runs the model reports no rows. rowOfKey turns key values into
 * a row number with counting queries over the same select list and filter.
 */
#include "platform/QueryModel.h"

#include <algorithm>

namespace qvrs {

namespace {
// With 200-row pages, at most 3,200 rows are held at once.
constexpr size_t kPagesKept = 16;

// Double quotes inside a name are doubled: my"col becomes "my""col".
QString quoted(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}
}  // namespace

QueryModel::QueryModel(QObject *parent) : QAbstractTableModel(parent) {}

void QueryModel::setQuery(Database *db, const QString &from, const Params &params, const QStringList &keyColumns,
                          const QString &select)
{
    beginResetModel();
    m_db = db;
    m_from = from;
    m_params = params;
    m_keyColumns = keyColumns;
    m_select = select;
    m_count = 0;
    m_pages.clear();
    m_recent.clear();
    endResetModel();
}

void QueryModel::setColumns(std::vector<ModelColumn> columns)
{
    beginResetModel();
    m_columns = std::move(columns);
    endResetModel();
}

void QueryModel::refresh()
{
    beginResetModel();
    m_pages.clear();
    m_recent.clear();
    m_lastError.clear();
    m_count = 0;
    // The guard ends the reset even when the count query throws DbError, so begin and end stay
    // paired and the count stays 0.
    struct Reset {
        QueryModel *m;
        ~Reset() { m->endResetModel(); }
    } reset{this};
    if (m_db)
        m_count = int(m_db->scalar(QStringLiteral("SELECT count(*) ") + m_from, m_params).toLongLong());
}

int QueryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int QueryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

const std::vector<Row> *QueryModel::page(int pageIndex) const
{
    auto found = m_pages.find(pageIndex);
    if (found != m_pages.end()) {
        m_recent.remove(pageIndex);
        m_recent.push_front(pageIndex);
        return &found->second;
    }
    if (!m_db)
        return nullptr;
    QStringList order;
    for (const QString &k : m_keyColumns)
        order << quoted(k);
    QString sql = QStringLiteral("SELECT ") + m_select + u' ' + m_from;
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    sql += QStringLiteral(" LIMIT ? OFFSET ?");
    Params params = m_params;
    // LIMIT and OFFSET are the last placeholders in the text, so their values follow the query's
    // own parameters; page 3 reads LIMIT 200 OFFSET 600.
    params << kPageSize << qint64(pageIndex) * kPageSize;
    std::vector<Row> rows;
    try {
        rows = m_db->query(sql, params);
    } catch (const DbError &e) {
        m_lastError = e.description();
        return nullptr;
    }
    // Once 16 pages are held, the least recently used one is dropped before the new one is added.
    if (m_recent.size() >= kPagesKept) {
        m_pages.erase(m_recent.back());
        m_recent.pop_back();
    }
    m_recent.push_front(pageIndex);
    // The pointer stays valid until that page is evicted or the model is reset.
    return &m_pages.emplace(pageIndex, std::move(rows)).first->second;
}

Row QueryModel::rowAt(int row) const
{
    if (row < 0 || row >= m_count)
        return Row();
    // Row 450 is entry 50 of page 2. A page shorter than expected, as when rows vanished after the
    // count, gives an empty Row.
    const std::vector<Row> *p = page(row / kPageSize);
    const size_t i = size_t(row % kPageSize);
    if (!p || i >= p->size())
        return Row();
    return (*p)[i];
}

QVariant QueryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.column() >= int(m_columns.size()))
        return QVariant();
    const Row r = rowAt(index.row());
    if (r.columnCount() == 0)
        return QVariant();
    const ModelColumn &c = m_columns[size_t(index.column())];
    if (c.display)
        return c.display(r);
    const int i = r.indexOf(c.column);
    if (i < 0)
        return QVariant();
    const QVariant v = r.value(i);
    // NULL shows as empty text.
    return v.isNull() ? QVariant(QString()) : QVariant(v.toString());
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < int(m_columns.size()) ? QVariant(m_columns[size_t(section)].header)
                                                               : QVariant();
    return QVariant();
}

int QueryModel::rowOfKey(const Params &keyValues) const
{
    if (!m_db || keyValues.size() != m_keyColumns.size() || m_keyColumns.isEmpty())
        return -1;
    // The row's place is the number of rows ordered before it: (k1 < v1) or
    // (k1 = v1 and k2 < v2) or ..., when a row with exactly that key exists.
    QStringList equal, before;
    Params beforeParams, equalParams;
    // For keys (periodo, mes) with values (2020, 5), equal is periodo = ? AND mes = ? and before
    // is (periodo < ?) OR (periodo = ? AND mes < ?) with 2020, 2020, 5.
    for (int i = 0; i < m_keyColumns.size(); ++i) {
        QStringList term;
        Params termParams;
        for (int j = 0; j < i; ++j) {
            term << quoted(m_keyColumns[j]) + QStringLiteral(" = ?");
            termParams << keyValues[j];
        }
        term << quoted(m_keyColumns[i]) + QStringLiteral(" < ?");
        termParams << keyValues[i];
        before << u'(' + term.join(QStringLiteral(" AND ")) + u')';
        beforeParams += termParams;
        equal << quoted(m_keyColumns[i]) + QStringLiteral(" = ?");
        equalParams << keyValues[i];
    }
    // The query's own filter stays inside, whatever it says.
    const QString rows =
        QStringLiteral("SELECT count(*) FROM (SELECT ") + m_select + u' ' + m_from + QStringLiteral(") WHERE ");
    // Key columns are named against the subquery's output, so they must be in the select list.
    // m_params go first because the filter's placeholders come before the outer WHERE.
    try {
        const QVariant found = m_db->scalar(rows + equal.join(QStringLiteral(" AND ")), m_params + equalParams);
        if (found.toLongLong() == 0)
            return -1;
        const QVariant n = m_db->scalar(rows + before.join(QStringLiteral(" OR ")), m_params + beforeParams);
        const int row = int(n.toLongLong());
        // A place at or past the counted rows, possible when rows were added since refresh(),
        // gives -1.
        return row < m_count ? row : -1;
    } catch (const DbError &e) {
        m_lastError = e.description();
        return -1;
    }
}

}  // namespace qvrs
