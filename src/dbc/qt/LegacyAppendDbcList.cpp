/*
 * Reads and removes a numbered list of texts kept in one settings group. Both constructors only
 * decide which store m_settings refers to; the methods work the same on either. Reading goes by
 * the keys that exist and treats the stored count merely as an upper limit.
 */
#include "dbc/qt/LegacyAppendDbcList.h"

#include <QSettings>
#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/qt/QtText.h"

namespace {

const QString kGroup = QStringLiteral("Append .dbc");
const QString kCountKey = QStringLiteral("File Count");
const QString kEntryPrefix = QStringLiteral("File ");

std::unique_ptr<QSettings> ProgramSettings()
{
    return std::make_unique<QSettings>(QStringLiteral("VELDRA Konfigurationstool"), QStringLiteral("Morvalink"));
}

// The 32-bit count; 0 when the value is missing or no number.
uint32_t ReadCount(const QSettings& s)
{
    bool ok = false;
    qulonglong n = s.value(kCountKey).toString().trimmed().toULongLong(&ok);
    if (!ok)
        return 0;
    // Capped, not wrapped: 4294967297 would otherwise become a count of 1.
    return n > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

} // namespace

// m_own is declared before m_settings and so is built first; the reference needs the finished
// object.
CLegacyAppendDbcList::CLegacyAppendDbcList() : m_own(ProgramSettings()), m_settings(*m_own) {}

CLegacyAppendDbcList::CLegacyAppendDbcList(QSettings& settings) : m_settings(settings) {}

CLegacyAppendDbcList::~CLegacyAppendDbcList() = default;

// False means the group does not exist; a group without usable entries gives true. Texts are
// appended to what `entries` already holds.
bool CLegacyAppendDbcList::ReadEntries(std::vector<std::string>& entries)
{
    m_settings.sync();
    if (!m_settings.childGroups().contains(kGroup))
        return false;
    m_settings.beginGroup(kGroup);
    uint32_t count = ReadCount(m_settings);
    std::vector<std::pair<uint32_t, QString>> found;
    // Walking the stored keys keeps a huge count cheap, as no number is tried that has no key.
    for (const QString& key : m_settings.childKeys()) {
        if (!key.startsWith(kEntryPrefix))
            continue;
        QString digits = key.mid(kEntryPrefix.size());
        bool ok = false;
        uint32_t i = digits.toUInt(&ok);
        // "File %i" names only: no sign, blanks or leading zeros.
        if (!ok || i == 0 || i > count || QString::number(i) != digits)
            continue;
        QVariant v = m_settings.value(key);
        if (v.typeId() == QMetaType::QStringList || !v.canConvert<QString>())
            continue; // a value that cannot be read as text is skipped
        found.emplace_back(i, v.toString());
    }
    // Must be closed again, or DeleteKey would look for the group inside itself.
    m_settings.endGroup();
    // In text order "File 10" would come before "File 2"; the parsed number decides.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : found)
        entries.push_back(platform::FromQString(entry.second));
    return true;
}

void CLegacyAppendDbcList::DeleteKey()
{
    m_settings.remove(kGroup);
    m_settings.sync();
}

void DeleteLegacyAppendDbcKey()
{
    CLegacyAppendDbcList().DeleteKey();
}
