/*
 * Shared helpers for the declaration windows: painted 16x16 tree pictures, tree nodes that carry a
 * key and a picture key in item data roles, picture buttons with their background column, and
 * placement of fixed-size child windows. showFixedChild asks the registered WindowHost for an MDI
 * frame, then fixes that frame's size and flags and pins it with an event filter; with no host it
 * shows the window top-level, centred on the primary screen. bringForward and closeChild act on
 * the MDI frame when the window has one, else on the window itself.
 */
#include "platform/ui/WindowSupport.h"

#include "platform/ui/Icons.h"
#include "platform/ui/WindowHost.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTreeWidget>

namespace qvrs {

namespace {

// A folder: a tab on top and a body, plus a slanted front flap when open; tick adds a green check
// mark. The half-pixel coordinates centre the 1-pixel pen on whole pixels.
QPixmap folder(const QColor &fill, bool open, bool tick)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x80, 0x60, 0x10));
    p.setBrush(fill);
    p.drawRect(QRectF(1.5, 3.5, 6, 2));
    if (open) {
        QPainterPath path;
        path.moveTo(1.5, 13.5);
        path.lineTo(3.5, 6.5);
        path.lineTo(14.5, 6.5);
        path.lineTo(12.5, 13.5);
        path.closeSubpath();
        // The back is drawn before the flap so the flap covers it.
        p.drawRect(QRectF(1.5, 4.5, 11, 9));
        p.drawPath(path);
    } else {
        p.drawRect(QRectF(1.5, 4.5, 13, 9));
    }
    if (tick) {
        QPen pen(QColor(0x10, 0x80, 0x20), 2.2);
        p.setPen(pen);
        p.drawPolyline(QPolygonF({QPointF(5, 9), QPointF(7.5, 11.5), QPointF(12, 6)}));
    }
    return pm;
}

QPixmap document()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(0x30, 0x30, 0x60));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 1.5, 10, 13));
    p.setPen(QColor(0x1f, 0x3c, 0x88));
    // Five text lines, at y = 4, 6, 8, 10 and 12.
    for (int y = 4; y <= 12; y += 2)
        p.drawLine(4, y, 11, y);
    return pm;
}

// Swallows the mouse on the frame of a child that must stay where it was put.
class PinnedFrame : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            // Installed only on QMdiSubWindow frames by showFixedChild, which makes the cast hold.
            auto *sub = static_cast<QMdiSubWindow *>(watched);
            const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
            // Presses, double clicks and moves outside the contained widget, on the title bar or
            // border, are eaten, so the frame cannot be dragged, resized or maximised by a double
            // click; inside the widget they pass on, and a frame without a widget lets everything
            // through.
            if (sub->widget() && !sub->widget()->geometry().contains(pos))
                return true;
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

QIcon treePicture(const QString &key)
{
    // Matching ignores case; any other key, "cerrada" included, gives the closed yellow folder.
    const QString k = key.toLower();
    if (k == QLatin1String("declaracion"))
        return QIcon(document());
    if (k == QLatin1String("lleno"))
        return QIcon(folder(QColor(0xf5, 0xc8, 0x42), true, true));
    if (k == QLatin1String("vacio"))
        return QIcon(folder(QColor(0xee, 0xee, 0xee), false, false));
    if (k == QLatin1String("abierta"))
        return QIcon(folder(QColor(0xf5, 0xc8, 0x42), true, false));
    return QIcon(folder(QColor(0xf5, 0xc8, 0x42), false, false));
}

QTreeWidgetItem *addNode(QTreeWidget *tree, QTreeWidgetItem *parent, const QString &key, const QString &text,
                         const QString &picture)
{
    // A null parent makes a top-level item of the tree.
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, text);
    item->setIcon(0, treePicture(picture));
    // The picture key is stored as well, so nodePicture can tell which picture a node shows.
    item->setData(0, kNodeKeyRole, key);
    item->setData(0, kNodePictureRole, picture);
    return item;
}

