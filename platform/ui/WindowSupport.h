// What the declaration windows share: the pictures of their trees, tree nodes
// found by key, and placing a window as a fixed child of the main window.
#pragma once

#include <QFrame>
#include <QIcon>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace qvrs {

// Pictures of the trees by key: "cerrada", "vacio", "abierta", "lleno", "declaracion".
QIcon treePicture(const QString &key);

// A node keeps its key and the key of its picture.
constexpr int kNodeKeyRole = 0x0100;      // Qt::UserRole
constexpr int kNodePictureRole = 0x0101;  // Qt::UserRole + 1
QTreeWidgetItem *addNode(QTreeWidget *tree, QTreeWidgetItem *parent, const QString &key, const QString &text,
                         const QString &picture);
QTreeWidgetItem *findNode(QTreeWidget *tree, const QString &key);
QString nodeKey(const QTreeWidgetItem *item);
QString nodePicture(const QTreeWidgetItem *item);

// Shows the window as a child of the main window (on its own without one):
// fixed size, no control box, not movable, centred horizontally and
// `twipsAboveCentre` above the vertical centre (15 twips to a pixel).
void showFixedChild(QWidget *window, int twipsAboveCentre, bool toolWindow = false);
// Brings an open child forward.
void bringForward(QWidget *window);

// A picture button of a window's button column.
QPushButton *pictureButton(QWidget *parent, const char *name, const QString &tip, const QString &picture);
// The column of picture buttons on the window's background picture; its layout is `*layout`.
QFrame *buttonColumn(QWidget *parent, QVBoxLayout **layout);
// Closes the child together with its MDI frame.
void closeChild(QWidget *window);

}  // namespace qvrs
