// The Portuguese translation (translations/ardelo_pt_BR.ts) against the
// sources it translates.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

struct Message {
    QString source;
    QString translation;
    QString type;  // "unfinished", "vanished", "obsolete" or empty
};

std::vector<Message> messagesOf(const QString& path)
{
    std::vector<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return messages;
    }
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("message")) {
            messages.emplace_back();
        } else if (xml.name() == QLatin1String("source") && !messages.empty()) {
            messages.back().source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation") && !messages.empty()) {
            messages.back().type = xml.attributes().value(QLatin1String("type")).toString();
            messages.back().translation = xml.readElementText();
        }
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return messages;
}

std::set<QString> placeholdersOf(const QString& text)
{
    static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
    std::set<QString> found;
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(text))
        found.insert(match.captured());
    return found;
}

// lupdate run over today's sources into a copy of the translation: the
// texts the sources hold, each with the translation it has (if any).
TEST(Translation, EveryTextOfTheSourcesIsTranslated)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString copy = folder.filePath(QStringLiteral("ardelo_pt_BR.ts"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ARDELO_TS_FILE), copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    QStringList arguments{QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                          QStringLiteral("-no-obsolete")};
    arguments += QStringLiteral(ARDELO_TEXT_SOURCES).split(QLatin1Char('|'));
    arguments += {QStringLiteral("-ts"), copy};
    QProcess lupdate;
    lupdate.start(QStringLiteral(ARDELO_LUPDATE), arguments);
    ASSERT_TRUE(lupdate.waitForFinished(100000));
    ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();

    const std::vector<Message> messages = messagesOf(copy);
    EXPECT_FALSE(messages.empty());
    for (const Message& message : messages) {
        EXPECT_TRUE(message.type.isEmpty() && !message.translation.isEmpty())
            << "not translated (build the target ardelo_lupdate, then translate it in Linguist): "
            << message.source.toStdString();
    }
    // Texts no longer in the sources are not kept either.
    EXPECT_EQ(messages.size(), messagesOf(QStringLiteral(ARDELO_TS_FILE)).size())
        << "the translation holds texts the sources no longer have (build the target ardelo_lupdate)";
}

// What the code fills in (%1, %2 ...) is in the translation too, or arg()
// would put a file name where its reason belongs; and no sentence ends in
// two marks, as "socket?." would (an ellipsis, "...", or a file's suffix,
// ".xlsx", is no such mark).
TEST(Translation, KeepsEveryPlaceholderAndEndsSentencesOnce)
{
    static const QRegularExpression doubled(QStringLiteral("[?!:;,]\\.|(?<!\\.)\\.\\.(?!\\.)| [,;:]| \\.(?![.\\w])"));
    for (const Message& message : messagesOf(QStringLiteral(ARDELO_TS_FILE))) {
        EXPECT_EQ(placeholdersOf(message.translation), placeholdersOf(message.source)) << message.source.toStdString();
        EXPECT_FALSE(doubled.match(message.translation).hasMatch()) << message.translation.toStdString();
        // The message box ends a message with a period unless it ends in
        // one; a translation ends as its source does.
        EXPECT_EQ(message.translation.endsWith(QLatin1Char('.')), message.source.endsWith(QLatin1Char('.')))
            << message.source.toStdString();
    }
}

} // namespace
