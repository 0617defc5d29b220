-- Reference database Kv010000.mdb: lookup tables, import layouts and settings.
-- The program reaches most of these through links of its own database, by these
-- exact names. Type names matter: BOOLEAN, CURRENCY and DATETIME columns are
-- converted by the database adapter; SMALLINT/INTEGER are whole numbers, DOUBLE a
-- floating number, VARCHAR(n)/TEXT texts (n documents the intended width).
-- Every table here is filled from <table name>.csv in this folder when that file exists.

-- Kinds of foreign subject. The codes are those of the country CUITs' kinds of subject.
CREATE TABLE CARACTER_DEL_SUJETO_DEL_EXTERIOR (
    codigo      SMALLINT NOT NULL PRIMARY KEY,
    descripcion VARCHAR(50) NOT NULL
);

-- Customs offices: positions 3-5 of a customs document number.
CREATE TABLE ADUANA1 (
    codigo      VARCHAR(3) NOT NULL PRIMARY KEY,
    descripcion VARCHAR(50)
);

-- Customs document types: positions 6-9 of a customs document number.
-- SAMPLE data: only rows with verificado = 1 have a checked meaning.
CREATE TABLE ADUANA2 (
    codigo      VARCHAR(4) NOT NULL PRIMARY KEY,
    descripcion VARCHAR(50),
    verificado  BOOLEAN NOT NULL DEFAULT 0,
    nota        VARCHAR(120)
);

-- CUITs that stand for foreign subjects, by country and kind of subject, with the
-- authority's own country names.
CREATE TABLE CUITEXTR (
    cuitext           INTEGER NOT NULL PRIMARY KEY,
    descripcion       VARCHAR(80) NOT NULL,
    cod_tipo_sujeto   SMALLINT NOT NULL,
    es_paraiso_fiscal SMALLINT NOT NULL DEFAULT 0
);

-- Not read by the program.
CREATE TABLE CUITS (
    cuit        VARCHAR(11) NOT NULL PRIMARY KEY,
    descripcion VARCHAR(80)
);

-- Not read by the program.
CREATE TABLE ERRORES (
    codigo      INTEGER NOT NULL PRIMARY KEY,
    descripcion VARCHAR(255)
);

-- Import layouts: the fields of each table type, in idcampo order.
CREATE TABLE Importacion_Campos (
    codigo_import  INTEGER NOT NULL,
    idcampo        INTEGER NOT NULL PRIMARY KEY,
    concepto_campo VARCHAR(50) NOT NULL,
    Nombre_Campo   VARCHAR(50) NOT NULL,
    LongitudP      SMALLINT NOT NULL,
    tipo_campo     SMALLINT NOT NULL,
    obligatorio    BOOLEAN NOT NULL DEFAULT 0
);

-- Import layouts: the table types that can be imported.
CREATE TABLE Importacion_CodigoImport (
    codigo_Tabla INTEGER NOT NULL PRIMARY KEY,
    nombre_Tabla VARCHAR(70) NOT NULL
);

-- Import layouts: the tables each table type fills. Not read by the program.
CREATE TABLE Importacion_CodigoTabla (
    codigo_tabla INTEGER NOT NULL PRIMARY KEY,
    nombre_tabla VARCHAR(70) NOT NULL
);

-- Import layouts: positions of each field in each format.
CREATE TABLE Importacion_DesdeHasta (
    idformato     INTEGER NOT NULL,
    codigo_import INTEGER NOT NULL,
    idcampo       INTEGER NOT NULL,
    Desde         INTEGER NOT NULL,
    Hasta         INTEGER NOT NULL,
    importa       BOOLEAN NOT NULL DEFAULT 1,
    PRIMARY KEY (idformato, codigo_import, idcampo)
);

-- Import layouts: the formats. Ids 1 to 10 are the standard formats. The name is
-- the third column: the printed layout shows the third column as the format's name.
CREATE TABLE Importacion_Formatos (
    idformato         INTEGER NOT NULL PRIMARY KEY,
    tipo_tabla        INTEGER NOT NULL,
    Nombre            VARCHAR(70) NOT NULL,
    Separador_Decimal SMALLINT NOT NULL DEFAULT 0
);

