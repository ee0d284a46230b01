#include "model/IniDocument.h"

// Bytes are written as they are (Windows-1252): no Unicode conversion.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include "platform/AtomicFile.h"
#include "platform/Numbers.h"

namespace {

// SimpleIni writes "\n" on this platform; the file format wants CR LF.
class CrLfWriter : public CSimpleIniA::OutputWriter {
public:
    explicit CrLfWriter(std::string& out) : m_out(out) {}
    void Write(const char* buf) override
    {
        for (; *buf != '\0'; ++buf) {
            if (*buf == '\n')
                m_out.push_back('\r');
            m_out.push_back(*buf);
        }
    }

private:
    std::string& m_out;
};

std::string CleanValue(std::string_view value)
{
    std::string out(value);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return out;
}

std::unique_ptr<CIniDocument> g_document;
std::string g_lastSaveError;

}  // namespace

std::string IniSectionName(std::string_view name)
{
    std::string out(name);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ']')
            c = '_';
    return out;
}

struct CIniDocument::Impl {
    // Not UTF-8, one value per key, no multi-line values.
    CSimpleIniA ini{false, false, false};
};

CIniDocument::CIniDocument() : m_impl(std::make_unique<Impl>())
{
    m_impl->ini.SetSpaces(true);
    m_impl->ini.SetQuotes(false);
}

CIniDocument::~CIniDocument() = default;

int CIniDocument::SetString(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string s = IniSectionName(section);
    const std::string k = CleanValue(key);
    const std::string v = CleanValue(value);
    return m_impl->ini.SetValue(s.c_str(), k.c_str(), v.c_str());
}

int CIniDocument::SetLong(std::string_view section, std::string_view key, int32_t value)
{
    return SetString(section, key, platform::FormatInt32(value));
}

bool CIniDocument::HasSection(std::string_view section) const
{
    const std::string s = IniSectionName(section);
    return m_impl->ini.GetSectionSize(s.c_str()) >= 0;
}

std::string CIniDocument::ToText() const
{
    std::string out;
    CrLfWriter writer(out);
    if (m_impl->ini.Save(writer, false) < 0)
        return {};
    return out;
}

int CIniDocument::SaveFile(const std::string& path, std::string* error) const
{
    std::string out;
    CrLfWriter writer(out);
    const SI_Error rc = m_impl->ini.Save(writer, false);
    if (rc < 0) {
        if (error != nullptr)
            *error = "INI document could not be rendered";
        return rc;
    }
    if (!platform::WriteFileAtomic(path, out, error))
        return SI_FILE;
    return SI_OK;
}

void IniCreate()
{
    g_document = std::make_unique<CIniDocument>();
}

int IniSetString(std::string_view section, std::string_view key, std::string_view value, std::string_view)
{
    if (!g_document)
        return 0;
    return g_document->SetString(section, key, value);
}

int IniSetLong(std::string_view section, std::string_view key, int32_t value)
{
    if (!g_document || section.empty() || key.empty())
        return 0;
    return g_document->SetLong(section, key, value);
}

int IniSaveFile(const std::string& path)
{
    g_lastSaveError.clear();
    if (!g_document)
        return -1;
    return g_document->SaveFile(path, &g_lastSaveError);
}

const std::string& IniLastSaveError()
{
    return g_lastSaveError;
}

void IniFree()
{
    g_document.reset();
}

CIniDocument* IniDocument()
{
    return g_document.get();
}
