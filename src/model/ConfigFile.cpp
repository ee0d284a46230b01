// The configuration file as a whole: the first section is the global section
// whatever its name, every further section one module. Saving builds the whole
// file in the INI document and replaces the old file atomically.
#include "model/ConfigFile.h"

#include <cstdio>
#include <memory>
#include <unordered_set>

#include "model/Configuration.h"
#include "model/IniDocument.h"
#include "model/Module.h"
#include "platform/Profile.h"

namespace {

std::string g_saveError;
bool g_lastLoadReadable = true;
std::vector<std::string> g_cutSections;

// Whether the file's last byte is a line feed (a file the writer finished).
bool EndsWithLineBreak(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return true;
    int last = EOF;
    if (std::fseek(file, -1, SEEK_END) == 0)
        last = std::fgetc(file);
    std::fclose(file);
    return last == '\n';
}

} // namespace

std::string ModuleSectionName(const CModule& module)
{
    return "MODUL_" + module.GetSerialNumberText() + "_" + module.GetFullDesignation();
}

const std::string& GetConfigurationSaveError()
{
    return g_saveError;
}

bool WasConfigurationFileReadable()
{
    return g_lastLoadReadable;
}

const std::vector<std::string>& GetCutModuleSections()
{
    return g_cutSections;
}

void CConfiguration::Load()
{
    // One parse for the whole load; every key is read from it.
    platform::ProfileFile profile;
    g_lastLoadReadable = profile.Load(m_path);
    g_cutSections.clear();
    if (profile.SectionCount() == 0) {
        SetDefaults();
        ChooseCanBackend();
        return;
    }
    ReadGlobalSection(profile, 0);
    // Each further section is one module, read by its position: two sections
    // of the same name each keep their own keys.
    for (std::size_t i = 1; i < profile.SectionCount(); ++i) {
        const bool endsMidLine = i + 1 == profile.SectionCount() && !EndsWithLineBreak(m_path);
        if (std::string cut = DescribeCutModuleSection(profile, i, endsMidLine); !cut.empty())
            g_cutSections.push_back(std::move(cut));
        AddModule(std::make_unique<CModule>(profile, i), false);
        ReadVoskExtras(profile, i);
    }
}

bool CConfiguration::SaveAs(const std::string& path)
{
    g_saveError.clear();
    IniCreate();
    WriteGlobalSection();

    // Names compare as the reader compares them (ASCII case folded, after the
    // document's character replacement). Two modules whose names coincide are
    // not merged into one section: later ones get a suffix.
    std::unordered_set<std::string> used{platform::AsciiFoldCopy("TAV_KONF")};
    for (int j = 0; j < GetModuleCount(); ++j) {
        const CModule* module = GetModule(j);
        const std::string base = IniSectionName(ModuleSectionName(*module));
        std::string name = base;
        for (int n = 2; used.count(platform::AsciiFoldCopy(name)) != 0; ++n)
            name = base + "_" + std::to_string(n);
        used.insert(platform::AsciiFoldCopy(name));
        WriteVoskExtras(name, j);
        if (!module->WriteSection(name, &g_saveError)) {
            IniFree();
            return false;
        }
    }
    const int rc = IniSaveFile(path);
    if (rc < 0)
        g_saveError =
            IniLastSaveError().empty() ? std::string("Die Datei konnte nicht geschrieben werden.") : IniLastSaveError();
    IniFree();
    return rc >= 0;
}
