// Driving the declaration windows in tests: a store, a message sink, the main
// window, and small helpers that click and type as a user does.
#pragma once

#include "../logic/test_register_fixture.h"
#include "app/ui/MainWindow.h"
#include "declarations/ui/frmDDJJ.h"
#include "declarations/ui/frmSelDJ.h"
#include "platform/Messages.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/WindowSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace qvrs::test {

// One case's world: the store, the sink that answers every box, and a shown main window.
struct WindowWorld {
    explicit WindowWorld(const QString &cuit = QStringLiteral("20-12345678-6")) : store(cuit)
    {
        mdi = std::make_unique<frmMDI>();
        mdi->show();
        QVERIFY(QTest::qWaitForWindowExposed(mdi.get()));
    }
    ~WindowWorld()
    {
        frmDDJJ::CloseIfOpen();
        frmSelDJ::CloseIfOpen();
        QApplication::processEvents();
        mdi.reset();
        QApplication::processEvents();
    }
    DeclarationStore store;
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

inline void choose(QWidget *window, const QString &combo, const QString &text)
{
    auto *c = child<QComboBox>(window, combo);
    c->setCurrentIndex(c->findText(text));
    emit c->activated(c->currentIndex());
}

inline void typeInto(QWidget *window, const QString &name, const QString &text)
{
    auto *box = child<EntryBox>(window, name);
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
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

// Picture keys of the children of the root, in order.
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

}  // namespace qvrs::test
