// The help file format and the shipped help file.
#include "platform/Help.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace qvrs;

// Lines starting with "##" are dropped even inside a topic, and text before the first "#topic"
// line belongs to no topic. A "\r\n" ending leaves no carriage return in the title "Inicio". A
// "#topic" line whose number is not a number starts nothing and stays in the body of topic 25.
// Bodies lose their final line break.
TEST(Help, ParsesNumberedTopicsAndSkipsComments)
{
    const auto topics =
        Help::parse(QStringLiteral("## comment\nignored before any topic\n#topic 1 Inicio\r\nUno\n"
                                   "## inside\n#topic 25 Bienvenida\nDos\nTres\n#topic x no es tema\n"));
    ASSERT_EQ(topics.size(), 2);
    EXPECT_EQ(topics[1].title, QStringLiteral("Inicio"));
    EXPECT_EQ(topics[1].body, QStringLiteral("Uno"));
    EXPECT_EQ(topics[25].body, QStringLiteral("Dos\nTres\n#topic x no es tema"));
}

TEST(Help, ShippedFileHasEveryTopicTheWindowsOpen)
{
    // The shipped file is read from the directory named by QVRS_TEST_DATA, as UTF-8.
    QFile f(qEnvironmentVariable("QVRS_TEST_DATA") + QStringLiteral("/QVRS.hlp"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto topics = Help::parse(QString::fromUtf8(f.readAll()));
    // Every listed number must exist with a non-empty title and a body of more than 40 characters.
    for (int topic : {1, 15, 25, 35, 38, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 63, 64}) {
        ASSERT_TRUE(topics.contains(topic)) << topic;
        EXPECT_FALSE(topics[topic].title.isEmpty()) << topic;
        EXPECT_GT(topics[topic].body.size(), 40) << topic;
    }
}
