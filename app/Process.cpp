#include "app/Process.h"

#include "platform/Program.h"
#include "store/Session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringEncoder>

namespace qvrs {

namespace {
std::unique_ptr<QLockFile> g_instanceLock;

QString versionText()
{
    return QString::number(versionMajor()) + u'.' + QString::number(versionMinor());
}
}  // namespace

QString ownDatabasePath()
{
    return programFile(QStringLiteral("QVRS.mdb"));
}

QString commandLineText(int argc, char **argv)
{
    QStringList parts;
    for (int i = 1; i < argc; ++i)
        parts << QString::fromLocal8Bit(argv[i]);
    return parts.join(u' ');
}

bool acquireInstanceLock()
{
    if (g_instanceLock)
        return true;
    auto lock = std::make_unique<QLockFile>(programFile(QStringLiteral("QVRs.lck")));
    // Never stale by age: only a lock whose process is gone is taken over.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    g_instanceLock = std::move(lock);
    return true;
}

void releaseInstanceLock()
{
    g_instanceLock.reset();
}

int InstallBarcodeFont(const QString &fileName)
{
    try {
        QString fonts = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (!fonts.isEmpty() && !fonts.endsWith(u'/'))
            fonts += u'/';
        fonts += QStringLiteral("fonts/");
        const QString source = programFile(fileName);
        const QString target = fonts + fileName;
        if (QFileInfo::exists(source) && !QFileInfo::exists(target)) {
            QDir().mkpath(fonts);
            QFile::copy(source, target);
        }
        const QString font = QFileInfo::exists(target) ? target : source;
        if (!QFileInfo::exists(font))
            return 0;
        const int id = QFontDatabase::addApplicationFont(font);
        return id < 0 ? 1 : int(QFontDatabase::applicationFontFamilies(id).size());
    } catch (...) {
        return 1;
    }
}

CMsgIni::CMsgIni()
{
    m_db = Database::open(ownDatabasePath(), session().connectSuffix);
    const Rows rows = m_db->query(QStringLiteral("Select * From MsConfig"));
    if (rows.empty())
        return;
    const Row &r = rows.front();
    Activo = r.value(QStringLiteral("Activo")).toBool();
    Mensaje = r.value(QStringLiteral("Mensaje")).toString();
    NombreAplicativo = r.value(QStringLiteral("NombreAplicativo")).toString() + QStringLiteral(" v ")
                       + QString::number(versionMajor()) + u'.' + QString::number(versionMinor())
                       + QStringLiteral(" Release ") + QString::number(versionRevision());
}

CMsgIni::~CMsgIni() = default;

void CMsgIni::NoMostrarMas()
{
    m_db->execute(QStringLiteral("UPDATE MsConfig SET Activo = ? WHERE rowid = (SELECT min(rowid) FROM MsConfig)"),
                  {false});
    Activo = false;
}

QByteArray processLogContent()
{
    const QStringList lines = {
        QStringLiteral("El Proceso de Actualizacion de Declaraciones Juradas"),
        QStringLiteral("ha finalizado correctamente!."),
        QStringLiteral("No eliminar este archivo. Solo puede eliminarlo"),
        QStringLiteral("en caso de haber desinstalado el Aplicativo para volver"),
        QStringLiteral("a instalarlo."),
        QStringLiteral(" "),
        QStringLiteral("R.G. QVRs Versión: ") + versionText() + QStringLiteral(" Release ")
            + QString::number(versionRevision()),
    };
    QStringEncoder encoder("windows-1252");
    return encoder.encode(lines.join(QStringLiteral("\r\n")));
}

bool writeProcessLog(const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(processLogContent());
    return file.commit();
}

SelectorSetting readSelectorSetting(Database &own)
{
    SelectorSetting setting;
    const Rows rows = own.query(QStringLiteral("Select * from Seleccion_DJ"));
    if (!rows.empty()) {
        setting.rowFound = true;
        const QVariant mostrar = rows.front().value(QStringLiteral("Mostrar"));
        // Only a stored false clears the mark.
        setting.checked = mostrar.isNull() || mostrar.toBool();
        setting.open = mostrar.toBool();
    }
    return setting;
}

}  // namespace qvrs
