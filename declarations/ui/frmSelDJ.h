// frmSelDJ: the choice of the kind of return. Its tree marks the kinds for
// which the taxpayer already has declarations; a click opens the register.
#pragma once

#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

namespace qvrs {

class frmSelDJ : public QWidget {
    Q_OBJECT
public:
    ~frmSelDJ() override;

    // Shows the selector as a child of the main window, creating it when needed.
    static frmSelDJ *Open();
    static frmSelDJ *instance();
    static void CloseIfOpen();

    // Rebuilds the tree: "lleno" for the kinds with declarations, "vacio" for the others.
    void CargarArbol();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    explicit frmSelDJ(QWidget *parent = nullptr);
    void nodeClicked(QTreeWidgetItem *item);

    QTreeWidget *Arbol = nullptr;
};

}  // namespace qvrs
