// Typed rows of the five data tables of a declaration.
//
// Currency columns are exact Money, dates QDate, DDJJ.HORA a QTime (stored on
// day 1899-12-30). Every column that may hold Null is a std::optional. The
// initial value of each member is the column's default, so a record left
// untouched stores exactly what leaving the column unset would: a text column
// that refuses zero-length text starts as the empty text and is refused when
// stored, as the schema intends.
#pragma once

#include "platform/Database.h"
#include "store/DeclarationKey.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <array>
#include <optional>

namespace qvrs {

// DDJJ: the register of declarations, one row per declaration.
struct DeclarationRecord {
    DeclarationKey key;
    std::optional<qint16> mesCierre = 0;  // MESCIERRE
    std::optional<double> actividad = 0;  // ACTIVIDAD
    std::optional<double> magic = 0;      // MAGIC
    std::optional<double> total = 0;      // TOTAL
    std::optional<QTime> hora;            // HORA: time of day the row was created
    std::optional<bool> sinMovim;         // SinMovim

    bool operator==(const DeclarationRecord &) const = default;
};

// CUESTIONARIO: the ten answers of a declaration's questionnaire.
struct QuestionnaireRecord {
    // The items in the order of the columns (and of the questions).
    enum Item {
        OperaTitulos,
        OperaDerivFin,
        ContratosFran,
        OperaLeasing,
        AdquisInt,
        VentasInt,
        OperFacInter,
        ReorgEmpInter,
        Masde5mill,
        Practicanormal,
    };
    static constexpr int kItems = 10;

    DeclarationKey key;
    std::array<std::optional<bool>, kItems> answers{};  // no defaults: Null until answered

    bool operator==(const QuestionnaireRecord &) const = default;
};

// SOCIEDADES_EXTRANJERAS: the foreign subjects of a declaration.
struct SubjectRecord {
    DeclarationKey key;
    qint32 codSociedad = 0;                                      // CODSOCIEDAD
    std::optional<double> cuitExt = 0;                           // cuitExt
    std::optional<QString> identificacion = QStringLiteral("");  // identificacion (100)
    std::optional<QString> denominacion = QStringLiteral("");    // denominacion (100)
    std::optional<qint16> nacionalidad = 0;                      // nacionalidad
    std::optional<QString> domicilio = QStringLiteral("");       // domicilio (100)
    std::optional<qint16> caracterSujetoExterior = 0;            // caracter_sujeto_exterior
    std::optional<qint16> domicilioPais = 0;                     // domicilio_pais
    std::optional<bool> paraisosFiscales = false;                // paraisos_fiscales
    std::optional<bool> independiente = false;                   // Independiente

    bool operator==(const SubjectRecord &) const = default;
};

// FORMAS_VINCULACION: the form of linkage of a subject (one per subject and declaration).
struct LinkageRecord {
    DeclarationKey key;
    qint32 codSociedad = 0;                    // COD_sociedad (16-bit column)
    std::optional<qint16> codVinculacion = 0;  // CodVinculacion
    std::optional<qint16> campoTexto = 0;      // campotexto
    std::optional<qint16> forma = 0;           // Forma: 0 Directa, 1 Indirecta, 2 Ambas
    std::optional<double> participacion = 0;   // Participacion

    bool operator==(const LinkageRecord &) const = default;
};

// Operaciones: the operations of a subject within a declaration.
struct OperationRecord {
    DeclarationKey key;
    qint32 codSociedad = 0;                                          // COD_sociedad (16-bit column)
    qint32 id = 0;                                                   // ID
    std::optional<qint16> codOperacion = 0;                          // COD_OPERACION
    std::optional<QString> sujetoEmisor = QStringLiteral("");        // Sujeto_Emisor (80, may be empty)
    std::optional<QString> sujetoReceptor = QStringLiteral("");      // Sujeto_Receptor (80, may be empty)
    std::optional<QString> denominacion = QStringLiteral("");        // Denominacion (80)
    std::optional<QString> domicilio = QStringLiteral("");           // Domicilio (80)
    std::optional<QString> pais = QStringLiteral("");                // Pais (11)
    std::optional<QDate> fecha;                                      // Fecha
    std::optional<QString> permisoDespacho = QStringLiteral("");     // Permiso_Despacho (16, may be empty)
    std::optional<QString> partidaArancelaria = QStringLiteral("");  // Partida_Arancelaria (20, may be empty)
    std::optional<QString> paisOrigenDestino = QStringLiteral("");   // Pais_Origen_Destino (11, may be empty)
    std::optional<QString> paisProcedencia = QStringLiteral("");     // Pais_Procedencia (11, may be empty)
    std::optional<QString> unidad = QStringLiteral("");              // Unidad (2, may be empty)
    std::optional<Money> cantUnidades;                               // Cant_Unidades
    std::optional<double> fobUnitario;                               // FOB_Unitario
    std::optional<Money> montoFobTotal;                              // Monto_FOB_Total
    std::optional<QString> cuitAce = QStringLiteral("");             // Cuit_ACE (13, may be empty)
    std::optional<Money> valorAporte;                                // Valor_Aporte
    std::optional<QDate> fechaAporte;                                // Fecha_Aporte

    bool operator==(const OperationRecord &) const = default;
};

}  // namespace qvrs
