-- Tariff nomenclator pos_aran.mdb. The program refuses to run without this file.
-- The rows shipped in data/ are SAMPLE data (see Partidas_Arancelarias.csv); the
-- official nomenclature replaces them.
CREATE TABLE Partidas_Arancelarias (
    IdPartida  INTEGER NOT NULL PRIMARY KEY,
    NroPartida VARCHAR(20) NOT NULL UNIQUE,
    KESPLIB    VARCHAR(255)
);
