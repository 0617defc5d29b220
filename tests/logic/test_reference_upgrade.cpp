// A new reference database taking the place of the installed one: the user's
// import formats and start-up settings come along, in one transaction.

#include "TestSupport.h"

#include "platform/Database.h"
#include "store/ReferenceData.h"
#include "store/ReferenceUpgrade.h"
#include "store/Store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace qvrs;

namespace {

// Returns the file's whole contents, or an empty array when it cannot be opened for reading.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets a temporary install plus a newly built reference database under nuevo/ in the
// install root, with the install's password; tests either replace the installed file with it or
// take the user's changes over into it.
class ReferenceUpgrade : public ::testing::Test {
protected:
    void SetUp() override
    {
        fresh = inst.root() + QStringLiteral("/nuevo/Kv010000.mdb");
        // The nuevo folder is created first, so the build has a directory to write into.
        QDir().mkpath(QFileInfo(fresh).absolutePath());
        buildReferenceDatabase(test::dataDir(), fresh, inst.password());
    }

    // What the user did in the formats window and the start-up menu.
    void changeAsTheUserDid()
    {
        auto db = Database::open(inst.referencePath(), inst.connect());
        db->execute(QStringLiteral("update Importacion_Formatos set Nombre = 'Mis sujetos', Separador_Decimal = 0 "
                                   "where idformato = 1"));
        // Format 2 moved by ten characters, its last field not imported.
        db->execute(QStringLiteral("update Importacion_DesdeHasta set Desde = Desde + 10, Hasta = Hasta + 10 "
                                   "where idformato = 2"));
        // The subquery picks format 2's highest idcampo, so only its last field is switched off.
        db->execute(QStringLiteral("update Importacion_DesdeHasta set importa = 0 where idformato = 2 and idcampo = "
                                   "(select max(idcampo) from Importacion_DesdeHasta where idformato = 2)"));
        // Format 3 is renamed but keeps its positions; the first test expects it to be left out
        // because the new version changes a field of its table type.
        db->execute(QStringLiteral("update Importacion_Formatos set Nombre = 'Operaciones propias' where idformato = 3"));
        db->execute(QStringLiteral("update MSCONFIG set Activo = 0"));
        db->execute(QStringLiteral("update SELECCION_DJ set Mostrar = 0"));
    }

    // One format's row and positions, as text.
    static QStringList formatOf(Database &db, int id)
    {
        // The first entry is 'tipo|Nombre|separator', then one 'idcampo:Desde-Hasta:importa' per
        // position in idcampo order; a missing format gives an empty list, so two lists compare
        // equal only when row and positions agree. Example: field 1 at 2-12, imported, reads
        // '1:2-12:true'.
        QStringList out;
        for (const Row &r : db.query(QStringLiteral("select tipo_tabla, Nombre, Separador_Decimal from "
                                                    "Importacion_Formatos where idformato = ?"),
                                     {id}))
            out << QStringLiteral("%1|%2|%3").arg(r.value(0).toString(), r.value(1).toString(), r.value(2).toString());
        for (const Row &r : db.query(QStringLiteral("select idcampo, Desde, Hasta, importa from "
                                                    "Importacion_DesdeHasta where idformato = ? order by idcampo"),
                                     {id}))
            out << QStringLiteral("%1:%2-%3:%4")
                       .arg(r.value(0).toString(), r.value(1).toString(), r.value(2).toString(),
                            r.value(3).toString());
        return out;
    }

