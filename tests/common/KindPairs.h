#pragma once
// What the pair tests share (KindRowCheck.h: RowsResemblingAnother): a module
// record whose channels hold values of their own, the answers of one
// designation with the names swapped, the lines where two lists of answers
// part, the comparison of a pair's answers that names both, and the files a
// flow left as answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/FileText.h"
#include "common/KindRowCheck.h"
#include "model/IniDocument.h"
#include "model/Module.h"
#include "model/module/ModuleTestUtil.h"

namespace testutil {

// A module whose channels hold values of their own, so that every key the
// kind writes shows what it kept (`product` other than 0: second family).
inline std::unique_ptr<CModule> Filled(const std::string& designation, uint16_t version, int32_t serial = 4711,
                                       int32_t product = 0)
{
    auto m = product ? MakeXcp(designation, serial, product, version) : MakeCcp(designation, serial, version);
    CModuleChannelTable& table = m->ChannelTable();
    for (int n = 0; n < CModuleChannelTable::kChannels; ++n) {
        CModuleChannel& ch = table.Channel(n);
        ch.SetName("K" + std::to_string(n));
        ch.SetCanId(0x300 + n);
        ch.SetBitOffset(static_cast<uint16_t>(16 * (n % 4)));
        ch.SetFlags(static_cast<uint8_t>(1 + 2 * (n % 3)));
        ch.SetInputMode(static_cast<uint8_t>(n % 3));
        ch.SetRangeCode(static_cast<uint8_t>(n % 5));
        ch.SetSampleRateCode(static_cast<uint8_t>(1 + n % 9));
        ch.SetScale(0.5 * (n + 1));
        ch.SetOffset(n - 3.0);
        ch.SetUnit(n == 0 ? "S_2p8_bar" : "Hz"); // a sensor's range in its unit
    }
    table.SetChannelTypeOnly(3, 3); // a frequency input
    return m;
}

// The record's section as a save writes it.
inline std::string Section(const CModule& m)
{
    IniCreate();
    m.WriteSection("S");
    std::string text = IniDocument()->ToText();
    IniFree();
    return text;
}

// A designation of a row that names another kind in `behaves` and the same
// designation of that kind's own row: {"Zaehlwerk8", "Wembrok8"}.
struct DesignationPair {
    std::string mine;
    std::string ours;
    std::string myWord;
    std::string ourWord;
    // The answers of `mine` as those of `ours` would read.
    std::string AsOurs(const std::string& text) const;
};

// One pair for every row that names `kind` in `behaves`, each with `suffix`.
inline std::vector<DesignationPair> DesignationsNaming(ModuleKind kind, const std::string& suffix)
{
    std::vector<DesignationPair> pairs;
    for (const auto& [row, theirs] : RowsResemblingAnother())
        if (theirs && theirs->kind == kind)
            pairs.push_back({row->word + suffix, theirs->word + suffix, row->word, theirs->word});
    return pairs;
}

// One pair for every row that names another kind in `behaves` (of those whose
// kind has a row), each with every suffix: {"Zaehlwerk8", "Wembrok8"} ...
inline std::vector<DesignationPair> ResemblingDesignations(std::initializer_list<const char*> suffixes)
{
    std::vector<DesignationPair> pairs;
    for (const auto& [row, theirs] : RowsResemblingAnother())
        for (const char* suffix : suffixes)
            if (theirs)
                pairs.push_back(
                    {row->word + std::string(suffix), theirs->word + std::string(suffix), row->word, theirs->word});
    return pairs;
}

inline std::string Swapped(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A second-family product of a row that names another kind and the product
// of that kind's row it copies: the one whose full designation is the row's
// with the words swapped ("VOSK_Frobnik4", 990418: "VOSK_Quvena4", 730418),
// whatever the numbers. Null `ours` when the kind's row lists none such.
struct ProductPair {
    const KindProduct* mine;
    const KindProduct* ours;
};

inline std::vector<ProductPair> ProductsNaming(const ResemblingPair& rows)
{
    std::vector<ProductPair> pairs;
    for (const KindProduct& product : rows.mine->products) {
        const KindProduct* ours = nullptr;
        if (rows.theirs && product.internal) {
            const std::string asOurs = Swapped(product.internal, rows.mine->word, rows.theirs->word);
            for (const KindProduct& candidate : rows.theirs->products)
                if (candidate.internal && asOurs == candidate.internal)
                    ours = &candidate;
        }
        pairs.push_back({&product, ours});
    }
    return pairs;
}

inline std::string DesignationPair::AsOurs(const std::string& text) const
{
    return Swapped(Swapped(text, mine, ours), myWord, ourWord);
}

// The lines where two lists of answers part, with the section ("-- ...") they
// stand in: what a failure shows instead of both lists whole.
inline std::string Differences(const std::string& mine, const std::string& ours)
{
    std::istringstream a(mine);
    std::istringstream b(ours);
    std::string la;
    std::string lb;
    std::string section;
    std::string out;
    int shown = 0;
    while (shown < 8) {
        const bool hasA = static_cast<bool>(std::getline(a, la));
        const bool hasB = static_cast<bool>(std::getline(b, lb));
        if (!hasA && !hasB)
            break;
        if (hasB && lb.rfind("-- ", 0) == 0)
            section = lb;
        if (la != lb || hasA != hasB) {
            out += "  [" + section + "] mine: " + (hasA ? la : "(none)") + "\n  " +
                   std::string(section.size() + 4, ' ') + "ours: " + (hasB ? lb : "(none)") + "\n";
            ++shown;
        }
    }
    return out;
}

// Every file below `dir` (hidden ones and those of its sub-folders too), named
// relative to it in name order, with its bytes: what a save or an open left.
inline std::string FilesBelow(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            names.push_back(entry.path().lexically_relative(dir).string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& name : names)
        out += "file " + name + "\n" + ReadAll(dir / name);
    return out;
}

// Whether the answers of the pair's own designation (`mine`) are those of
// ours (`expected`), names swapped; else a failure naming both designations,
// `context` and the lines where the answers part.
inline ::testing::AssertionResult AnswersAsOurs(const DesignationPair& d, const std::string& mine,
                                                const std::string& expected, const std::string& context = "")
{
    const std::string answered = d.AsOurs(mine);
    if (answered == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << d.mine << " against " << d.ours << context << ":\n"
                                         << Differences(answered, expected);
}

} // namespace testutil
