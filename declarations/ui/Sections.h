// The windows the register and the editors open that belong to other parts of
// the program: the editors behind the section trees, the import window, the
// generation command and the print window. Those windows register themselves here; until one is registered,
// the matching node or button does nothing visible.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace qvrs {

class DeclarationSections {
public:
    // Opens an editor modally for the declaration selected in the session;
    // `owner` is the register window.
    using Opener = std::function<void(QWidget *owner)>;

    // Node keys of the register's tree.
    static inline const QString Cuestionario = QStringLiteral("op1");
    static inline const QString SujetosExterior = QStringLiteral("op2");
    // Windows opened by the foreign subjects editor: its tree's nodes "op2"
    // and "op3", and its "Importar" button (also the operations editor's
    // "Importar / Exportar").
    static inline const QString FormasVinculacion = QStringLiteral("subjects/op2");
    static inline const QString Operaciones = QStringLiteral("subjects/op3");
    static inline const QString FormatosImportacion = QStringLiteral("import");

    static void registerEditor(const QString &nodeKey, Opener opener);
    static bool hasEditor(const QString &nodeKey);
    // Runs the editor of the node; false when none is registered.
    static bool open(const QString &nodeKey, QWidget *owner);

    // "Generar CD/ Disquete / Archivo": the completeness check, the generation and its window.
    static void setGenerateCommand(Opener command);
    static bool runGenerateCommand(QWidget *owner);
    // GenerarDiskette: writes the presentation file of the selected declaration.
    static void setGenerateDiskette(Opener command);
    static bool runGenerateDiskette(QWidget *owner);
    // The print window, shown modally for Session.printOption.
    static void setPrintWindow(Opener window);
    static bool showPrintWindow(QWidget *owner);

    // Forgets every registration (tests).
    static void clear();
};

}  // namespace qvrs
