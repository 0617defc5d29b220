// What the child windows ask of the main window, without knowing it: a place
// to show themselves, the header line, and the compaction menu item. The main
// window registers itself; without one (some tests) windows show on their own.
#pragma once

class QMdiSubWindow;
class QWidget;

namespace qvrs {

class WindowHost {
public:
    virtual ~WindowHost() = default;
    // Shows a window as a child of the work area, centred horizontally and
    // `pixelsAboveCentre` above the middle; nullptr when it is shown on its own.
    virtual QMdiSubWindow *showChild(QWidget *window, int pixelsAboveCentre) = 0;
    // Places a child window again by the same rule.
    virtual void centreChild(QMdiSubWindow *sub, int pixelsAboveCentre) = 0;
    // Rebuilds the header line from the session.
    virtual void refreshHeaderLine() = 0;
    // "Compactar &Base de Datos" is disabled while a declaration is being added.
    virtual void setCompactarEnabled(bool enabled) = 0;

    static WindowHost *instance();
    static void setInstance(WindowHost *host);
};

}  // namespace qvrs
