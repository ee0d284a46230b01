/*
 * Supplies the program's texts in a loaded language and derives numeric language ids from locale
 * settings. Load reads a small key=text file chosen by language id, and Parse sorts its entries
 * into three maps: strings, menu items and popups. AppString, AppMenuText and AppPopupText look in
 * the one shared library behind LanguageResources and fall back to the built-in text, so a partial
 * translation still gives a usable program. The functions that work out a language id do not touch
 * that library; handing their result to Load is up to the caller.
 */
#include "widgets/LanguageLibrary.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include "platform/StringTable.h"

namespace {

// Library files are small; anything larger is not one of ours.
constexpr qint64 kMaxLibrarySize = 1 << 20;

// An escape other than \n, \t or \r yields the character after the backslash, so a doubled
// backslash gives a single one. A lone backslash at the end of the text is kept.
std::string Unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            char n = text[++i];
            switch (n) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                out += n;
                break;
            }
            continue;
        }
        out += c;
    }
    return out;
}

// "S61248", "M57600" or "P0": kind letter and a decimal number.
bool ParseKey(std::string_view key, char& kind, uint32_t& id)
{
    // At most ten digits follow the letter, so the 64-bit sum below cannot overflow before it is
    // checked against the 32-bit range.
    if (key.size() < 2 || key.size() > 11)
        return false;
    kind = key[0];
    if (kind != 'S' && kind != 'M' && kind != 'P')
        return false;
    uint64_t value = 0;
    for (char c : key.substr(1)) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFu)
        return false;
    id = static_cast<uint32_t>(value);
    return true;
}

} // namespace

QString CLanguageLibrary::FileName(uint16_t langId)
{
    // The width 2 is a minimum and the hex digits are lower case: 0x07 gives "Morvalink07.lng",
    // 0x0C07 gives "Morvalinkc07.lng". The case matters on a case-sensitive file system.
    return QStringLiteral("Morvalink%1.lng").arg(langId, 2, 16, QLatin1Char('0'));
}

bool CLanguageLibrary::Load(const QString& programDir, uint16_t langId)
{
    if (programDir.isEmpty())
        return false;
    QFile file(QDir(programDir).filePath(FileName(langId)));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxLibrarySize)
        return false;
    const QByteArray bytes = file.readAll();
    // Parsing goes into a separate object, so a file that yields no entry leaves the texts now in
    // use untouched.
    CLanguageLibrary loaded;
    if (!loaded.Parse(std::string(bytes.constData(), static_cast<size_t>(bytes.size()))))
        return false;
    // Set only after Parse, which begins with Clear and would reset the id to 0.
    loaded.m_langId = langId;
    *this = std::move(loaded);
    return true;
}

// Replaces all entries. Malformed lines are skipped rather than failing the file; the result is
// false only when no line gave an entry.
bool CLanguageLibrary::Parse(const std::string& content)
{
    Clear();
    size_t pos = 0;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string::npos)
            end = content.size();
        std::string_view line(content.data() + pos, end - pos);
        // For a last line without a newline this lands past the end and stops the loop.
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == '#')
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        char kind = 0;
        uint32_t id = 0;
        if (!ParseKey(line.substr(0, eq), kind, id))
            continue;
        // Only the first '=' separates, so the text may contain more of them. An empty text is
        // stored too and then counts as a translation.
        std::string text = Unescape(line.substr(eq + 1));
        auto& map = kind == 'S' ? m_strings : kind == 'M' ? m_menu : m_popups;
        // A repeated key overwrites the earlier text.
        map[id] = std::move(text);
    }
    m_loaded = !m_strings.empty() || !m_menu.empty() || !m_popups.empty();
    return m_loaded;
}

void CLanguageLibrary::Clear()
{
    m_loaded = false;
    m_langId = 0;
    m_strings.clear();
    m_menu.clear();
    m_popups.clear();
}

// The pointer leads into the map and is no longer valid once Clear, Parse or a successful Load
// replaces the entries.
const std::string* CLanguageLibrary::Text(uint32_t id) const
{
    auto it = m_strings.find(id);
    return it == m_strings.end() ? nullptr : &it->second;
}

const std::string* CLanguageLibrary::MenuText(uint32_t id) const
{
    auto it = m_menu.find(id);
    return it == m_menu.end() ? nullptr : &it->second;
}

const std::string* CLanguageLibrary::PopupText(uint32_t index) const
{
    auto it = m_popups.find(index);
    return it == m_popups.end() ? nullptr : &it->second;
}

