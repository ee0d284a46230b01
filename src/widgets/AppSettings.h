#pragma once
// User preferences in the registry stand-in: QSettings under organisation
// "VELDRA Konfigurationstool", application "Morvalink" (tests point QSettings
// at a temporary folder with QSettings::setPath).
#include <QString>
#include <QStringList>
#include <memory>

class QSettings;

inline constexpr const char* kSettingsOrganisation = "VELDRA Konfigurationstool";
inline constexpr const char* kSettingsApplication = "Morvalink";

std::unique_ptr<QSettings> OpenAppSettings();

// The most recent files, newest first, at most `Capacity()` entries.
class CRecentFileList {
public:
    explicit CRecentFileList(int capacity = 4) : m_capacity(capacity) {}

    void Read();
    void Write() const;
    // Moves `path` to the front (adds it when new) and drops the oldest beyond the capacity.
    void Add(const QString& path);
    void Remove(const QString& path);

    const QStringList& Files() const { return m_files; }
    QString First() const { return m_files.isEmpty() ? QString() : m_files.front(); }
    int Capacity() const { return m_capacity; }

private:
    int m_capacity;
    QStringList m_files;
};
