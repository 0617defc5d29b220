-- Demo host register verq.mdb: the three tables of the host's taxpayer register
-- that the program reads. The host owns them; the program never writes them.
-- The rows in data/verq are FICTITIOUS demo taxpayers (see README.md).
--
-- actContrib and domicilio have no key on purpose: the program takes "the first
-- row" of a query, which is then the order in which the rows were stored.

CREATE TABLE contribs (
    cuit           VARCHAR(13) NOT NULL PRIMARY KEY,  -- NN-NNNNNNNN-N
    DESCRIP        VARCHAR(100) NOT NULL,
    ncontrib       INTEGER NOT NULL UNIQUE,
    mescierreejcom SMALLINT
);

CREATE TABLE actContrib (
    ncontrib INTEGER NOT NULL,
    CodAct   INTEGER NOT NULL,
    tipoAct  VARCHAR(20)          -- "Principal" marks the main activity
);

CREATE TABLE domicilio (
    ncontrib   INTEGER NOT NULL,
    domFiscal  BOOLEAN NOT NULL DEFAULT 0,
    calle      VARCHAR(60),
    nro        VARCHAR(10),
    sector     VARCHAR(10),
    torre      VARCHAR(10),
    piso       VARCHAR(10),
    dtoofloc   VARCHAR(10),
    manzana    VARCHAR(10),
    localidad  VARCHAR(60),
    codProv    SMALLINT,            -- PROVINCI.CODIGO of the reference database
    codPostal  VARCHAR(8),
    barrio     VARCHAR(40),
    tipoBarrio VARCHAR(20)
);