QTreeWidgetItem *findNode(QTreeWidget *tree, const QString &key)
{
    // Walks every item depth-first; with repeated keys the first match wins, and null comes back
    // when none matches.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (nodeKey(*it) == key)
            return *it;
    return nullptr;
}

QString nodeKey(const QTreeWidgetItem *item)
{
    // A null item gives an empty key.
    return item ? item->data(0, kNodeKeyRole).toString() : QString();
}

QString nodePicture(const QTreeWidgetItem *item)
{
    return item ? item->data(0, kNodePictureRole).toString() : QString();
}

void showFixedChild(QWidget *window, int twipsAboveCentre, bool toolWindow)
{
    // Twips to pixels at 15 to one, truncated: 1500 twips give 100 pixels, 20 give 1.
    const int above = twipsAboveCentre / 15;
    // The size is fixed from the layout's hint before the host fits the frame around it.
    window->setFixedSize(window->sizeHint());
    WindowHost *host = WindowHost::instance();
    QMdiSubWindow *sub = host ? host->showChild(window, above) : nullptr;
    // A host returning null has shown the window on its own, so only the screen centring below
    // applies to it.
    if (!host)
        window->show();
    if (sub) {
        // A title bar only, without system menu or minimise and maximise buttons.
        Qt::WindowFlags flags = Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (toolWindow)
            flags |= Qt::Tool;
        sub->setWindowFlags(flags);
        sub->setOption(QMdiSubWindow::RubberBandResize, false);
        // The filter is parented to the frame, so it is deleted with it.
        sub->installEventFilter(new PinnedFrame(sub));
        // After the flag change the frame is fitted to the window and then frozen at that size.
        sub->adjustSize();
        sub->setFixedSize(sub->size());
        // Centred only once the frame's final size is known.
        host->centreChild(sub, above);
        sub->show();
        return;
    }
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        // Centred in the available area and raised by `above`; std::max keeps the window from
        // starting left of or above the area. With an area 1000 high, a window 400 high and above
        // 100: (600 / 2) - 100 = 200 pixels from the top.
        window->move(r.x() + std::max(0, (r.width() - window->width()) / 2),
                     r.y() + std::max(0, (r.height() - window->height()) / 2 - above));
    }
}

void bringForward(QWidget *window)
{
    // A window inside an MDI frame is activated within the work area; a top-level window is
    // activated on the desktop.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget())) {
        if (sub->mdiArea())
            sub->mdiArea()->setActiveSubWindow(sub);
        sub->show();
        sub->raise();
    } else {
        window->show();
        window->raise();
        window->activateWindow();
    }
}

void closeChild(QWidget *window)
{
    // Closing the frame takes the window with it.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        sub->close();
    else
        window->close();
}

}  // namespace qvrs

namespace qvrs {

QPushButton *pictureButton(QWidget *parent, const char *name, const QString &tip, const QString &picture)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    // A 32x32 icon in a 52x52 button; the tip doubles as the accessible name since the button has
    // no text.
    b->setIcon(buttonIcon(picture));
    b->setIconSize(QSize(32, 32));
    b->setFixedSize(52, 52);
    return b;
}

QFrame *buttonColumn(QWidget *parent, QVBoxLayout **layout)
{
    auto *column = new QFrame(parent);
    column->setObjectName(QStringLiteral("picBotones"));
    // The picture is set as the Window brush, which autoFillBackground paints, tiled as needed.
    column->setAutoFillBackground(true);
    QPalette pal = column->palette();
    pal.setBrush(QPalette::Window, QBrush(backgroundPicture()));
    column->setPalette(pal);
    // 68 wide: a 52-pixel button plus 8-pixel margins on each side.
    column->setFixedWidth(68);
    auto *l = new QVBoxLayout(column);
    l->setContentsMargins(8, 8, 8, 8);
    // layout may be null when the caller has no use for it.
    if (layout)
        *layout = l;
    return column;
}

}  // namespace qvrs