    test::TempInstall inst;
    QString fresh;
};

TEST_F(ReferenceUpgrade, TheNewDatabaseTakesOverTheUsersFormatsAndSettings)
{
    changeAsTheUserDid();
    // Snapshots of formats 1 to 3 are taken before the upgrade, indexed by id so slot 0 stays
    // unused.
    QStringList userFormats[4];
    {
        auto db = Database::open(inst.referencePath(), inst.connect());
        for (int id = 1; id <= 3; ++id)
            userFormats[id] = formatOf(*db, id);
    }
    // The new version changes a field of the kind of table of format 3, and
    // brings a new lookup row.
    QStringList newFormat3;
    {
        auto db = Database::open(fresh, inst.connect());
        // Lengthening the last field of codigo_import 3 is the change that makes format 3 not
        // taken over; the PROVINCI row checks that the new version's own data survives the
        // replacement.
        db->execute(QStringLiteral("update Importacion_Campos set LongitudP = LongitudP + 1 where idcampo = "
                                   "(select max(idcampo) from Importacion_Campos where codigo_import = 3)"));
        db->execute(QStringLiteral("insert into PROVINCI (CODIGO, DESCRIP) values (99, 'NUEVA')"));
        newFormat3 = formatOf(*db, 3);
    }
    // Snapshot of the shipped bytes, compared after the replacement.
    const QByteArray shipped = bytesOf(fresh);

    // The shipped file comes first and the installed one second; two formats are taken over,
    // format 3 is reported under the user's name, and the settings are carried.
    const UserFormatsTakeOver t =
        replaceReferenceDatabaseKeepingUserFormats(fresh, inst.referencePath(), inst.password());
    EXPECT_EQ(t.formats, 2);
    ASSERT_EQ(t.notTaken.size(), 1) << t.notTaken.join(u'\n').toStdString();
    EXPECT_TRUE(t.notTaken.front().startsWith(QStringLiteral("formato 3 (Operaciones propias)"))) << t.notTaken.front().toStdString();
    EXPECT_TRUE(t.settings);

    EXPECT_EQ(bytesOf(fresh), shipped) << "the shipped file is only read";
    auto db = Database::open(inst.referencePath(), inst.connect());
    EXPECT_EQ(formatOf(*db, 1), userFormats[1]);
    EXPECT_EQ(formatOf(*db, 2), userFormats[2]);
    EXPECT_EQ(formatOf(*db, 3), newFormat3);
    EXPECT_EQ(db->scalar(QStringLiteral("select DESCRIP from PROVINCI where CODIGO = 99")).toString(),
              QStringLiteral("NUEVA"));
    EXPECT_EQ(db->scalar(QStringLiteral("select Activo from MSCONFIG")), QVariant(false));
    EXPECT_EQ(db->scalar(QStringLiteral("select Mostrar from SELECCION_DJ")), QVariant(false));
    // No temporary file matching '.*tmp*', hidden ones included, may remain in the program folder
    // after the swap.
    EXPECT_EQ(QDir(inst.programDir()).entryList({QStringLiteral(".*tmp*")}, QDir::Files | QDir::Hidden),
              QStringList());
}

// Installed: user formats 11 and 14, and format 1 renamed 'Formato anual' with positions shifted
// by one. Shipped: new formats 12 'SUJETOS DEL BANCO' and 13 'formato anual', whose names match
// two of the user's apart from case.
TEST_F(ReferenceUpgrade, AFormatTheNewVersionLacksIsAddedBackUnlessANewFormatHasItsName)
{
    {
        auto db = Database::open(inst.referencePath(), inst.connect());
        db->execute(QStringLiteral("insert into Importacion_Formatos (idformato, tipo_tabla, Nombre, "
                                   "Separador_Decimal) values (11, 1, 'Sujetos del banco', 0), "
                                   "(14, 1, 'Sujetos de la casa', 1)"));
        db->execute(QStringLiteral("insert into Importacion_DesdeHasta select 11, codigo_import, idcampo, Desde, "
                                   "Hasta, importa from Importacion_DesdeHasta where idformato = 1"));
        db->execute(QStringLiteral("insert into Importacion_DesdeHasta select 14, codigo_import, idcampo, Desde + 5, "
                                   "Hasta + 5, importa from Importacion_DesdeHasta where idformato = 1"));
        db->execute(QStringLiteral("update Importacion_Formatos set Nombre = 'Formato anual' where idformato = 1"));
        db->execute(QStringLiteral("update Importacion_DesdeHasta set Desde = Desde + 1, Hasta = Hasta + 1 "
                                   "where idformato = 1"));
    }
    QStringList added;
    {
        // The new version brings two formats named as the user named two of theirs.
        auto db = Database::open(fresh, inst.connect());
        db->execute(QStringLiteral("insert into Importacion_Formatos (idformato, tipo_tabla, Nombre, "
                                   "Separador_Decimal) values (12, 1, 'SUJETOS DEL BANCO', 1), "
                                   "(13, 1, 'formato anual', 1)"));
        for (int id : {12, 13})
            db->execute(QStringLiteral("insert into Importacion_DesdeHasta select ?, codigo_import, idcampo, Desde, "
                                       "Hasta, importa from Importacion_DesdeHasta where idformato = 1"),
                        {id});
    }
    QStringList user14;
    {
        auto db = Database::open(inst.referencePath(), inst.connect());
        user14 = formatOf(*db, 14);
    }
    // takeOverUserFormats takes the installed file first and writes into the shipped one, the
    // reverse order of replaceReferenceDatabaseKeepingUserFormats.
    const UserFormatsTakeOver t = takeOverUserFormats(inst.referencePath(), fresh, inst.password());
    // Format 1 counts as taken, its positions come over, yet it is reported too and keeps the
    // shipped name rather than 'Formato anual', which format 13 bears apart from case; format 11
    // is reported and not added, as 12 already bears its name.
    EXPECT_EQ(t.formats, 4);  // 1, 2, 3 and 14
    ASSERT_EQ(t.notTaken.size(), 2) << t.notTaken.join(u'\n').toStdString();
    EXPECT_TRUE(t.notTaken.at(0).startsWith(QStringLiteral("formato 1 (Formato anual): conserva sus posiciones")))
        << t.notTaken.at(0).toStdString();
    EXPECT_TRUE(t.notTaken.at(1).startsWith(QStringLiteral("formato 11 (Sujetos del banco)"))) << t.notTaken.at(1).toStdString();

    auto db = Database::open(fresh, inst.connect());
    // Format 14, whose name clashes with nothing, comes over with its positions shifted by five.
    EXPECT_EQ(formatOf(*db, 14), user14);
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from Importacion_Formatos where idformato = 11")).toInt(), 0);
    const QStringList first = formatOf(*db, 1);
    ASSERT_FALSE(first.isEmpty());
    // Worked: format 1 keeps the shipped name and separator but the user's positions, so field 1
    // reads 2-12 instead of 1-11.
    EXPECT_EQ(first.front(), QStringLiteral("1|Sujetos del Exterior - Formato Estándar|1"));
    EXPECT_EQ(first.at(1), QStringLiteral("1:2-12:true"));
}

// With the installed file's header scrambled at rest, the takeover still reads the user's three
// formats and leaves the file byte for byte as it was.
TEST_F(ReferenceUpgrade, AnInstalledFileAtRestScrambledIsReadWithoutBeingChanged)
{
    changeAsTheUserDid();
    ASSERT_EQ(ToggleHeaderScramble(inst.referencePath()), ToggleResult::Done);
    const QByteArray atRest = bytesOf(inst.referencePath());

    const UserFormatsTakeOver t = takeOverUserFormats(inst.referencePath(), fresh, inst.password());
    EXPECT_EQ(t.formats, 3);
    EXPECT_EQ(bytesOf(inst.referencePath()), atRest);
    auto db = Database::open(fresh, inst.connect());
    EXPECT_EQ(db->scalar(QStringLiteral("select Nombre from Importacion_Formatos where idformato = 1")).toString(),
              QStringLiteral("Mis sujetos"));
}

TEST_F(ReferenceUpgrade, AFailureChangesNeitherFile)
{
    changeAsTheUserDid();
    const QByteArray installed = bytesOf(inst.referencePath());
    const QByteArray shipped = bytesOf(fresh);

    // A password that opens neither: nothing is taken over or replaced.
    EXPECT_THROW(replaceReferenceDatabaseKeepingUserFormats(fresh, inst.referencePath(), QStringLiteral("otra")),
                 DbError);
    EXPECT_EQ(bytesOf(inst.referencePath()), installed);
    EXPECT_EQ(bytesOf(fresh), shipped);

    // A failure half-way through the takeover (a value the new table refuses)
    // leaves the new file as it was: one transaction.
    {
        auto db = Database::open(inst.referencePath(), inst.connect());
        // A 200-character name on format 3 is written only to the installed file, which has no
        // trigger limiting it.
        db->execute(QStringLiteral("update Importacion_Formatos set Nombre = ? where idformato = 3"),
                    {QString(200, u'x')});
    }
    {
        auto db = Database::open(fresh, inst.connect());
        // A permanent trigger in the shipped file refuses names over 70 characters on update, so
        // writing format 3's name makes the takeover fail.
        db->execute(QStringLiteral("create trigger no_largos before update on Importacion_Formatos when "
                                   "length(new.Nombre) > 70 begin select raise(abort, 'demasiado largo'); end"));
    }
    // The snapshot is taken after the trigger exists, so an unchanged file proves the rollback,
    // not merely a file never written.
    const QByteArray withTrigger = bytesOf(fresh);
    EXPECT_THROW(takeOverUserFormats(inst.referencePath(), fresh, inst.password()), DbError);
    EXPECT_EQ(bytesOf(fresh), withTrigger);
    EXPECT_EQ(QDir(inst.programDir()).entryList({QStringLiteral(".*tmp*")}, QDir::Files | QDir::Hidden),
              QStringList());
}

}  // namespace
