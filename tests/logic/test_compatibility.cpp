// What users keep must keep opening: QVRS.mdb and Kv010000.mdb as version
// 1.0.0 left them (tests/compat/1.0.0: headers scrambled, keyed with the
// installation's password) open as the program opens them, with today's
// schema and the rows they were written with. A changed header mask, password
// handling, key derivation or schema fails here before a user's upgrade does.
#include "TestSupport.h"

#include "app/Process.h"
#include "platform/Messages.h"
#include "store/Schema.h"
#include "store/Session.h"
#include "store/Store.h"
#include "store/Tables.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace qvrs;

namespace {

QString compatFile(const QString &name)
{
    return qEnvironmentVariable("QVRS_SOURCE_DIR") + QStringLiteral("/tests/compat/1.0.0/") + name;
}

void replaceWith(const QString &source, const QString &target)
{
    QFile::remove(target);
    ASSERT_TRUE(QFile::copy(source, target)) << source.toStdString();
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
}

}  // namespace

TEST(Compatibility, TheFilesOfVersion100OpenWithTheirSchemaAndRows)
{
    test::TempInstall inst;
    replaceWith(compatFile(QStringLiteral("QVRS.mdb")), inst.ownPath());
    replaceWith(compatFile(QStringLiteral("Kv010000.mdb")), inst.referencePath());
    // Both rest scrambled: the engine alone does not read them.
    EXPECT_THROW(Database::open(inst.ownPath(), inst.connect()), DbError);
    EXPECT_THROW(Database::open(inst.referencePath(), inst.connect()), DbError);

    resetSession();
    clearEndRequest();
    session().connectSuffix = inst.connect();
    MessageSink sink;
    ASSERT_TRUE(OpenAllDatabases()) << sink.texts_shown().join(u'\n').toStdString();
    // Opened at the first attempt of each form: no recovery, no repair.
    EXPECT_TRUE(sink.shown.empty()) << sink.texts_shown().join(u'\n').toStdString();
    Database &own = *session().ownDb;

    for (const QString &table : dataTableNames())
        EXPECT_EQ(own.scalar(QStringLiteral("SELECT sql FROM main.sqlite_master WHERE type = 'table' AND name = ?"),
                             {table})
                      .toString(),
                  tableDefinition(table))
            << table.toStdString();

    DeclarationKey key;
    key.cuit = QStringLiteral("20-12345678-6");
    key.periodo = 2023;
    key.mes = 5;
    key.secuencia = 0;
    key.dj = 1;
    key.irregular = 0;
    const std::optional<DeclarationRecord> ddjj = DeclarationsTable(own).find(key);
    ASSERT_TRUE(ddjj);
    EXPECT_EQ(ddjj->mesCierre, 12);
    EXPECT_EQ(ddjj->actividad, 620100.0);
    EXPECT_EQ(ddjj->hora, QTime(10, 30, 0));
    EXPECT_EQ(ddjj->sinMovim, false);
    const auto subjects = SubjectsTable(own).all(key);
    ASSERT_EQ(subjects.size(), 1u);
    EXPECT_EQ(subjects[0].codSociedad, 1);
    EXPECT_EQ(subjects[0].cuitExt, 55000002884.0);
    EXPECT_EQ(subjects[0].denominacion, QStringLiteral("Ñandú S.A."));
    EXPECT_EQ(subjects[0].independiente, true);
    EXPECT_EQ(LinkagesTable(own).find(key, 1)->participacion, 50.0);
    const std::optional<QuestionnaireRecord> questionnaire = QuestionnaireTable(own).find(key);
    ASSERT_TRUE(questionnaire);
    EXPECT_EQ(questionnaire->answers[QuestionnaireRecord::OperaTitulos], true);
    EXPECT_EQ(questionnaire->answers[QuestionnaireRecord::OperaDerivFin], false);
    EXPECT_EQ(OperationsTable(own).count(key), 1);
    const std::optional<OperationRecord> operation = OperationsTable(own).find(key, 1, 1);
    ASSERT_TRUE(operation);
    EXPECT_EQ(operation->montoFobTotal, Money::fromScaled(105000));
    EXPECT_EQ(operation->fecha, QDate(2023, 5, 10));

    // The reference database, reached through the links: the import formats.
    EXPECT_EQ(own.scalar(QStringLiteral("SELECT Nombre FROM Importacion_Formatos WHERE idformato = 1")).toString(),
              QStringLiteral("Sujetos del Exterior - Formato Estándar"));
    EXPECT_EQ(own.scalar(QStringLiteral("SELECT count(*) FROM Importacion_Campos")).toInt(), 45);
    CloseAllDatabases();
    resetSession();
}
