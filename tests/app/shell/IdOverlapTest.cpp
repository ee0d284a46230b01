// The identifier overlap check over the module list's rows.
#include "ShellDlgSupport.h"
#include "platform/StringTable.h"

namespace {

using shelltest::ModelFixture;
using R = IdOverlapResult;

// Runs the identifier overlap check on small module lists and compares the pair it reports. The
// third argument of Add is the identifier of channel 0, and the following channels count up from
// it, so tests start from known identifiers and move single channels with Ch. A result holds
// module and channel of the tested side, then module and channel of the other side; -2, -2 there
// means the channel itself runs past bit 64, and an empty R means no conflict. The last test holds
// the check against ReferenceCheck, a plain walk over random layouts.
class IdOverlap : public ModelFixture {
protected:
    // The -1 and the null pointer ask for the whole list as it is stored, without a working copy.
    // The true applies the scope option, so a test that sets a scope sees its effect here, while
    // the single-module calls below pass false.
    R CheckAll() { return config->CheckIdOverlaps(-1, true, nullptr, -1); }
};

// One layout of two channels that share an identifier. Only the offsets are given: the widths
// follow from the designations, so a case that changes designationB also changes how many bits
// side B covers.
struct PairCase {
    const char* name;
    const char* designationB; // module A is always a 16-bit analog module
    int offsetA;
    int offsetB;
    bool onlyId;
    bool conflict;
};

class IdOverlapPairs : public IdOverlap, public ::testing::WithParamInterface<PairCase> {};

// Compares channel 1 of module 0 with channel 2 of module 1. The two channel numbers differ so
// that a result with swapped channels cannot pass.
TEST_P(IdOverlapPairs, SameIdentifierConflictsWhenBitsOverlap)
{
    const PairCase& c = GetParam();
    Add("Quvena4", 10, 100);
    Add(c.designationB, 20, 200);
    // The other channels keep identifiers from 100 and from 200 upwards, so 0x300 is the only one
    // that occurs twice and no other pair can cause the result.
    Ch(0, 1).SetCanId(0x300);
    Ch(0, 1).SetBitOffset(static_cast<uint16_t>(c.offsetA));
    Ch(1, 2).SetCanId(0x300);
    Ch(1, 2).SetBitOffset(static_cast<uint16_t>(c.offsetB));
    config->SetCheckRawIdentifiers(c.onlyId ? 1 : 0);
    const R expected = c.conflict ? R{0, 1, 1, 2} : R{};
    EXPECT_EQ(CheckAll(), expected);
}

// Bit ranges exclude their end. Offsets 0 and 8 with 16 bits each give 0..15 and 8..23, which
// share 8..15; offsets 16 and 0 only touch. With onlyId the equal identifier is enough, so the
// same offsets 0 and 16 that pass as "apart" conflict as "apartOnlyId".
INSTANTIATE_TEST_SUITE_P(Cases, IdOverlapPairs,
                         ::testing::Values(PairCase{"apart", "Quvena8", 0, 16, false, false},
                                           PairCase{"overlap", "Quvena8", 0, 8, false, true},
                                           PairCase{"apartOnlyId", "Quvena8", 0, 16, true, true},
                                           PairCase{"touching", "Quvena8", 16, 0, false, false},
                                           // a digital module's channel is one bit wide: bit 15 is inside A's 0..15
                                           PairCase{"digitalInside", "Nastiku16", 0, 15, false, true},
                                           PairCase{"digitalAfter", "Nastiku16", 0, 16, false, false},
                                           // a counter channel takes the whole message
                                           PairCase{"counter", "Wembrok4", 48, 0, false, true},
                                           // the mixed module's channel 2 is analog: 16 bits
                                           PairCase{"mixed", "MixQuv4Wmb4", 0, 8, false, true},
                                           PairCase{"mixedApart", "MixQuv4Wmb4", 0, 16, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IdOverlap, DifferentIdentifiersNeverConflictWhateverTheirOffsets)
{
    Add("Quvena4", 10, 100);
    Add("Quvena4", 20, 200);
    // Puts every channel pair on the same bits, so the identifiers, 100..103 against 200..203, are
    // all that separates the modules.
    for (int n = 0; n < 4; ++n)
        Ch(1, n).SetBitOffset(Ch(0, n).GetBitOffset());
    EXPECT_FALSE(CheckAll().HasConflict());
    config->SetCheckRawIdentifiers(1);
    EXPECT_FALSE(CheckAll().HasConflict());
}

TEST_F(IdOverlap, ChannelMustFitIntoTheMessage)
{
    Add("Quvena4", 10, 100);
    Add("Wembrok4", 20, 200);
    Ch(0, 2).SetBitOffset(48);
    EXPECT_FALSE(CheckAll().HasConflict()) << "48 + 16 ends exactly at bit 64";
    // 56 + 16 = 72 runs past bit 64. The channel fails on its own, so there is no partner to name
    // and the second pair is -2, -2.
    Ch(0, 2).SetBitOffset(56);
    EXPECT_EQ(CheckAll(), (R{0, 2, -2, -2}));
    Ch(0, 2).SetBitOffset(0);
    Ch(1, 3).SetBitOffset(1);
    EXPECT_EQ(CheckAll(), (R{1, 3, -2, -2})) << "a 64-bit counter fits only at offset 0";

    // The fit test comes first, also with "only ID".
    config->SetCheckRawIdentifiers(1);
    EXPECT_EQ(CheckAll(), (R{1, 3, -2, -2}));
}

TEST_F(IdOverlap, ThirtyTwoBitChannelsByChannelType)
{
    Add("Quvena4", 10, 100);
    // Type 3 makes this channel 32 bits wide instead of 16: at offset 32 it ends at bit 64 and
    // fits, at offset 40 it would end at 72. With 16 bits both offsets would fit.
    config->GetModule(0)->ChannelTable().SetChannelType(0, 3);
    Ch(0, 0).SetBitOffset(32);
    EXPECT_FALSE(CheckAll().HasConflict());
    Ch(0, 0).SetBitOffset(40);
    EXPECT_EQ(CheckAll(), (R{0, 0, -2, -2}));
}

TEST_F(IdOverlap, FirstConflictInRowOrderIsReported)
{
    Add("Quvena4", 10, 100); // 0
    Add("Quvena4", 20, 200); // 1
    Add("Quvena4", 30, 300); // 2
    // Modules 0 and 1 conflict, and 2 with 1.
    Ch(0, 3).SetCanId(0x500);
    Ch(1, 0).SetCanId(0x500);
    Ch(2, 1).SetCanId(0x501);
    Ch(1, 2).SetCanId(0x501);
    EXPECT_EQ(CheckAll(), (R{0, 3, 1, 0})) << "array order without a row order";
    // Row 0 now holds module 2, so its 0x501 pair with module 1 is met before the 0x500 pair of
    // modules 1 and 0. Results still carry module indices, not row numbers.
    shell.rowOrder = {2, 1, 0};
    EXPECT_EQ(CheckAll(), (R{2, 1, 1, 2}));
    shell.rowOrder = {1, 0, 2};
    EXPECT_EQ(CheckAll(), (R{1, 0, 0, 3})) << "the tested side is the earlier row";
}

// Modules 0 and 1 also start at identifier 100. If they took part, a pair with one of them would
// be reported first, so the expected modules 2 and 3 prove that they are left out.
TEST_F(IdOverlap, SwitchedOffChannelsCountAndOtherModulesAreLeftOut)
{
    Add("VanDrel", 5, 100);   // data logger: no measuring channels
    Add("Gateway27", 6, 100); // gateway: none either
    Add("Quvena4", 10, 100);
    Add("Quvena4", 20, 200);
    Ch(3, 0).SetCanId(100);
    Ch(3, 0).SetFlags(0); // switched off
    EXPECT_EQ(CheckAll(), (R{2, 0, 3, 0}));
}

TEST_F(IdOverlap, ScopeOptionLeavesModulesOutOnlyWhenApplied)
{
    CModule& a = Add("Quvena4", 10, 100);
    Add("Quvena4", 20, 100); // all four identifiers equal those of module 0
    a.SetFoundOnBus(1);
    // Both modules must be inside the scope for a pair to count: with only module 0 on the bus,
    // its partner drops out and the equal identifiers go unreported.
    config->SetCheckScope(kCheckOnBusModules);
    EXPECT_FALSE(CheckAll().HasConflict()) << "module 1 is not on the bus";
    config->GetModule(1)->SetFoundOnBus(1);
    EXPECT_EQ(CheckAll(), (R{0, 0, 1, 0}));

    config->GetModule(1)->SetFoundOnBus(0);
    config->SetCheckScope(kCheckSelectedModule);
    shell.rowOrder = {1, 0};
    // These are row positions, not module indices. With the order {1, 0}, row 0 is module 1, which
    // therefore becomes the tested side.
    shell.selectedRows = {0, 1};
    EXPECT_EQ(CheckAll(), (R{1, 0, 0, 0}));
    shell.selectedRows = {1};
    EXPECT_FALSE(CheckAll().HasConflict());
    // The grid's check never applies the scope.
    EXPECT_EQ(config->CheckIdOverlaps(0, false, nullptr, -1), (R{0, 0, 1, 0}));
}

// An edited copy of a module is checked before it is stored. The call takes the module index, the
// copy and the edited channel; the copy's channel is always the tested side, whatever the row
// order.
TEST_F(IdOverlap, WorkingCopyOfOneChannelAgainstEveryModule)
{
    Add("Quvena4", 10, 100);
    Add("Quvena4", 20, 200);
    Add("Quvena4", 30, 300);
    shell.rowOrder = {2, 0, 1};
    CModule copy(*config->GetModule(1));
    copy.ChannelTable().Channel(2).SetCanId(301); // module 2's channel 1
    EXPECT_FALSE(CheckAll().HasConflict()) << "the stored record is unchanged";
    EXPECT_EQ(config->CheckIdOverlaps(1, false, &copy, 2), (R{1, 2, 2, 1}));
    // Against its own stored channels too, but not against stored channel 2 itself.
    copy.ChannelTable().Channel(2).SetCanId(200);
    // Identifier 200 belongs to stored channel 0 of the same module, so the partner is module 1
    // itself.
    EXPECT_EQ(config->CheckIdOverlaps(1, false, &copy, 2), (R{1, 2, 1, 0}));
    // 202 is the identifier that stored channel 2 already has. The copy replaces that channel, so
    // comparing the two would make every unchanged entry conflict with itself.
    copy.ChannelTable().Channel(2).SetCanId(202);
    EXPECT_FALSE(config->CheckIdOverlaps(1, false, &copy, 2).HasConflict());
    EXPECT_FALSE(config->CheckIdOverlaps(1, false, &copy, 40).HasConflict()) << "no such channel";
}

TEST_F(IdOverlap, NoModuleWithMeasuringChannelsNoConflict)
{
    Add("VanDrel", 5, 100);
    Add("VanDrel", 6, 100);
    EXPECT_FALSE(CheckAll().HasConflict());
}

// Results count channels from 0 and the texts from 1, so channel 2 prints as "Kanal 3". Modules
// appear by serial number, and the flag appends the question whether to change the entered value.
TEST_F(IdOverlap, ReportTextsNameSerialsAndChannelsFromOne)
{
    Add("Quvena4", 10, 100);
    Add("Quvena4", 2345, 200);
    EXPECT_EQ(config->FormatIdOverlapReport(R{0, 2, -2, -2}, false),
              "Modul Seriennummer 10 Kanal 3 passt nicht in Botschaft. ");
    EXPECT_EQ(config->FormatIdOverlapReport(R{1, 0, 0, 3}, true),
              "Modul Seriennummer 2345 Kanal 1 hat Konflikt mit Modul Seriennummer 10 Kanal 4. "
              "Eingegebenen Wert \xE4ndern?");

    config->ShowIdOverlap(R{0, 2, -2, -2});
    // Scripted after the first box, so the answer goes to the yes/no question. The last call has
    // only an OK box and returns IDOK.
    prompts.ScriptAnswer(platform::IDNO);
    EXPECT_EQ(config->ReportIdOverlap(R{1, 0, 0, 3}, true), platform::IDNO);
    EXPECT_EQ(config->ReportIdOverlap(R{1, 0, 0, 3}, false), platform::IDOK);
    const auto boxes = prompts.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].type, platform::MB_OK);
    EXPECT_EQ(boxes[0].caption, "Fehler");
    EXPECT_EQ(boxes[1].type & 0xF, platform::MB_YESNO);
    EXPECT_EQ(boxes[2].type & 0xF, platform::MB_OK);
}

} // namespace

