/*
 * Keeps a recent-file list in memory and copies it to and from numbered settings entries. Add and
 * Remove change only the list, so Write must follow to keep a change. Read replaces the list, and
 * unwritten changes are lost.
 */
#include "widgets/AppSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {
const char* const kRecentSection = "Recent File List";

// Gives one file one spelling, so that a repeated entry is found by plain comparison. An empty
// path stays empty, which Add ignores.
QString Normalised(const QString& path)
{
    return path.isEmpty() ? path : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
} // namespace

std::unique_ptr<QSettings> OpenAppSettings()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QString::fromLatin1(kSettingsOrganisation),
                                       QString::fromLatin1(kSettingsApplication));
}

void CRecentFileList::Read()
{
    m_files.clear();
    auto settings = OpenAppSettings();
    settings->beginGroup(QString::fromLatin1(kRecentSection));
    for (int i = 1; i <= m_capacity; ++i) {
        const QString file = settings->value(QStringLiteral("File%1").arg(i)).toString();
        // Gaps and repeats are skipped: File1 and File3 alone load as two adjacent entries.
        if (!file.isEmpty() && !m_files.contains(file))
            m_files.push_back(file);
    }
    settings->endGroup();
}

void CRecentFileList::Write() const
{
    auto settings = OpenAppSettings();
    settings->beginGroup(QString::fromLatin1(kRecentSection));
    for (int i = 1; i <= m_capacity; ++i) {
        const QString key = QStringLiteral("File%1").arg(i);
        // Slots beyond the list are removed, or a shortened list would get its old files back at
        // the next Read.
        if (i <= m_files.size())
            settings->setValue(key, m_files[i - 1]);
        else
            settings->remove(key);
    }
    settings->endGroup();
}

void CRecentFileList::Add(const QString& path)
{
    const QString file = Normalised(path);
    if (file.isEmpty())
        return;
    m_files.removeAll(file);
    m_files.push_front(file);
    while (m_files.size() > m_capacity)
        m_files.pop_back();
}

void CRecentFileList::Remove(const QString& path)
{
    m_files.removeAll(Normalised(path));
}
