// A grid model over the rows of a query, read lazily: the row count comes from
// the database, and rows are fetched a page at a time when the grid shows them,
// so a grid over 200,000 operations opens as fast as one over ten.
//
//     QueryModel model;
//     model.setQuery(db, QStringLiteral("FROM ddjj WHERE cuit = ? AND dj = ?"), {cuit, dj},
//                    {QStringLiteral("periodo"), QStringLiteral("mes"), QStringLiteral("secuencia")});
//     model.setColumns({{QStringLiteral("Año"), QStringLiteral("periodo")}, ...});
//     view->setModel(&model);
//
// The key columns order the rows and identify one: rowOfKey() finds a row by
// its key values with one counting query.
#pragma once

#include "platform/Database.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <functional>
#include <list>
#include <unordered_map>
#include <vector>

namespace qvrs {

struct ModelColumn {
    QString header;
    QString column;  // the column of the row shown (a select-list name)
    // Text shown; by default the column's value as text.
    std::function<QVariant(const Row &)> display;
};

class QueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kPageSize = 200;

    explicit QueryModel(QObject *parent = nullptr);

    // `from` is the query after its select list: "FROM table WHERE ..." with `?`
    // placeholders for `params`. `select` is the select list ("*" by default).
    // Rows come in the order of `keyColumns`, ascending; the key columns must
    // identify a row. Nothing is read until the model is asked for data.
    void setQuery(Database *db, const QString &from, const Params &params, const QStringList &keyColumns,
                  const QString &select = QStringLiteral("*"));
    void setColumns(std::vector<ModelColumn> columns);

    // Counts again and forgets every fetched page (a reset of the model).
    // Database errors are thrown (DbError).
    void refresh();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The whole row (every column of the select list); an empty Row outside the rows.
    Row rowAt(int row) const;
    // The row whose key columns hold these values (in keyColumns order), or -1.
    int rowOfKey(const Params &keyValues) const;
    // Database errors met while the grid read rows (which cannot throw there).
    QString lastError() const { return m_lastError; }

private:
    const std::vector<Row> *page(int pageIndex) const;

    Database *m_db = nullptr;
    QString m_from;
    QString m_select;
    Params m_params;
    QStringList m_keyColumns;
    std::vector<ModelColumn> m_columns;
    int m_count = 0;
    mutable std::unordered_map<int, std::vector<Row>> m_pages;
    mutable std::list<int> m_recent;  // most recent first; a few pages are kept
    mutable QString m_lastError;
};

}  // namespace qvrs
