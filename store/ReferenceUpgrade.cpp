/*
 * Carries the user's import formats and two start-up flags from an installed reference database
 * into a fresh one. readInstalled reads everything into a UserData snapshot first. If the
 * installed file cannot be opened as a database, it reads a private copy instead, after
 * ToggleHeaderScramble reports Done on it. takeOverUserFormats then opens the fresh file and
 * compares each format's field list by table type. Inside one Transaction it either rewrites the
 * format's row and positions or adds a reason line to notTaken.
 * replaceReferenceDatabaseKeepingUserFormats runs this against a copy of the fresh file and swaps
 * that copy in with replaceFile.
 */
#include "store/ReferenceUpgrade.h"

#include "platform/Database.h"
#include "platform/SafeFile.h"
#include "store/Store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace qvrs {

namespace {

// One Importacion_Campos row as compared between versions. The defaulted operator== makes two
// field lists equal only when id, length and type match at every index and the counts agree; that
// equality decides whether a format can be taken over.
struct Field {
    qint64 id = 0;
    qint64 length = 0;
    qint64 type = 0;
    bool operator==(const Field &) const = default;
};

// One Importacion_Formatos row. separator stays a QVariant, so whatever the installed file stores,
// Null included, is written back as read.
struct Format {
    qint64 id = 0;
    qint64 tableType = 0;
    QString name;
    QVariant separator;
};

// One Importacion_DesdeHasta row without its format and table keys, which are the key of
// UserData::positions. desde, hasta and importa are copied through untouched.
struct Position {
    qint64 field = 0;
    QVariant desde, hasta, importa;
};

// What the user can change in a reference database, read whole (a few hundred rows).
struct UserData {
    std::map<qint64, std::vector<Field>> fields;  // by table type, in idcampo order
    std::vector<Format> formats;                  // in stored order
    std::map<std::pair<qint64, qint64>, std::vector<Position>> positions;  // by (format, table type), idcampo order
    // Empty when the table is missing or has no rows. A row whose value is Null still gives a
    // present optional, and that Null is carried over.
    std::optional<QVariant> welcome;              // MSCONFIG.Activo of its row
    std::optional<QVariant> selector;             // SELECCION_DJ.Mostrar of its row
};

// Groups the rows by codigo_import. Because the query also orders by idcampo, each vector is in
// idcampo order, so equal vectors from the two files mean the same fields in the same order. A
// table type with no rows gets no map entry.
std::map<qint64, std::vector<Field>> readFields(Database &db)
{
    std::map<qint64, std::vector<Field>> fields;
    Cursor c = db.cursor(QStringLiteral(
        "select codigo_import, idcampo, LongitudP, tipo_campo from Importacion_Campos order by codigo_import, idcampo"));
    while (c.next())
        fields[c.int64(0)].push_back({c.int64(1), c.int64(2), c.int64(3)});
    return fields;
}

// Gives nullopt both for an absent table and for an empty one, so the caller writes the setting
// back only when there was a value to read. The lowest rowid stands for the table's settings row,
// the same row takeOverUserFormats updates.
std::optional<QVariant> firstRowValue(Database &db, const QString &table, const QString &column)
{
    if (!db.hasTable(table))
        return std::nullopt;
    // Names of this file, never of an input: safe in the text.
    Cursor c = db.cursor(QStringLiteral("select \"%1\" from \"%2\" order by rowid limit 1").arg(column, table));
    if (!c.next())
        return std::nullopt;
    return c.value(0);
}

UserData readUserData(Database &db)
{
    UserData d;
    // All three import tables must exist. If any is missing, d returns before the settings are
    // read, so welcome and selector stay empty as well as the formats.
    for (const QString &table : {QStringLiteral("Importacion_Campos"), QStringLiteral("Importacion_Formatos"),
                                 QStringLiteral("Importacion_DesdeHasta")})
        if (!db.hasTable(table))
            return d;  // a file without import formats: nothing of the user's to keep there
    d.fields = readFields(db);
    Cursor f = db.cursor(QStringLiteral(
        "select idformato, tipo_tabla, Nombre, Separador_Decimal from Importacion_Formatos order by rowid"));
    // rowid order keeps formats, and their notTaken lines, in the order the installed file stores
    // them.
    while (f.next())
        d.formats.push_back({f.int64(0), f.int64(1), f.text(2), f.value(3)});
    Cursor p = db.cursor(QStringLiteral("select idformato, codigo_import, idcampo, Desde, Hasta, importa from "
                                        "Importacion_DesdeHasta order by idformato, codigo_import, idcampo"));
    // Positions are grouped by (idformato, codigo_import) and sorted by idcampo, the same order as
    // the fields. This lets the pairing check compare the two lists index by index.
    while (p.next())
        d.positions[{p.int64(0), p.int64(1)}].push_back({p.int64(2), p.value(3), p.value(4), p.value(5)});
    d.welcome = firstRowValue(db, QStringLiteral("MSCONFIG"), QStringLiteral("Activo"));
    d.selector = firstRowValue(db, QStringLiteral("SELECCION_DJ"), QStringLiteral("Mostrar"));
    return d;
}

// Only these two error numbers lead readInstalled to the scratch copy; any other DbError is
// rethrown as is.
bool unreadable(const DbError &e)
{
    return e.number() == DbErr::NotADatabase || e.number() == DbErr::Damaged;
}

// The installed database's user data. A file that rests with its header
// scrambled is read through a private copy put back in its running form: the
// installed file is only read.
UserData readInstalled(const QString &installed, const QString &connect)
{
    try {
        return readUserData(*Database::openUnlinked(installed, connect));
    } catch (const DbError &e) {
        if (!unreadable(e))
            throw;
    }
    // QTemporaryDir removes the folder and the copy inside it when scratch goes out of scope,
    // whether the function returns or throws.
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/qvrs-referencia-XXXXXX"));  // this user's alone
    if (!scratch.isValid())
        throw DbError(DbErr::Generic, QStringLiteral("no se puede crear una carpeta temporal"));
    const QString copy = scratch.filePath(QStringLiteral("Kv010000.mdb"));
    QString error;
    if (!copyFileAtomically(installed, copy, &error))
        throw DbError(DbErr::Generic, QStringLiteral("no se puede leer %1: %2").arg(installed, error));
    // The copy is reopened only when ToggleHeaderScramble returns Done. Otherwise, or when the
    // reopened copy is still unreadable, control reaches the final throw. That throw reports
    // NotADatabase against the installed path, not the copy.
    if (ToggleHeaderScramble(copy) == ToggleResult::Done) {
        try {
            return readUserData(*Database::openUnlinked(copy, connect));
        } catch (const DbError &e) {
            if (!unreadable(e))
                throw;
        }
    }
    throw DbError(DbErr::NotADatabase,
                  QStringLiteral("%1 no se puede leer con la contraseña configurada o está dañado").arg(installed));
}

// The prefix of each notTaken line: id 3 with name "Ventas" gives "formato 3 (Ventas)".
QString formatText(const Format &f)
{
    return QStringLiteral("formato %1 (%2)").arg(f.id).arg(f.name);
}

}  // namespace

