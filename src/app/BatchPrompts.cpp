#include "app/BatchPrompts.h"

#include "platform/StringTable.h"
#include "platform/qt/QtText.h"

CBatchPrompts::CBatchPrompts(std::FILE* out) : m_out(out), m_prev(&platform::Prompts())
{
    platform::SetPromptHooks(this);
}

CBatchPrompts::~CBatchPrompts()
{
    platform::SetPromptHooks(m_prev);
}

int CBatchPrompts::MessageBox(const std::string& text, const std::string& caption, unsigned type)
{
    ++m_count;
    if (m_out) {
        const std::string title = caption.empty() ? platform::LoadStringResource(57344) : caption;
        // One line per message, so that a log of the run reads line by line.
        QString line = platform::ToQString(title) + QStringLiteral(": ") + platform::ToQString(text);
        line.remove(QLatin1Char('\r'));
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const QByteArray bytes = line.toLocal8Bit() + '\n';
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), m_out);
        std::fflush(m_out);
    }
    return platform::DefaultAnswer(type);
}
