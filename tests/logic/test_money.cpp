// Amounts: the one reader and the one writer, at the ends of the 64-bit range.
#include "platform/Decimal.h"
#include "platform/Money.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qvrs;

namespace {

constexpr qint64 kMost = std::numeric_limits<qint64>::max();
constexpr qint64 kLeast = std::numeric_limits<qint64>::min();

NumberSyntax typed()
{
    NumberSyntax s = NumberSyntax::program();
    s.groupsOfThree = false;
    s.groupAnywhere = true;
    return s;
}

struct ParseCase {
    const char *text;
    NumberSyntax syntax;
    Money::Excess excess;
    std::optional<qint64> scaled;  // nothing: refused
    Money::Problem problem;
};

}  // namespace

TEST(Money, ReadsEveryAmountOnceWithOneRangeAndOneRounding)
{
    using P = Money::Problem;
    const auto plain = NumberSyntax::plain();
    const auto program = NumberSyntax::program();
    const auto refuse = Money::Excess::Refuse;
    const auto round = Money::Excess::Round;
    const ParseCase cases[] = {
        // the ends of the range, and one ten-thousandth beyond them
        {"922337203685477.5807", plain, refuse, kMost, P::None},
        {"-922337203685477.5808", plain, refuse, kLeast, P::None},
        {"922337203685477.5808", plain, refuse, std::nullopt, P::Range},
        {"-922337203685477.5809", plain, refuse, std::nullopt, P::Range},
        {"922.337.203.685.477,5807", program, refuse, kMost, P::None},
        // a 15-digit whole part above the greatest amount, and longer ones: refused, never wrapped
        {"922337203685478", plain, refuse, std::nullopt, P::Range},
        {"999999999999999", plain, refuse, std::nullopt, P::Range},
        {"-999999999999999.9999", plain, refuse, std::nullopt, P::Range},
        {"1000000000000000", plain, refuse, std::nullopt, P::Range},
        {"99999999999999999999999", plain, round, std::nullopt, P::Range},
        {"000000000000000000001.5", plain, refuse, 15000, P::None},  // leading zeros are not digits of the range
        {"99999999999999.9999", plain, refuse, 999999999999999999, P::None},  // the old limit of 14 digits
        // rounding beyond the fourth decimal: halves away from zero, on the digits
        {"0.00005", plain, round, 1, P::None},
        {"0.00015", plain, round, 2, P::None},
        {"0.00025", plain, round, 3, P::None},
        {"0.000249999", plain, round, 2, P::None},
        {"-0.00005", plain, round, -1, P::None},
        {"-0.00004", plain, round, 0, P::None},
        {"2.67499", plain, round, 26750, P::None},
        {"922337203685477.58065", plain, round, kMost, P::None},
        {"922337203685477.58075", plain, round, std::nullopt, P::Range},  // rounds past the end
        {"-922337203685477.58085", plain, round, std::nullopt, P::Range},
        {"0.00005", plain, refuse, std::nullopt, P::Decimals},
        // the syntaxes
        {" -1234.5 ", plain, refuse, -12345000, P::None},
        {"+.5", plain, refuse, 5000, P::None},
        {"5.", plain, refuse, 50000, P::None},
        {"1,5", plain, refuse, std::nullopt, P::Syntax},
        {"1e3", plain, refuse, std::nullopt, P::Syntax},
        {"", plain, refuse, std::nullopt, P::Syntax},
        {"-", plain, refuse, std::nullopt, P::Syntax},
        {"1.234,56", program, refuse, 12345600, P::None},
        {"1234,56", program, refuse, 12345600, P::None},
        {"1..234,5", program, refuse, std::nullopt, P::Syntax},
        {"1234.56", program, refuse, std::nullopt, P::Syntax},  // the program groups by threes only
        {"1.2345", program, refuse, std::nullopt, P::Syntax},
        {"12.345.678,9", program, refuse, 123456789000, P::None},
        {"1..234,5", typed(), refuse, 12345000, P::None},  // an entry box drops its dots wherever they are
        {"1.2.3,123456", typed(), round, 1231235, P::None},
    };
    for (const ParseCase &c : cases) {
        Money::Problem problem = P::Syntax;
        const std::optional<Money> m = Money::parse(QString::fromLatin1(c.text), c.syntax, c.excess, &problem);
        EXPECT_EQ(m.has_value(), c.scaled.has_value()) << c.text;
        if (m && c.scaled) {
            EXPECT_EQ(m->scaled(), *c.scaled) << c.text;
        }
        EXPECT_EQ(problem, c.problem) << c.text;
    }
}

TEST(Money, ComesTheSameWayFromEveryOtherReader)
{
    // decimal numbers of the import, whole units, doubles: the same range and rounding
    EXPECT_EQ(Decimal::parseProgram(u"0,00005")->toMoney(), Money::fromScaled(1));
    EXPECT_EQ(Decimal::parseProgram(u"922.337.203.685.477,5807")->toMoney(), Money::fromScaled(kMost));
    EXPECT_EQ(Decimal::parseProgram(u"922337203685477,5808")->toMoney(), std::nullopt);
    EXPECT_EQ(Money::fromUnits(922337203685477), Money::fromScaled(9223372036854770000));
    EXPECT_EQ(Money::fromUnits(922337203685478), std::nullopt);
    EXPECT_EQ(Money::fromUnits(-922337203685478), std::nullopt);
    EXPECT_EQ(Money::fromDouble(2.675), Money::fromScaled(26750));
    EXPECT_EQ(Money::fromDouble(0.00005), Money::fromScaled(1));  // its shortest text is 0.00005
    EXPECT_EQ(Money::fromDouble(-1.00015), Money::fromScaled(-10002));
    EXPECT_EQ(Money::fromDouble(1e15), std::nullopt);
    EXPECT_EQ(Money::fromDouble(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
}

TEST(Money, IsWrittenByOneFormatterWithoutOverflow)
{
    const Money least = Money::fromScaled(kLeast);
    const Money most = Money::fromScaled(kMost);
    EXPECT_EQ(least.toString(4), QStringLiteral("-922337203685477.5808"));
    EXPECT_EQ(most.toString(4), QStringLiteral("922337203685477.5807"));
    EXPECT_EQ(least.toString(2), QStringLiteral("-922337203685477.58"));
    EXPECT_EQ(most.toString(0), QStringLiteral("922337203685478"));
    EXPECT_EQ(most.toUserText(2), QStringLiteral("922.337.203.685.477,58"));
    EXPECT_EQ(least.toUserText(4, false), QStringLiteral("-922337203685477,5808"));
    EXPECT_EQ(Money::fromScaled(26750).toUserText(2), QStringLiteral("2,68"));
    EXPECT_EQ(Money::fromScaled(-26750).toUserText(2), QStringLiteral("-2,68"));
    EXPECT_EQ(Money::fromScaled(-49).toUserText(2), QStringLiteral("0,00"));  // no minus zero
    EXPECT_EQ(Money::fromScaled(12345678900).toUserText(0), QStringLiteral("1.234.568"));
    EXPECT_EQ(Money::fromScaled(9999).toString(0), QStringLiteral("1"));
    // what is written reads back as the same amount
    for (const qint64 s : {kLeast, kMost, qint64(0), qint64(-1), qint64(1234567)}) {
        EXPECT_EQ(Money::parse(Money::fromScaled(s).toString()), Money::fromScaled(s)) << s;
        EXPECT_EQ(Money::parse(Money::fromScaled(s).toUserText(4), NumberSyntax::program()), Money::fromScaled(s))
            << s;
    }
}