// The installed file is read completely into user before the fresh file is opened. tx.commit() is
// reached only after every statement below has succeeded.
UserFormatsTakeOver takeOverUserFormats(const QString &installed, const QString &fresh, const QString &password)
{
    // One connect suffix serves both files, so they must share the password.
    const QString connect = QStringLiteral(";PWD=") + password;
    const UserData user = readInstalled(installed, connect);

    UserFormatsTakeOver result;
    auto db = Database::openUnlinked(fresh, connect);
    Transaction tx(*db);
    // Fresh field lists are read before any write. The loop writes only formats and positions, so
    // these lists stay valid for every iteration.
    const std::map<qint64, std::vector<Field>> freshFields = readFields(*db);
    for (const Format &f : user.formats) {
        const auto theirs = freshFields.find(f.tableType);
        const auto mine = user.fields.find(f.tableType);
        // Three cases share this message: the fresh file has no fields for the type, the installed
        // one has none, or the lists differ in count, id, length or type. For example, installed
        // fields 1,2,3 against fresh 1,2,3,4 leave the format as shipped.
        if (theirs == freshFields.end() || mine == user.fields.end() || theirs->second != mine->second) {
            result.notTaken << formatText(f)
                                   + QStringLiteral(": los campos de su tipo de tabla cambiaron en esta versión; "
                                                    "quedan las posiciones de la versión nueva");
            continue;
        }
        const auto positions = user.positions.find({f.id, f.tableType});
        // Requires exactly one position per field, in the same idcampo order. With fields 1,2,3,
        // positions for 1,2,3 pass, while positions for 1,3 or for 1,2,4 fail. A format with no
        // positions at all fails too.
        bool paired = positions != user.positions.end() && positions->second.size() == mine->second.size();
        for (size_t k = 0; paired && k < mine->second.size(); ++k)
            paired = positions->second[k].field == mine->second[k].id;
        if (!paired) {
            result.notTaken << formatText(f)
                                   + QStringLiteral(": sus posiciones no corresponden a sus campos; queda el formato "
                                                    "de la versión nueva");
            continue;
        }
        // A Null freshType means the fresh file has no format with this id, handled below as an
        // insert. A non-null type that differs means the id belongs to another kind of table, and
        // that format is not overwritten.
        const QVariant freshType =
            db->scalar(QStringLiteral("select tipo_tabla from Importacion_Formatos where idformato = ?"), {f.id});
        if (!freshType.isNull() && freshType.toLongLong() != f.tableType) {
            result.notTaken << formatText(f)
                                   + QStringLiteral(": en esta versión ese número es un formato de otro tipo de "
                                                    "tabla; queda el de la versión nueva");
            continue;
        }
        // Names are unique without regard to letter case.
        const bool nameTaken =
            db->scalar(QStringLiteral("select count(*) from Importacion_Formatos where ucase(Nombre) = ucase(?) and "
                                      "idformato <> ?"),
                       {f.name, f.id})
                .toLongLong()
            > 0;
        // A missing format is inserted whole under its own id. If another fresh format already has
        // its name, nothing of it is written.
        if (freshType.isNull()) {
            if (nameTaken) {
                result.notTaken << formatText(f)
                                       + QStringLiteral(": otro formato de la versión nueva tiene ese nombre");
                continue;
            }
            db->execute(QStringLiteral("insert into Importacion_Formatos (idformato, tipo_tabla, Nombre, "
                                       "Separador_Decimal) values (?, ?, ?, ?)"),
                        {f.id, f.tableType, f.name, f.separator});
        } else {
            // For an existing format of the same type, the separator is always taken. The name is
            // taken only when no other format uses it. Otherwise the format still gets its
            // positions and is counted in formats, and its notTaken line explains the kept name.
            db->execute(QStringLiteral("update Importacion_Formatos set Separador_Decimal = ? where idformato = ?"),
                        {f.separator, f.id});
            if (nameTaken)
                result.notTaken << formatText(f)
                                       + QStringLiteral(": conserva sus posiciones, con el nombre de la versión nueva "
                                                        "(otro formato ya se llama así)");
            else
                db->execute(QStringLiteral("update Importacion_Formatos set Nombre = ? where idformato = ?"),
                            {f.name, f.id});
        }
        // Replace, not merge: all fresh positions of this format and type are deleted, then the
        // user's rows are inserted through one prepared statement. positions is valid here because
        // paired was true.
        db->execute(QStringLiteral("delete from Importacion_DesdeHasta where idformato = ? and codigo_import = ?"),
                    {f.id, f.tableType});
        Statement insert = db->prepare(QStringLiteral("insert into Importacion_DesdeHasta (idformato, codigo_import, "
                                                      "idcampo, Desde, Hasta, importa) values (?, ?, ?, ?, ?, ?)"));
        for (const Position &p : positions->second)
            insert.execute({f.id, f.tableType, p.field, p.desde, p.hasta, p.importa});
        ++result.formats;
    }
    // A setting is written only when the installed file had a value and the fresh file has the
    // table. The row updated is the lowest rowid, the same one firstRowValue read.
    if (user.welcome && db->hasTable(QStringLiteral("MSCONFIG"))) {
        db->execute(QStringLiteral("update MSCONFIG set Activo = ? where rowid = (select min(rowid) from MSCONFIG)"),
                    {*user.welcome});
        result.settings = true;
    }
    if (user.selector && db->hasTable(QStringLiteral("SELECCION_DJ"))) {
        db->execute(
            QStringLiteral("update SELECCION_DJ set Mostrar = ? where rowid = (select min(rowid) from SELECCION_DJ)"),
            {*user.selector});
        result.settings = true;
    }
    tx.commit();
    return result;
}

// The work happens on a copy of fresh, so fresh itself is only read. The copy replaces installed
// in a single replaceFile call.
UserFormatsTakeOver replaceReferenceDatabaseKeepingUserFormats(const QString &fresh, const QString &installed,
                                                               const QString &password)
{
    const QString target = QFileInfo(installed).absoluteFilePath();
    const QString temp = temporaryPathBeside(target);
    // Deletes the copy and any -journal file beside it, so a failure leaves no stray files.
    auto removeTemp = [&] {
        QFile::remove(temp);
        QFile::remove(temp + QStringLiteral("-journal"));
    };
    try {
        QString error;
        if (!copyFileAtomically(fresh, temp, &error))
            throw DbError(DbErr::Generic, QStringLiteral("no se puede copiar %1: %2").arg(fresh, error));
        // takeOverUserFormats' database handle goes out of scope when it returns, before
        // replaceFile moves the file.
        const UserFormatsTakeOver result = takeOverUserFormats(target, temp, password);
        if (!replaceFile(temp, target, &error))
            throw DbError(DbErr::Generic, QStringLiteral("no se puede reemplazar %1: %2").arg(target, error));
        return result;
    } catch (...) {
        removeTemp();
        throw;
    }
}

}  // namespace qvrs
