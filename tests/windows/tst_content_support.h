// Driving the editors of a declaration's parts in tests: a program folder with
// the shipped reference data (ContentStore), a message sink, the main window,
// and helpers that type, choose and wait for modal windows as a user does.
#pragma once

#include "../logic/test_content_fixture.h"
#include "app/ui/MainWindow.h"
#include "declarations/ui/frmDDJJ.h"
#include "platform/Messages.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/WindowSupport.h"
#include "printing/ui/frmConsul.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace qvrs::test {

struct ContentWorld {
    explicit ContentWorld(const QString &cuit = kContentCuit) : store(cuit)
    {
        mdi = std::make_unique<frmMDI>();
        mdi->show();
        QVERIFY(QTest::qWaitForWindowExposed(mdi.get()));
    }
    ~ContentWorld()
    {
        frmDDJJ::CloseIfOpen();
        QApplication::processEvents();
        mdi.reset();
        QApplication::processEvents();
    }
    ContentStore store;
    MessageSink sink;
    std::unique_ptr<frmMDI> mdi;
};

template <typename T> T *child(QWidget *window, const QString &name)
{
    T *c = window ? window->findChild<T *>(name) : nullptr;
    if (!c)
        qWarning("no control %s", qPrintable(name));
    return c;
}

// Clicks a button the user can see; false when it is hidden or disabled.
inline bool click(QWidget *window, const QString &name)
{
    auto *b = child<QPushButton>(window, name);
    if (!b || !b->isVisible() || !b->isEnabled())
        return false;
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
}

inline bool visible(QWidget *window, const QString &name)
{
    auto *w = child<QWidget>(window, name);
    return w && w->isVisible();
}

// The names of the visible buttons of the window's column, top to bottom.
inline QStringList visibleButtons(QWidget *window)
{
    QStringList out;
    QWidget *column = child<QWidget>(window, QStringLiteral("picBotones"));
    if (!column)
        return out;
    QList<QPushButton *> buttons = column->findChildren<QPushButton *>();
    std::sort(buttons.begin(), buttons.end(), [](QPushButton *a, QPushButton *b) { return a->y() < b->y(); });
    for (QPushButton *b : buttons)
        if (b->isVisibleTo(window))
            out << b->objectName();
    return out;
}

// Types text as keys, characters outside ASCII included.
inline void typeText(QWidget *box, const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(box, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Empties a box and types into it.
inline void typeInto(QWidget *window, const QString &name, const QString &text)
{
    auto *box = child<QLineEdit>(window, name);
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    typeText(box, text);
}

// Chooses an item of a VERQCbo or a combo box by its text, as a click on it does.
inline void choose(QWidget *window, const QString &name, const QString &text)
{
    QComboBox *c = nullptr;
    if (auto *code = window->findChild<VERQCbo *>(name))
        c = code->lista();
    else
        c = child<QComboBox>(window, name);
    if (!c)
        return;
    const int i = c->findText(text);
    if (i < 0)
        qWarning("no item %s in %s", qPrintable(text), qPrintable(name));
    c->setCurrentIndex(i);
    emit c->activated(i);
}

inline void clickNode(QTreeWidget *tree, const QString &key)
{
    QTreeWidgetItem *item = findNode(tree, key);
    if (!item) {
        qWarning("no node %s", qPrintable(key));
        return;
    }
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

inline QString cellText(QTableView *grid, int row, int column)
{
    return grid->model()->data(grid->model()->index(row, column)).toString();
}

inline void clickRow(QTableView *grid, int row)
{
    const QRect r = grid->visualRect(grid->model()->index(row, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
}

// Key and picture of every node under the root, in order.
inline QStringList pictures(QTreeWidget *tree)
{
    QStringList out;
    if (tree->topLevelItemCount() == 0)
        return out;
    QTreeWidgetItem *root = tree->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i)
        out << nodeKey(root->child(i)) + u'=' + nodePicture(root->child(i));
    return out;
}

// Writes the window as a user sees it when QVRS_GRAB_DIR names a folder.
inline void grab(QWidget *window, const QString &name)
{
    const QByteArray dir = qgetenv("QVRS_GRAB_DIR");
    if (dir.isEmpty() || !window)
        return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    QApplication::processEvents();
    window->grab().save(QString::fromLocal8Bit(dir) + u'/' + name + QStringLiteral(".png"));
}

// Writes the whole screen (a modal window over its opener) when QVRS_GRAB_DIR names a folder.
inline void grabScreen(const QString &name)
{
    const QByteArray dir = qgetenv("QVRS_GRAB_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    QApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(dir) + u'/' + name
                                                         + QStringLiteral(".png"));
}

// Runs `drive` on the modal window of type T once it is shown (the code that
// opens it waits in its exec()). The flag tells whether it ran.
template <typename T> void whenModal(QObject *context, std::function<void(T *)> drive, bool *ran)
{
    *ran = false;
    auto attempt = std::make_shared<std::function<void(int)>>();
    // The pending timer owns the attempt; the attempt itself only refers to
    // it, so nothing is left behind once the last timer has run.
    std::weak_ptr<std::function<void(int)>> self = attempt;
    *attempt = [context, drive, ran, self](int left) {
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget())) {
            if (!QTest::qWaitForWindowExposed(w))
                qWarning("the modal window was not shown");
            *ran = true;
            drive(w);
            return;
        }
        if (auto next = self.lock(); next && left > 0)
            QTimer::singleShot(20, context, [next, left] { (*next)(left - 1); });
    };
    QTimer::singleShot(0, context, [attempt] { (*attempt)(250); });
}

// The report viewer with its preview drawn and its buttons usable.
inline void waitReady(frmConsul *viewer)
{
    QTRY_VERIFY_WITH_TIMEOUT(viewer->report().previewWidget() != nullptr
                                 || child<QPushButton>(viewer, QStringLiteral("cmdSalir"))->isEnabled(),
                             10000);
    if (auto *timer = viewer->findChild<QTimer *>(QStringLiteral("tmrListo")); timer && timer->isActive())
        timer->start(0);
    QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(viewer, QStringLiteral("cmdSalir"))->isEnabled(), 10000);
}

}  // namespace qvrs::test
