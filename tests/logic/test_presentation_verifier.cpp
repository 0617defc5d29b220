// The verification number: the CRC behind it, the four texts, the steps after
// the component, and numbers pinned so that a return keeps its number (and its
// file name) from one version of the program to the next.
#include "presentation/Verifier.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace qvrs;

namespace {
Money money(const char *text)
{
    Money m;
    EXPECT_TRUE(Money::parse(QString::fromLatin1(text), &m)) << text;
    return m;
}
}  // namespace

TEST(Verifier, CrcCheckValuesAndSignedResult)
{
    EXPECT_EQ(crc16CcittFalse("123456789"), 0x29B1);   // the catalogue's check value
    EXPECT_EQ(crc16CcittFalse(QByteArray()), 0xFFFF);  // the initial value, no final XOR
    EXPECT_EQ(crc16CcittFalse("A"), 0xB915);

    EXPECT_EQ(Vermag32Funcion2(QStringLiteral("123456789"), QString(), QString(), QString()), 10673);
    EXPECT_EQ(Vermag32Funcion2(QString(), QString(), QString(), QString()), -1);
    EXPECT_EQ(Vermag32Funcion2(QStringLiteral("A"), QString(), QString(), QString()), -18155);
    // The four texts count in their order.
    EXPECT_EQ(Vermag32Funcion2(QStringLiteral("1234"), QStringLiteral("56789"), QString(), QString()), 10673);
    EXPECT_NE(Vermag32Funcion2(QStringLiteral("56789"), QStringLiteral("1234"), QString(), QString()), 10673);
}

TEST(Verifier, CampoVerificador)
{
    struct Case {
        QVariant value;
        int decimals;
        const char *expected;
    };
    const Case cases[] = {
        {QStringLiteral("20123456786"), 0, "000020123456786"},
        {QStringLiteral("20081"), 0, "000000000020081"},
        {QStringLiteral("094730"), 0, "000000000094730"},
        {QVariant::fromValue(money("1234.5")), 2, "000000000123450"},
        {QVariant::fromValue(money("0.125")), 2, "000000000000013"},  // half away from zero
        {QVariant(2.675), 2, "000000000000268"},                      // not 267 through a double
        {QVariant::fromValue(money("9999999999999.99")), 2, "999999999999999"},
        // not a number, negative: 0
        {QVariant(-5), 0, "000000000000000"},
        {QVariant::fromValue(money("-1234.5")), 2, "000000000000000"},
        {QStringLiteral("20-12345678-6"), 0, "000000000000000"},
        {QVariant(), 2, "000000000000000"},
    };
    for (const Case &c : cases) {
        const FieldText f = CampoVerificador(c.value, c.decimals);
        ASSERT_TRUE(f.ok()) << c.value.toString().toStdString();
        EXPECT_EQ(f.text, QString::fromLatin1(c.expected)) << c.value.toString().toStdString();
    }
    const FieldText tooLarge = CampoVerificador(QVariant::fromValue(money("10000000000000")), 2);
    EXPECT_EQ(tooLarge.problem, FieldProblem::DoesNotFit);
    EXPECT_EQ(tooLarge.value, QStringLiteral("10.000.000.000.000"));
}

TEST(Verifier, StepsAfterTheComponent)
{
    EXPECT_EQ(horaVerificador(QTime(9, 47, 30)), QStringLiteral("094730"));
    EXPECT_EQ(horaVerificador(QTime(23, 5, 9)), QStringLiteral("230509"));
    EXPECT_EQ(horaVerificador(QTime()), QStringLiteral("000000"));

    // HORA 09:47:30 and r = 3021: T = 003021, then 703021.
    EXPECT_EQ(nroVerificadorDesdeResultado(3021, QStringLiteral("094730")), QStringLiteral("703021"));
    // A negative result counts from 65536.
    EXPECT_EQ(nroVerificadorDesdeResultado(-1, QStringLiteral("094730")), QStringLiteral("765535"));
    EXPECT_EQ(nroVerificadorDesdeResultado(-32768, QStringLiteral("235959")), QStringLiteral("932768"));
    EXPECT_EQ(nroVerificadorDesdeResultado(32767, QStringLiteral("000000")), QStringLiteral("032767"));
    EXPECT_EQ(nroVerificadorDesdeResultado(0, QStringLiteral("120000")), QStringLiteral("000000"));
}

TEST(Verifier, NumbersOfAReturnArePinnedAndStable)
{
    const QString cuit = QStringLiteral("20-12345678-6");
    const Money total = money("1234.5");
    // Worked out apart from the program (CRC over the 60 digits, then the steps).
    struct Case {
        int sequence;
        QTime hora;
        const char *expected;
    };
    const Case cases[] = {
        {1, QTime(9, 47, 30), "702625"},  // r = 2625
        {0, QTime(9, 47, 30), "733896"},  // r = -31640
        {1, QTime(9, 47, 8), "756858"},   // r = -8678
    };
    for (const Case &c : cases) {
        const FieldText first = CalcularNroVerificador(cuit, 2008, c.sequence, total, c.hora);
        ASSERT_TRUE(first.ok());
        EXPECT_EQ(first.text, QString::fromLatin1(c.expected));
        EXPECT_EQ(first.text, CalcularNroVerificador(cuit, 2008, c.sequence, total, c.hora).text);
        EXPECT_EQ(first.text[0], horaVerificador(c.hora)[3]);
    }
    // A CUIT that does not give 11 characters counts as 0, as does a zero total.
    EXPECT_EQ(CalcularNroVerificador(QStringLiteral("x"), 2008, 1, Money(), QTime(0, 0)).text,
              QStringLiteral("054940"));
    // Each input counts.
    const QString base = CalcularNroVerificador(cuit, 2008, 1, total, QTime(9, 47, 30)).text;
    EXPECT_NE(CalcularNroVerificador(QStringLiteral("20-12345678-7"), 2008, 1, total, QTime(9, 47, 30)).text, base);
    EXPECT_NE(CalcularNroVerificador(cuit, 2009, 1, total, QTime(9, 47, 30)).text, base);
    EXPECT_NE(CalcularNroVerificador(cuit, 2008, 1, money("1234.51"), QTime(9, 47, 30)).text, base);
    // Ten-thousandths below a cent round away with the cent.
    EXPECT_EQ(CalcularNroVerificador(cuit, 2008, 1, money("1234.4951"), QTime(9, 47, 30)).text, base);

    const FieldText tooLarge = CalcularNroVerificador(cuit, 2008, 1, money("10000000000000"), QTime(9, 47, 30));
    EXPECT_EQ(tooLarge.problem, FieldProblem::DoesNotFit);
}