CLanguageLibrary& LanguageResources()
{
    static CLanguageLibrary resources;
    return resources;
}

std::string AppString(uint32_t id)
{
    if (const std::string* text = LanguageResources().Text(id))
        return *text;
    return platform::LoadStringResource(id);
}

// `german` must not be null when the library has no entry for `id`, since a string is built from
// it.
std::string AppMenuText(uint32_t id, const char* german)
{
    const std::string* text = LanguageResources().MenuText(id);
    return text ? *text : std::string(german);
}

std::string AppPopupText(uint32_t index, const char* german)
{
    const std::string* text = LanguageResources().PopupText(index);
    return text ? *text : std::string(german);
}

// Returns 0 for an empty name, "C", "POSIX" or a language not in the table. "de_AT.UTF-8" is cut
// to "de_AT", giving primary 0x07 and sub 3, hence 3 << 10 | 0x07 = 0x0C07.
uint16_t LanguageIdFromLocaleName(const QString& name)
{
    // Strip the encoding and modifier ("de_AT.UTF-8@euro").
    QString base = name.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    base.replace(QLatin1Char('-'), QLatin1Char('_'));
    if (base.isEmpty() || base == QLatin1String("C") || base == QLatin1String("POSIX"))
        return 0;
    const QString lang = base.section(QLatin1Char('_'), 0, 0).toLower();
    const QString territory = base.section(QLatin1Char('_'), 1, 1).toUpper();

    struct Primary {
        const char* code;
        uint16_t id;
    };
    static const Primary kPrimary[] = {
        {"de", 0x07}, {"en", 0x09}, {"fr", 0x0C}, {"it", 0x10}, {"es", 0x0A}, {"nl", 0x13}, {"pl", 0x15},
        {"cs", 0x05}, {"ru", 0x19}, {"ja", 0x11}, {"zh", 0x04}, {"sv", 0x1D}, {"da", 0x06}, {"fi", 0x0B},
        {"nb", 0x14}, {"pt", 0x16}, {"hu", 0x0E}, {"tr", 0x1F}, {"ko", 0x12}, {"sk", 0x1B}, {"sl", 0x24},
    };
    struct Sub {
        uint16_t primary;
        const char* territory;
        uint16_t sub;
    };
    static const Sub kSub[] = {
        {0x07, "DE", 1}, {0x07, "CH", 2}, {0x07, "AT", 3}, {0x07, "LU", 4}, {0x07, "LI", 5},
        {0x09, "US", 1}, {0x09, "GB", 2}, {0x09, "AU", 3}, {0x09, "CA", 4}, {0x09, "NZ", 5},
        {0x09, "IE", 6}, {0x0C, "FR", 1}, {0x0C, "BE", 2}, {0x0C, "CA", 3}, {0x0C, "CH", 4},
        {0x0C, "LU", 5}, {0x10, "IT", 1}, {0x10, "CH", 2}, {0x13, "NL", 1}, {0x13, "BE", 2},
    };
    uint16_t primary = 0;
    for (const Primary& p : kPrimary)
        if (lang == QLatin1String(p.code))
            primary = p.id;
    if (primary == 0)
        return 0;
    // Stays 1 when the territory is absent or not listed: "de" gives 0x0407, as "de_DE" does.
    uint16_t sub = 1; // the language's default territory
    for (const Sub& s : kSub)
        if (s.primary == primary && territory == QLatin1String(s.territory))
            sub = s.sub;
    return static_cast<uint16_t>(sub << 10 | primary);
}

uint16_t UserDefaultLanguageId()
{
    // The order is the POSIX precedence. The first non-empty variable decides even if it maps to
    // 0, so LC_ALL=C hides a LANG=de_DE.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray value = qgetenv(var);
        if (!value.isEmpty())
            return LanguageIdFromLocaleName(QString::fromLocal8Bit(value));
    }
    return 0;
}

uint16_t SystemDefaultLanguageId()
{
    for (const char* path : {"/etc/locale.conf", "/etc/default/locale"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly) || file.size() > 65536)
            continue;
        while (!file.atEnd()) {
            QString line = QString::fromLocal8Bit(file.readLine()).trimmed();
            // The '=' belongs to the prefix, so a LANGUAGE= line does not match. A file without a
            // LANG= line lets the loop go on to the next path.
            if (!line.startsWith(QLatin1String("LANG=")))
                continue;
            QString value = line.mid(5);
            if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                value = value.mid(1, value.size() - 2);
            return LanguageIdFromLocaleName(value);
        }
    }
    return 0;
}
