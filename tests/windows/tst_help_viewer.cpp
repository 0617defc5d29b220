// The help window as a user meets it: opened with F1 or a help button from a
// window that waits modally (the welcome message, the copy window, the report
// viewer) as from any other, and readable and closable there.
#include "WindowTest.h"

#include "platform/Help.h"

#include <QDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

using namespace qvrs;

namespace {

QDialog *helpWindow()
{
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String("frmAyudaVisor") && w->isVisible())
            return qobject_cast<QDialog *>(w);
    return nullptr;
}

}  // namespace

class HelpViewerTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // A topic long enough to need its scroll bar.
        QFile help(m_dir.filePath(QStringLiteral("QVRS.hlp")));
        QVERIFY(help.open(QIODevice::WriteOnly));
        QByteArray body;
        for (int i = 1; i <= 200; ++i)
            body += "<p>Renglón " + QByteArray::number(i) + " de la ayuda.</p>\n";
        help.write("#topic 1 Inicio\nInicio\n#topic 35 Copiar Declaraciones Juradas\n" + body);
        help.close();
        Help::setHelpFile(help.fileName());
    }

    void cleanup()
    {
        if (QDialog *h = helpWindow())
            h->close();
        QApplication::processEvents();
    }

    // From a window waiting in exec() the help can be read, scrolled and closed
    // with the mouse and the keyboard (Esc) alike.
    void helpFromAModalWindowCanBeUsed_data()
    {
        QTest::addColumn<bool>("withEscape");
        QTest::newRow("Cerrar") << false;
        QTest::newRow("Esc") << true;
    }
    void helpFromAModalWindowCanBeUsed()
    {
        QFETCH(bool, withEscape);
        QDialog modal;
        modal.setObjectName(QStringLiteral("frmCopiarDDJJ"));
        Help::setWindowTopic(&modal, 35);
        auto *layout = new QVBoxLayout(&modal);
        auto *field = new QPushButton(QStringLiteral("campo"), &modal);
        layout->addWidget(field);
        modal.resize(300, 200);

        bool opened = false, onTop = false, scrolled = false, closed = false;
        QTimer::singleShot(0, &modal, [&] {
            field->setFocus();
            QTest::keyClick(field, Qt::Key_F1);
            QDialog *help = helpWindow();
            opened = help != nullptr;
            if (!help) {
                modal.reject();
                return;
            }
            // It belongs to the waiting window, so the window system shows it in front of it.
            onTop = help->windowHandle() && help->windowHandle()->transientParent() == modal.windowHandle();
            auto *text = help->findChild<QTextBrowser *>(QStringLiteral("txtAyuda"));
            text->resize(text->width(), 120);
            QApplication::processEvents();
            QTest::keyClick(text->viewport(), Qt::Key_PageDown);
            scrolled = text->verticalScrollBar()->value() > 0;
            if (withEscape) {
                QTest::keyClick(text, Qt::Key_Escape);
            } else {
                auto *cerrar = help->findChild<QPushButton *>(QStringLiteral("cmdCerrar"));
                if (cerrar)
                    QTest::mouseClick(cerrar, Qt::LeftButton);
            }
            QApplication::processEvents();
            closed = helpWindow() == nullptr;
            modal.reject();
        });
        modal.exec();
        QVERIFY(opened);
        QVERIFY(onTop);
        QVERIFY(scrolled);
        QVERIFY(closed);
    }

    // Without a modal window the help stands on its own, and is one window.
    void helpFromAnOrdinaryWindowStandsOnItsOwn()
    {
        QWidget plain;
        Help::setWindowTopic(&plain, 1);
        plain.show();
        QTest::keyClick(&plain, Qt::Key_F1);
        QDialog *help = helpWindow();
        QVERIFY(help);
        QCOMPARE(help->parentWidget(), nullptr);
        QTest::keyClick(&plain, Qt::Key_F1);
        int shown = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            shown += w->objectName() == QLatin1String("frmAyudaVisor") && w->isVisible();
        QCOMPARE(shown, 1);
    }
};

QVRS_WINDOW_TEST_MAIN(HelpViewerTest)
#include "tst_help_viewer.moc"
