#pragma once
// Measurement-point plans read through an import-filter file into the rows of
// the plan import grid. Plans of the ZUL1 kind are first converted into an
// intermediate text that the same filter file describes. The importer never
// changes the configuration; it is short-lived: one object per preview.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "planimport/PlanRows.h"

class CConfiguration;

class CPlanImport {
public:
    // A plan row may hold this many bytes before its line feed.
    static constexpr size_t kMaxRowBytes = 9999;
    // A field keeps this many characters.
    static constexpr size_t kMaxFieldChars = 998;

    CPlanImport();

    // Channel names of TQ1 plans begin with "K".
    void SetChannelNamesWithK(bool on) { m_namesWithK = on; }

    // One import. Messages go to the prompt hooks. True when the plan was
    // read (its rows, possibly none, are then the result); false when the
    // filter file or the plan could not be opened.
    bool Run(const std::string& planPath, const std::string& configPath);

    bool WasReadDirectly() const { return m_readDirectly; }
    bool IsFirstUserVariant() const { return m_userIdCode == 1; }
    const PlanBoxNumbers& GetBoxNumbers() const { return m_boxNumbers; }
    const std::vector<PlanRow>& GetRows() const { return m_rows; }
    std::vector<PlanRow>& Rows() { return m_rows; }
    // Headings the grid takes after a run.
    bool IsIdentifierHex() const { return m_identifierFormat == 1; }
    const std::string& GetUserIdText() const { return m_userIdText; }
    bool HasSelectionColumn() const { return m_selectionPos != -1; }

    // ---- the steps of a run ----
    // 0 read, 1 the file cannot be opened (reported).
    int ReadFilterConfig(const std::string& path);
    int ReadPlan(const std::string& path);
    // One plan row (its fields, numbered from 1) into grid row r.
    void ParseRow(const std::vector<std::string>& fields, int32_t r);
    // 0 when a stop string is set and the row holds it, else 1.
    int IsBeforeStopString(std::string_view row) const;
    // True when the filter file holds "ZUL1" anywhere (an unreadable file is reported).
    static bool IsZul1Plan(const std::string& configPath);
    // The intermediate text of a ZUL1 plan; false (reported) when the plan cannot be read.
    static bool ConvertZul1Plan(const std::string& planPath, PlanBoxNumbers& boxNumbers, std::string& text);
    // Fields of one plan row (without its line feed) by the separators.
    std::vector<std::string> SplitFields(std::string_view row) const;

private:
    // The configured module with this product and serial number, as
    // CConfiguration::FindModule finds it (the first in the module list),
    // through an index built once per run.
    const CModule* FindModule(int32_t product, int32_t serial);
    void ResetSettings();
    // The range field of a row whose type text is `type` into its range cell.
    void ReadRangeField(const std::string& field, const std::string& type, PlanRow& row) const;
    void ApplySetting(int section, const std::string& sub, const std::string& key, const std::string& value);

    bool m_namesWithK = false;
    bool m_readDirectly = true;
    PlanBoxNumbers m_boxNumbers;
    std::vector<PlanRow> m_rows;

    int32_t m_userIdCode = 0;
    std::string m_userIdText;
    int32_t m_startRow = 1;
    int m_separator1 = -1; // -1: none
    int m_separator2 = -1;
    int32_t m_typePos = -1;
    std::string m_startString;
    std::string m_stopString;
    int32_t m_identifierFormat = 1;
    int32_t m_selectionPos = -1;
    std::string m_offString;
    int32_t m_namePos = -1, m_name2Pos = -1, m_name3Pos = -1;
    int32_t m_commentPos = -1, m_identifierPos = -1, m_bitOffsetPos = -1, m_rangePos = -1;
    std::string m_rangeTexts[8];
    std::string m_sensorDefault;
    int32_t m_sampleRatePos = -1, m_sampleRateDefault = 0;
    int32_t m_unitPos = -1, m_offsetPos = -1;
    double m_offsetDefault = 0.0;
    bool m_offsetDefaultGiven = false;
    int32_t m_scalePos = -1;
    double m_scaleDefault = 0.0;
    bool m_scaleDefaultGiven = false;
    int32_t m_numberPos = -1, m_serialPos = -1, m_productPos = -1, m_sensorPos = -1;

    // Module index by product and serial number, of this configuration with so many modules.
    std::unordered_map<uint64_t, int> m_moduleIndex;
    const CConfiguration* m_indexedConfiguration = nullptr;
    int m_indexedCount = -1;
};

// Umlauts spelled out ("Ä" -> "AE"), then every byte other than A-Z, a-z,
// 0-9, "_" and backspace becomes "_" (Windows-1252 text).
std::string FoldUmlauts(std::string_view text);

// The intermediate text of a converted plan as a private temporary file: a
// folder of its own (mode 0700) in the system's temporary folder (TMPDIR)
// holding one file (mode 0600), both with unique names beginning with
// "morvalink"; both are removed with the object.
class CTempPlanFile {
public:
    explicit CTempPlanFile(std::string_view text);
    ~CTempPlanFile();
    CTempPlanFile(const CTempPlanFile&) = delete;
    CTempPlanFile& operator=(const CTempPlanFile&) = delete;

    bool IsValid() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; }
    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
    std::string m_path;
};
