// Room in the table of module kinds: with six kinds more of our own (stood
// for here by six registered rows) the tests' rows still fit, a seventh
// thermocouple-like kind beyond the 32nd slot answers as the thermocouple
// module, and a row once every slot is taken is refused with the reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ExtraKinds.h"
#include "model/ModuleKinds.h"
#include "model/OwnKindRowTests.h"
#include "model/VoskModule.h"

namespace {

using D = ModuleDialog;
using K = ModuleKind;

// Six rows as a newcomer adds them, then a seventh like the thermocouple module.
const std::vector<ModuleKind> kSix = [] {
    std::vector<ModuleKind> kinds;
    for (const char* word : {"Alder", "Birke", "Eiche", "Esche", "Linde", "Ulme"})
        kinds.push_back(extrakinds::Register({.word = word,
                                              .typeCode = 4,
                                              .dialog = D::Counter,
                                              .measures = true,
                                              .live = kLiveCounter,
                                              .behaves = BehavesAs(K::Counter)}));
    return kinds;
}();
const ModuleKind kSeventh = extrakinds::Register({.word = "Weide",
                                                  .typeCode = 1,
                                                  .dialog = D::Thermo,
                                                  .measures = true,
                                                  .xcpObject = kVoskThermo,
                                                  .live = kLiveThermo,
                                                  .behaves = BehavesAs(K::Thermo)});

// Then rows until one is refused: how many were taken and why the last was not.
struct Filled {
    size_t taken = 0;
    std::string why;
    std::vector<std::string> words;
};
const Filled kFilled = [] {
    Filled f;
    f.words.reserve(kModuleKindSlots);
    for (;;) {
        // Letters that never make a sub-type word ("p", "HT", "HP", "LV" ...).
        static constexpr char kLetters[] = "ABCDEFGIJKMN";
        const size_t n = f.words.size();
        f.words.push_back(std::string("Rest") + kLetters[n / 12 % 12] + kLetters[n % 12]);
        if (RegisterModuleKind({.word = f.words.back().c_str(), .behaves = BehavesAs(K::Counter)}, &f.why) ==
            kKindNotGiven)
            return f;
        ++f.taken;
    }
}();

TEST(KindRoom, TheSeventhRegisteredKindBeyondThirtyTwoAnswersAsTheKindItNames)
{
    for (ModuleKind kind : kSix)
        EXPECT_NE(kind, kKindNotGiven);
    ASSERT_NE(kSeventh, kKindNotGiven);
    EXPECT_GE(static_cast<unsigned>(kSeventh), 32u);
    EXPECT_TRUE(ownrow::IsKind("Weide8", kSeventh));
    EXPECT_TRUE(ownrow::Rows("Weide8").Has(kSeventh));
    EXPECT_FALSE(ownrow::Rows("Weide8").Has(K::Thermo));
    EXPECT_TRUE(ModuleKindSet("Weide8", KindAspect::Capabilities).Has(K::Thermo));
    EXPECT_TRUE(BehavesLike("Weide8", K::Thermo, KindAspect::Capabilities));
    EXPECT_TRUE(HasKindWordWith("Weide8L", K::Thermo, KindAspect::Capabilities, "8"));
    // Its bit is its own: no kind of ours, no other registered one answers for it.
    for (unsigned k = 0; k < kModuleKindSlots; ++k) {
        if (static_cast<ModuleKind>(k) != kSeventh) {
            EXPECT_FALSE(ownrow::IsKind("Weide8", static_cast<ModuleKind>(k))) << k;
        }
    }
    EXPECT_EQ(KindTypeCode("Weide8"), KindTypeCode("Dobrix8"));
    EXPECT_EQ(KindBusRecords("Weide4"), KindBusRecords("Dobrix4"));
}

TEST(KindRoom, ARowBeyondTheLastSlotIsRefusedWithTheReason)
{
    const size_t ours = static_cast<size_t>(ModuleKind::Count);
    // The tests' rows, the six and the seventh, then the rows that filled the rest.
    EXPECT_EQ(ours + std::size(extrakinds::kAll) + kSix.size() + 1 + kFilled.taken, kModuleKindSlots);
    EXPECT_EQ(kFilled.why, "\"" + kFilled.words.back() + "\": no kind left: " + std::to_string(ours) + " of ours and " +
                               std::to_string(kModuleKindSlots - ours) + " registered fill the " +
                               std::to_string(kModuleKindSlots) + " slots (kModuleKindSlots, ModuleKinds.h)");
    // The last slot works as every other; the refused row matches nothing.
    ASSERT_GT(kFilled.taken, 0u);
    const std::string& last = kFilled.words[kFilled.taken - 1];
    EXPECT_TRUE(ownrow::IsKind(last, static_cast<ModuleKind>(kModuleKindSlots - 1)));
    EXPECT_TRUE(ownrow::Rows(last).Has(static_cast<ModuleKind>(kModuleKindSlots - 1)));
    EXPECT_TRUE(ownrow::Rows(kFilled.words.back()).Empty());
}

} // namespace
