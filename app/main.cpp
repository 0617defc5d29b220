#include "app/MainWindow.h"
#include "app/Session.h"
#include "app/Startup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QVRs"));
    QTranslator qtTranslator;
    // Qt's own buttons read "Sí", "No", "Cancelar".
    if (qtTranslator.load(QLocale(QLocale::Spanish, QLocale::Argentina), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    // The host passes the CUIT as the whole command line.
    const QString cuit = qvrs::commandLineText(argc, argv);
    int code = 0;
    try {
        std::unique_ptr<qvrs::frmMDI> main = qvrs::startProgram(cuit);
        QObject::connect(main.get(), &qvrs::frmMDI::processEnded, &app, [](int c) { QCoreApplication::exit(c); });
        code = QApplication::exec();
    } catch (const qvrs::ProcessEnded &e) {
        code = e.code();
    }
    qvrs::resetSession();
    qvrs::releaseInstanceLock();
    return code;
}