-- Import layouts: the field types (1 amount, 2 character, 3 date/time, 4 numeric, 5 boolean).
CREATE TABLE Importacion_TipoCampo (
    tipo_campo  SMALLINT NOT NULL PRIMARY KEY,
    descripcion VARCHAR(50) NOT NULL
);

-- Transfer pricing methods. Not read by the program.
CREATE TABLE METODOS_DESCRIPCION (
    codigo_metodo SMALLINT NOT NULL PRIMARY KEY,
    descripcion   VARCHAR(100) NOT NULL
);

-- One row: the welcome message.
CREATE TABLE MSCONFIG (
    NombreAplicativo VARCHAR(100),
    Mensaje          TEXT,
    Activo           BOOLEAN
);

-- Kinds of operation. Code 1 is imports of goods and 2 exports of goods; the editor
-- and the printed form rely on that. importe_d and importe_p are scratch columns:
-- printing writes the totals of the return being printed into them as texts.
CREATE TABLE OPERACIONES_ANUAL_DESCRIPCION (
    codigo_operacion SMALLINT NOT NULL PRIMARY KEY,
    Descripcion      VARCHAR(100) NOT NULL,
    importe_d        VARCHAR(30),
    importe_p        VARCHAR(30)
);

-- All countries of the authority's table. Not read by the program.
CREATE TABLE paises (
    CODIGO SMALLINT NOT NULL PRIMARY KEY,
    descrip VARCHAR(80) NOT NULL
);

-- Foreign countries: the same table without Argentina and its special areas.
CREATE TABLE paisesext (
    CODIGO SMALLINT NOT NULL PRIMARY KEY,
    descrip VARCHAR(80) NOT NULL
);

-- One row of settings.
CREATE TABLE PARAMETROS (
    agencia BOOLEAN
);

-- Provinces of the taxpayer register.
CREATE TABLE PROVINCI (
    CODIGO  SMALLINT NOT NULL PRIMARY KEY,
    DESCRIP VARCHAR(50) NOT NULL
);

-- One row: whether the selector of the kind of return opens at start.
CREATE TABLE SELECCION_DJ (
    Mostrar BOOLEAN
);

-- Forms of economic linkage. The case of participation comes first, with code 1; the
-- second row is the case without participation. The list shows Descripcion + " " + continuacion.
CREATE TABLE SUPUESTOS_VINCULACION (
    codigo_supuesto SMALLINT NOT NULL PRIMARY KEY,
    Descripcion     VARCHAR(100) NOT NULL,
    continuacion    VARCHAR(150)
);

-- Units of measure. The code is a two-character text ("01"), as stored in Operaciones.Unidad.
CREATE TABLE UNIDADES_MEDIDA (
    codigo_medida VARCHAR(2) NOT NULL PRIMARY KEY,
    descripcion   VARCHAR(50) NOT NULL
);

-- Not read by the program.
CREATE TABLE VALORES_ARBOL (
    clave VARCHAR(20) NOT NULL PRIMARY KEY,
    texto VARCHAR(100)
);

-- Not read by the program.
CREATE TABLE E_BANCO (
    codigo      INTEGER NOT NULL PRIMARY KEY,
    descripcion VARCHAR(100)
);

-- Names of the sequences of a return, read directly from this database.
CREATE TABLE secuencias (
    Codigo  SMALLINT NOT NULL PRIMARY KEY,
    DESCRIP VARCHAR(20) NOT NULL
);

-- CUITs that stand for foreign subjects, named like paisesext so that a country chosen
-- from paisesext finds its CUIT by name. Read directly from this database.
CREATE TABLE SUPA_CUIT_PAISES (
    cuitext           INTEGER NOT NULL PRIMARY KEY,
    descripcion       VARCHAR(80) NOT NULL,
    cod_tipo_sujeto   SMALLINT NOT NULL,
    es_paraiso_fiscal SMALLINT NOT NULL DEFAULT 0
);
