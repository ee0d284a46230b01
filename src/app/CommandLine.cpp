#include "app/CommandLine.h"

#include <QFile>

namespace {

// The value after a switch at `index`, when there is one that is no switch itself.
std::optional<QString> ValueAfter(const QStringList& arguments, qsizetype index)
{
    if (index + 1 >= arguments.size() || IsProgramSwitch(arguments[index + 1]))
        return std::nullopt;
    return arguments[index + 1];
}

std::string LocalName(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

namespace {

// The start modes, the program's "/" switches.
bool IsStartModeSwitch(const QString& token)
{
    static const QStringList kModes = {QStringLiteral("/Intern"), QStringLiteral("/Service"),
                                       QStringLiteral("/CalDRK73"), QStringLiteral("/CalFlowRate")};
    return kModes.contains(token);
}

// "/" and a word without a further "/" is written as a start mode is ("/intern",
// "/Internal"); a path has more than one "/" and is a file name.
bool LooksLikeStartMode(const QString& token)
{
    return token.size() > 1 && token.startsWith(QLatin1Char('/')) && token.indexOf(QLatin1Char('/'), 1) < 0;
}

} // namespace

bool IsProgramSwitch(const QString& token)
{
    static const QStringList kSwitches = {QStringLiteral("-i"),  QStringLiteral("-override_konf"),
                                          QStringLiteral("-sn"), QStringLiteral("-ch"),
                                          QStringLiteral("-A"),  QStringLiteral("-SA"),
                                          QStringLiteral("-Q")};
    return kSwitches.contains(token);
}

StartSwitches ParseStartSwitches(const QStringList& arguments)
{
    StartSwitches result;
    const QStringList rest = arguments.mid(1);
    // Tested in this order, each overriding the previous, whatever the order on the line.
    if (rest.contains(QStringLiteral("/Intern")))
        result.startMode = 1;
    if (rest.contains(QStringLiteral("/Service")))
        result.startMode = 2;
    if (rest.contains(QStringLiteral("/CalDRK73")))
        result.startMode = 2;
    if (rest.contains(QStringLiteral("/CalFlowRate")))
        result.startMode = 3;

    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& token = arguments[i];
        if (token == QLatin1String("-i") || token == QLatin1String("-override_konf")) {
            const std::optional<QString> value = ValueAfter(arguments, i);
            if (!value)
                continue;
            if (!value->isEmpty())
                (token == QLatin1String("-i") ? result.startFile : result.overridePath) = LocalName(*value);
            ++i;
        }
    }
    return result;
}

BatchSwitches ParseBatchSwitches(const QStringList& arguments)
{
    BatchSwitches result;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& token = arguments[i];
        if (!IsProgramSwitch(token)) {
            // File names begin with anything but "-"; a mistyped start mode
            // would otherwise start the program in another mode unsaid.
            if (token.startsWith(QLatin1Char('-')) || (LooksLikeStartMode(token) && !IsStartModeSwitch(token)))
                result.unknown << token;
            continue;
        }
        if (token == QLatin1String("-Q")) {
            result.quit = true;
            continue;
        }
        std::optional<QString> value = ValueAfter(arguments, i);
        // The unused word after "-A" and "-SA" is never a switch of its own:
        // "-A -bogus" reports "-bogus" rather than swallowing it.
        const bool unusedWord = token == QLatin1String("-A") || token == QLatin1String("-SA");
        if (unusedWord && value && value->startsWith(QLatin1Char('-')))
            value.reset();
        if (token == QLatin1String("-sn"))
            result.serial = value.value_or(QString());
        else if (token == QLatin1String("-ch"))
            result.channel = value.value_or(QString());
        else if (token == QLatin1String("-A"))
            result.setFlag = true;
        else if ((token == QLatin1String("-i") || token == QLatin1String("-override_konf")) &&
                 (!value || value->isEmpty()))
            result.withoutValue << token;
        // "-i", "-override_konf" (ParseStartSwitches takes them) and "-SA": nothing more here.
        if (value)
            ++i;
    }
    return result;
}

QStringList BatchSwitches::BusSwitches() const
{
    QStringList given;
    if (serial)
        given << QStringLiteral("-sn");
    if (channel)
        given << QStringLiteral("-ch");
    if (setFlag)
        given << QStringLiteral("-A");
    return given;
}

std::optional<int> ParseBoundedNumber(const QString& text, int minimum, int maximum)
{
    if (text.isEmpty() || text.size() > 10)
        return std::nullopt;
    qsizetype start = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (start == text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i)
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value < minimum || value > maximum)
        return std::nullopt;
    return static_cast<int>(value);
}
