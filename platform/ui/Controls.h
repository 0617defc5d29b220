// The program's own composite controls, placed on windows like standard ones:
//
// VERQBot  a column of picture buttons; each window says which buttons it
//          requires (Bot_... setters) and the editing state (Estado) chooses the
//          ones on show. Buttons are QPushButtons named "cmd" + their key
//          ("cmdNuevo", "cmdImprimirDecla", "cmdSalir", ...) carrying their
//          number in the property "numero"; a click raises the button's signal
//          (BotonNuevo, ...). The cancel button is pressed by Esc anywhere in
//          the window; the default button by Enter in a dialog.
// VERQCbo  a drop-down list that keeps a code for every item.
// VERQDir  a destination-folder chooser: drive list, folder list, "examinar ..."
//          and "&Crear carpeta".
//
// Measures in twips (the unit the layouts are written in) become pixels at 15
// twips per pixel.
#pragma once

#include "platform/Database.h"

#include <QGroupBox>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QShortcut;

namespace qvrs {

constexpr int kTwipsPerPixel = 15;
inline int twipsToPixels(int twips)
{
    return (twips >= 0 ? twips + kTwipsPerPixel / 2 : twips - kTwipsPerPixel / 2) / kTwipsPerPixel;
}

// ---------------------------------------------------------------------------

class VERQBot : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Estado READ Estado WRITE setEstado)
    Q_PROPERTY(QPixmap Image READ Image WRITE setImage)
    Q_PROPERTY(bool Stretch READ Stretch WRITE setStretch)
    Q_PROPERTY(bool Bot_Nuevo READ Bot_Nuevo WRITE setBot_Nuevo)
    Q_PROPERTY(bool Bot_Editar READ Bot_Editar WRITE setBot_Editar)
    Q_PROPERTY(bool Bot_EliminarDato READ Bot_EliminarDato WRITE setBot_EliminarDato)
    Q_PROPERTY(bool Bot_EliminarItem READ Bot_EliminarItem WRITE setBot_EliminarItem)
    Q_PROPERTY(bool Bot_EliminarTodos READ Bot_EliminarTodos WRITE setBot_EliminarTodos)
    Q_PROPERTY(bool Bot_PapelesdeTrabajo READ Bot_PapelesdeTrabajo WRITE setBot_PapelesdeTrabajo)
    Q_PROPERTY(bool Bot_ImprimirDecla READ Bot_ImprimirDecla WRITE setBot_ImprimirDecla)
    Q_PROPERTY(bool Bot_Importar READ Bot_Importar WRITE setBot_Importar)
    Q_PROPERTY(bool Bot_Generar READ Bot_Generar WRITE setBot_Generar)
    Q_PROPERTY(bool Bot_Buscar READ Bot_Buscar WRITE setBot_Buscar)
    Q_PROPERTY(bool Bot_Copiar READ Bot_Copiar WRITE setBot_Copiar)
    Q_PROPERTY(bool Bot_Opciones READ Bot_Opciones WRITE setBot_Opciones)
    Q_PROPERTY(bool Bot_Cancelar READ Bot_Cancelar WRITE setBot_Cancelar)
    Q_PROPERTY(bool Bot_Aceptar READ Bot_Aceptar WRITE setBot_Aceptar)
    Q_PROPERTY(bool Bot_BuscarEditando READ Bot_BuscarEditando WRITE setBot_BuscarEditando)
    Q_PROPERTY(bool Bot_Respaldo READ Bot_Respaldo WRITE setBot_Respaldo)
    Q_PROPERTY(bool Bot_Restauracion READ Bot_Restauracion WRITE setBot_Restauracion)
    Q_PROPERTY(bool Bot_Compactar READ Bot_Compactar WRITE setBot_Compactar)
    Q_PROPERTY(bool Bot_Exportar READ Bot_Exportar WRITE setBot_Exportar)
    Q_PROPERTY(bool Bot_Check READ Bot_Check WRITE setBot_Check)
    Q_PROPERTY(bool Bot_Migrar READ Bot_Migrar WRITE setBot_Migrar)
    Q_PROPERTY(bool Bot_Salir READ Bot_Salir WRITE setBot_Salir)

