// What every editor window shares: its mode (browse, adding, modifying), its
// column of picture buttons, Esc and Enter, and refusing an entry with one
// message and the focus on the field at fault.
//
//     m_editor = new EditorSupport(this);
//     cmdAgregar = m_editor->addButton("cmdAgregar", QStringLiteral("Agregar"), QStringLiteral("agregar"),
//                                      [this] { Agregar(); });
//     ...
//     m_editor->setEscape(cmdCancelar, cmdSalir);     // Esc: Cancelar while shown, else Salir
//     m_editor->setEnterOrder({cmdAceptar, cmdAgregar});
//     layout->addWidget(m_editor->buttonColumn());
#pragma once

#include "platform/Messages.h"

#include <QObject>
#include <QString>

#include <functional>
#include <initializer_list>
#include <vector>

class QFrame;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace qvrs {

// "C" browse, "A" adding, "M" (or "ME") modifying.
enum class EditMode { Browse, Add, Modify };

class EditorSupport : public QObject {
    Q_OBJECT
public:
    // The window sees Esc and Enter before its controls.
    explicit EditorSupport(QWidget *window);

    // The column of picture buttons on the main window's background picture.
    QFrame *buttonColumn() const { return m_column; }
    // A picture button at the end of the column, its caption as tool tip.
    QPushButton *addButton(const char *objectName, const QString &tip, const QString &picture,
                           std::function<void()> onClick);
    void addStretch();

    // Esc runs `cancel` while it is visible, else `exit`. Both abandon an edit:
    // they work whatever the fields hold (an entry control does not keep the
    // focus from them).
    void setEscape(QPushButton *cancel, QPushButton *exit);
    // Enter presses the focused button, else the first visible, enabled button of the list.
    void setEnterOrder(std::initializer_list<QPushButton *> buttons);
    // Shows exactly these buttons of the column and hides the others; the first
    // visible of the Enter order becomes the default button.
    void showOnly(std::initializer_list<QPushButton *> visible);

    EditMode mode() const { return m_mode; }
    void setMode(EditMode mode) { m_mode = mode; }

    // Shows the message and puts the focus on the field (when given).
    static void refuse(const QString &message, QWidget *focus = nullptr, MessageKind kind = MessageKind::Error);
    // Marks a button that abandons an edit (Cancelar, Salir).
    static void markAbandoning(QPushButton *button);
    static bool abandonsEdit(const QWidget *widget);

private:
    void escape();
    void enter();
    void updateDefault();

    QWidget *m_window;
    QFrame *m_column = nullptr;
    QVBoxLayout *m_layout = nullptr;
    std::vector<QPushButton *> m_buttons;
    std::vector<QPushButton *> m_enterOrder;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_exit = nullptr;
    EditMode m_mode = EditMode::Browse;
};

}  // namespace qvrs
