#include "app/BatchPrompts.h"

#include "platform/StringTable.h"
#include "platform/qt/QtText.h"

CBatchPrompts::CBatchPrompts(std::FILE* out) : m_out(out) {}

int CBatchPrompts::MessageBox(const std::string& text, const std::string& caption, unsigned type)
{
    ++m_count;
    WriteLine(text, caption);
    return platform::DefaultAnswer(type);
}

int CBatchPrompts::Notice(const std::string& text, const std::string& caption, unsigned type)
{
    WriteLine(text, caption);
    return platform::DefaultAnswer(type);
}

void CBatchPrompts::WriteLine(const std::string& text, const std::string& caption)
{
    if (m_out) {
        const std::string title = caption.empty() ? platform::LoadStringResource(57344) : caption;
        // One line per message, so that a log of the run reads line by line.
        // A text that begins with its caption already ("Achtung" over
        // "ACHTUNG: Keine CAN-Hardware vorhanden!") is not prefixed twice.
        const QString caption = platform::ToQString(title);
        const QString body = platform::ToQString(text);
        QString line = body.startsWith(caption + QLatin1Char(':'), Qt::CaseInsensitive)
                           ? body
                           : caption + QStringLiteral(": ") + body;
        line.remove(QLatin1Char('\r'));
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const QByteArray bytes = line.toLocal8Bit() + '\n';
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), m_out);
        std::fflush(m_out);
    }
}