public:
    // Button numbers.
    enum Boton {
        Nuevo = 1,
        Editar = 2,
        EliminarDato = 4,
        EliminarItem = 5,
        EliminarTodos = 6,
        Imprimir = 9,
        ImprimirDecla = 10,
        Importar = 11,
        Generar = 12,
        Buscar = 14,
        Copiar = 15,
        Opciones = 16,
        Cancelar = 20,
        Aceptar = 21,
        BuscarEditando = 22,
        Respaldo = 23,
        Restauracion = 24,
        Compactar = 25,
        Exportar = 26,
        Check = 27,
        Migrar = 28,
        Salir = 30,
    };
    // Editing states.
    enum { Navegando = 0, Restringido = 1, Editando = 2 };
    // HacerOperacion operations.
    enum Operacion { DarFoco = 0, Habilitar = 1, Mostrar = 2, Pulsar = 3, PonerTooltip = 4 };

    static constexpr int kAnchoTwips = 800;  // the bar
    static constexpr int kMargenTwips = 80;  // left edge and gap between buttons
    static constexpr int kAnchoBotonTwips = 640;
    static constexpr int kAltoBotonTwips = 600;

    explicit VERQBot(QWidget *parent = nullptr);
    ~VERQBot() override;

    // The 22 button numbers in number order.
    static const std::vector<int> &numeros();
    // "Nuevo", "Editar", ... for a button number; empty for another number.
    static QString clave(int numero);
    QPushButton *boton(int numero) const;

    int Estado() const { return m_estado; }
    void setEstado(int estado);

    // Whether the window requires the button. Requiring or releasing Nuevo or
    // Editar also requires Aceptar and Cancelar: whoever adds or edits needs a
    // way to finish.
    bool requerido(int numero) const;
    void setRequerido(int numero, bool requerido);

    bool Bot_Nuevo() const { return requerido(Nuevo); }
    void setBot_Nuevo(bool v) { setRequerido(Nuevo, v); }
    bool Bot_Editar() const { return requerido(Editar); }
    void setBot_Editar(bool v) { setRequerido(Editar, v); }
    bool Bot_EliminarDato() const { return requerido(EliminarDato); }
    void setBot_EliminarDato(bool v) { setRequerido(EliminarDato, v); }
    bool Bot_EliminarItem() const { return requerido(EliminarItem); }
    void setBot_EliminarItem(bool v) { setRequerido(EliminarItem, v); }
    bool Bot_EliminarTodos() const { return requerido(EliminarTodos); }
    void setBot_EliminarTodos(bool v) { setRequerido(EliminarTodos, v); }
    bool Bot_PapelesdeTrabajo() const { return requerido(Imprimir); }
    void setBot_PapelesdeTrabajo(bool v) { setRequerido(Imprimir, v); }
    bool Bot_ImprimirDecla() const { return requerido(ImprimirDecla); }
    void setBot_ImprimirDecla(bool v) { setRequerido(ImprimirDecla, v); }
    bool Bot_Importar() const { return requerido(Importar); }
    void setBot_Importar(bool v) { setRequerido(Importar, v); }
    bool Bot_Generar() const { return requerido(Generar); }
    void setBot_Generar(bool v) { setRequerido(Generar, v); }
    bool Bot_Buscar() const { return requerido(Buscar); }
    void setBot_Buscar(bool v) { setRequerido(Buscar, v); }
    bool Bot_Copiar() const { return requerido(Copiar); }
    void setBot_Copiar(bool v) { setRequerido(Copiar, v); }
    bool Bot_Opciones() const { return requerido(Opciones); }
    void setBot_Opciones(bool v) { setRequerido(Opciones, v); }
    bool Bot_Cancelar() const { return requerido(Cancelar); }
    void setBot_Cancelar(bool v) { setRequerido(Cancelar, v); }
    bool Bot_Aceptar() const { return requerido(Aceptar); }
    void setBot_Aceptar(bool v) { setRequerido(Aceptar, v); }
    bool Bot_BuscarEditando() const { return requerido(BuscarEditando); }
    void setBot_BuscarEditando(bool v) { setRequerido(BuscarEditando, v); }
    bool Bot_Respaldo() const { return requerido(Respaldo); }
    void setBot_Respaldo(bool v) { setRequerido(Respaldo, v); }
    bool Bot_Restauracion() const { return requerido(Restauracion); }
    void setBot_Restauracion(bool v) { setRequerido(Restauracion, v); }
    bool Bot_Compactar() const { return requerido(Compactar); }
    void setBot_Compactar(bool v) { setRequerido(Compactar, v); }
    bool Bot_Exportar() const { return requerido(Exportar); }
    void setBot_Exportar(bool v) { setRequerido(Exportar, v); }
    bool Bot_Check() const { return requerido(Check); }
    void setBot_Check(bool v) { setRequerido(Check, v); }
    bool Bot_Migrar() const { return requerido(Migrar); }
    void setBot_Migrar(bool v) { setRequerido(Migrar, v); }
    bool Bot_Salir() const { return requerido(Salir); }
    void setBot_Salir(bool v) { setRequerido(Salir, v); }

    // 0 focus (when enabled and visible), 1 enable, 2 show, 3 click (raises its
    // event), 4 tool tip. Other operations and numbers are ignored.
    void HacerOperacion(int operacion, int numero, const QVariant &valor = QVariant());
    // The window's default button (Enter) and cancel button (Esc); 0 for none.
    void PonerDefault(int numero);
    void PonerCancel(int numero);
    int botonDefault() const { return m_default; }
    int botonCancel() const { return m_cancel; }

    // Lays the bar out again and repaints it.
    void Refresh();

    QPixmap Image() const { return m_image; }
    void setImage(const QPixmap &image);
    bool Stretch() const { return m_stretch; }
    void setStretch(bool stretch);

    QSize sizeHint() const override;