namespace {

// The check written as the plain nested walk, to compare with on random layouts.
R ReferenceCheck(const CConfiguration& config, const std::vector<int>& order, bool onlyId)
{
    const int n = config.GetModuleCount();
    auto bits = [](const CModule& m, int ch) {
        return SignalBits(m.GetDesignation(), m.ChannelTable().GetChannelType(ch));
    };
    for (int r1 = 0; r1 < n; ++r1) {
        const CModule& a = *config.GetModule(order[static_cast<size_t>(r1)]);
        if (!a.HasMeasurementChannels())
            continue;
        // Starts at r1 and not behind it, so a module is also compared with its own channels.
        // Pairs with an earlier row were already visited from that row.
        for (int r2 = r1; r2 < n; ++r2) {
            const CModule& b = *config.GetModule(order[static_cast<size_t>(r2)]);
            if (!b.HasMeasurementChannels())
                continue;
            for (int i = 0; i < a.GetChannelCount(); ++i) {
                const int s1 = a.ChannelTable().Channel(i).GetBitOffset(), e1 = s1 + bits(a, i);
                // The first pass has r2 == r1, so every channel of a module is tested for fit
                // before any later row is compared. A conflict inside the module at a lower
                // channel still comes first.
                if (e1 > 64)
                    return {order[static_cast<size_t>(r1)], i, -2, -2};
                for (int j = 0; j < b.GetChannelCount(); ++j) {
                    if (r2 == r1 && j == i)
                        continue;
                    if (a.ChannelTable().Channel(i).GetCanId() != b.ChannelTable().Channel(j).GetCanId())
                        continue;
                    const int s2 = b.ChannelTable().Channel(j).GetBitOffset(), e2 = s2 + bits(b, j);
                    // Two ranges overlap when each starts before the other ends. For 0..16 and
                    // 16..32, ends excluded, 0 < 32 holds but 16 < 16 does not, so neighbours
                    // pass.
                    if (onlyId || (s1 < e2 && s2 < e1))
                        return {order[static_cast<size_t>(r1)], i, order[static_cast<size_t>(r2)], j};
                }
            }
        }
    }
    return {};
}

TEST_F(IdOverlap, AgreesWithThePlainWalkOnRandomLayouts)
{
    static const char* kKinds[] = {"Quvena4", "Quvena8", "Wembrok4", "Nastiku8", "VanDrel", "Dobrix16"};
    // The fixed seed gives the same layouts in every run, so a failing round can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        // Takes the upper half because the low bits of such a generator repeat after very short
        // periods.
        return (seed >> 16) % range;
    };
    int conflicts = 0;
    for (int round = 0; round < 200; ++round) {
        config = std::make_unique<CConfiguration>();
        // The assignment above destroys the previous configuration, so the global pointer has to
        // follow in each round.
        g_pConfiguration = config.get();
        const int modules = 2 + static_cast<int>(next(5));
        for (int m = 0; m < modules; ++m) {
            CModule& mod = Add(kKinds[next(6)], 10 + m, 0);
            for (int ch = 0; ch < 32; ++ch) {
                // Twelve identifiers for up to six modules make repeats frequent. The offsets run
                // from 0 to 56 in steps of 8, so some 16-bit channels fit, some overlap partly and
                // those at 56 do not fit.
                mod.ChannelTable().Channel(ch).SetCanId(static_cast<int32_t>(100 + next(12)));
                mod.ChannelTable().Channel(ch).SetBitOffset(static_cast<uint16_t>(next(4) * 16 + next(2) * 8));
                if (next(8) == 0)
                    mod.ChannelTable().SetChannelType(ch, 3);
            }
        }
        shell.rowOrder.clear();
        // Inserts each index at a random place among those already there, which yields a
        // permutation: every module gets exactly one row.
        for (int m = 0; m < modules; ++m)
            shell.rowOrder.insert(shell.rowOrder.begin() + next(static_cast<uint32_t>(m) + 1), m);
        for (bool onlyId : {false, true}) {
            config->SetCheckRawIdentifiers(onlyId ? 1 : 0);
            const R expected = ReferenceCheck(*config, shell.rowOrder, onlyId);
            conflicts += expected.HasConflict();
            ASSERT_EQ(CheckAll(), expected) << "round " << round << " onlyId " << onlyId;
        }
    }
    // Agreement would say little if nearly all layouts were free of conflicts, so more than 100 of
    // the 400 comparisons must expect one.
    EXPECT_GT(conflicts, 100);
}

} // namespace