signals:
    void BotonNuevo();
    void BotonEditar();
    void BotonEliminarTodos();
    void BotonEliminarItem();
    void BotonEliminarDato();
    void BotonPapelesdeTrabajo();
    void BotonGenerar();
    void BotonImportar();
    void BotonBuscar();
    void BotonBuscarEditando();
    void BotonCopiar();
    void BotonOpciones();
    void BotonImprimirDecla();
    void BotonRespaldo();
    void BotonRestauracion();
    void BotonCompactar();
    void BotonCancelar();
    void BotonAceptar();
    void BotonSalir();
    void BotonExportar();
    void BotonCheck();
    void BotonMigrar();
    void ClickImagen();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Entry;
    Entry *entry(int numero);
    const Entry *entry(int numero) const;
    void lanzar(int numero);
    void aplicarVisibilidad();
    void disponer();
    bool mostrado(const Entry &e) const;

    std::vector<Entry> m_entries;
    int m_estado = Navegando;
    int m_default = 0;
    int m_cancel = 0;
    QPixmap m_image;
    bool m_stretch = false;
    QShortcut *m_escape = nullptr;
};

// ---------------------------------------------------------------------------

class VERQCbo : public QWidget {
    Q_OBJECT

public:
    explicit VERQCbo(QWidget *parent = nullptr);

    // Empties the list, runs the query and adds one item per row, in the
    // query's order: the text column as the item, the code column as its code.
    // A store error is thrown (DbError) with the list left empty.
    void CargarRs(Database &db, const QString &sql, const QString &columnaCodigo, const QString &columnaTexto,
                  const Params &params = {});
    // Appends an item with its code.
    void AgregarItem(const QVariant &codigo, const QString &texto);
    // Empties the list and its codes.
    void Limpiar();
    // The chosen item's text or code; empty text when nothing is chosen.
    QString GetTextoSeleccionado() const;
    QString GetCodigoSeleccionado() const;
    // Chooses the first item with that code (compared as text), or nothing.
    void SeleccionarPorCodigo(const QVariant &codigo);
    // Chooses the item with that text (exact, letter case included), or nothing.
    void SeleccionarPorTexto(const QString &texto);
    // Chooses item n (from 0) when the list has more than n items.
    void SeleccionarOrden(int n);
    // Resizes the code list to n entries, keeping its content. Items beyond it
    // have an empty code.
    void SetSize(int n);

    int ListCount() const;
    int ListIndex() const;
    QComboBox *lista() const { return m_combo; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A choice was made (by the user or by the program).
    void Click();
    // The text typed into the list changed; a list that takes no typing never raises it.
    void Change();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QComboBox *m_combo;
    QStringList m_codes;  // m_codes[i] is the code of item i
};

// ---------------------------------------------------------------------------

class VERQDir : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(QString Path READ Path WRITE setPath)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)

public:
    explicit VERQDir(QWidget *parent = nullptr);

    // The folder shown in the folder list.
    QString Path() const { return m_path; }
    // Takes effect only when the folder exists.
    void setPath(const QString &path);
    QString Caption() const { return title(); }
    void setCaption(const QString &caption) { setTitle(caption); }

    // The roots offered in the drive list: "/", the user's home folder and the
    // mounted volumes.
    static QStringList systemDrives();
    // Replaces the drive list (tests, or a window that offers other roots).
    void setDrives(const QStringList &roots);
    QStringList drives() const;

    // How "examinar ..." opens the file manager; tests replace it.
    using Opener = std::function<bool(const QString &folder)>;
    static void setOpener(Opener opener);

    // The commands, as the buttons run them.
    void Examinar();
    void CrearCarpeta();
    void ElegirUnidad(int index);

signals:
    void PathChanged(const QString &path);

private:
    void mostrarCarpeta(const QString &path);
    void abrirItem(QListWidgetItem *item);
    void marcarUnidad();

    QString m_path;
    QLabel *m_label;
    QPushButton *m_examinar;
    QComboBox *m_drives;
    QListWidget *m_folders;
    QPushButton *m_crear;
};

}  // namespace qvrs
