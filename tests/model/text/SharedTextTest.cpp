// Shared texts: handles into blocks that many records share. A handle reads
// as the text it was given for as long as it lives, whatever became of the
// arena, the other handles or the text it was made from, and the last
// handle of a block gives its memory back.
#include <gtest/gtest.h>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "model/SharedText.h"

namespace {

// Bytes the program holds on the heap (the sanitiser's allocator counts its own).
std::size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

TEST(SharedText, HandlesOutliveTheirArenaAndEachOther)
{
    std::vector<SharedText> kept;
    std::vector<std::string> expected;
    {
        // Small first block: most texts land in later ones, one is larger than any block.
        SharedTextArena arena(64);
        std::vector<SharedText> dropped;
        for (int i = 0; i < 3000; ++i) {
            const std::string head = "Botschaft_" + std::to_string(i);
            const std::string tail = i == 1234 ? std::string(3u << 20, 'x') : "Signal_" + std::to_string(i);
            SharedText t = arena.Add(head, ".", tail);
            if (i % 3 == 0) {
                kept.push_back(t);
                expected.push_back(head + "." + tail);
            } else if (i % 3 == 1) {
                kept.push_back(arena.Share(t));
                expected.push_back(head + "." + tail);
            }
            dropped.push_back(std::move(t));
        }
    }
    ASSERT_EQ(kept.size(), expected.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        ASSERT_EQ(kept[i], expected[i]);
        EXPECT_EQ(kept[i].c_str()[kept[i].size()], '\0');
    }
}

TEST(SharedText, AssignmentsFromItsOwnTextKeepTheText)
{
    SharedTextArena arena;
    SharedText t = arena.Add("Motor.Drehzahl");
    SharedText copy = t;
    t = t.view().substr(6);
    EXPECT_EQ(t, "Drehzahl");
    t += t;
    EXPECT_EQ(t, "DrehzahlDrehzahl");
    const SharedText& same = t;
    t = same;
    EXPECT_EQ(t, "DrehzahlDrehzahl");
    t += "#2";
    EXPECT_EQ(t, "DrehzahlDrehzahl#2");
    EXPECT_EQ(copy, "Motor.Drehzahl");
    SharedText moved = std::move(copy);
    EXPECT_EQ(moved, "Motor.Drehzahl");
    t = std::move(moved);
    EXPECT_EQ(t, "Motor.Drehzahl");
}

// A handle reads and compares as a const std::string would.
TEST(SharedText, ReadsAsAString)
{
    struct Case {
        const char* text;
        const char* other;
    };
    const Case cases[] = {{"", ""},
                          {"", "a"},
                          {"M1.Temp1#2", "M1.Temp1"},
                          {"\xB0"
                           "C",
                           "\xB0"
                           "C"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.other);
        SharedText t;
        t = std::string(c.text);
        const std::string s = c.text;
        const std::string o = c.other;
        EXPECT_EQ(t.empty(), s.empty());
        EXPECT_EQ(t.size(), s.size());
        EXPECT_STREQ(t.c_str(), s.c_str());
        EXPECT_EQ(std::string(t), s);
        EXPECT_EQ(t == c.other, s == o);
        EXPECT_EQ(t == o, s == o);
        EXPECT_EQ(o == t, o == s);
        EXPECT_EQ(t != std::string_view(o), s != o);
        SharedText other;
        other = c.other;
        EXPECT_EQ(t == other, s == o);
        EXPECT_EQ(t < other, s < o);
        EXPECT_EQ(t + "." + other, s + "." + o);
        EXPECT_EQ(o + t, o + s);
        EXPECT_EQ(c.other + t, c.other + s);
        EXPECT_EQ(t.find('#'), s.find('#'));
        EXPECT_EQ(t.rfind("M1", 0), s.rfind("M1", 0));
        EXPECT_EQ(t.substr(t.find('.') == SharedText::npos ? 0 : t.find('.') + 1),
                  s.substr(s.find('.') == std::string::npos ? 0 : s.find('.') + 1));
        std::ostringstream out;
        out << t;
        EXPECT_EQ(out.str(), s);
    }
}

TEST(SharedText, TheLastHandleGivesTheMemoryBack)
{
    const std::size_t before = HeapInUse();
    std::size_t during = 0;
    {
        std::vector<SharedText> copies;
        SharedTextArena arena(4096);
        for (int i = 0; i < 20000; ++i) {
            SharedText t = arena.Add("Signal_", "", std::to_string(i));
            copies.push_back(t);
            copies.push_back(arena.Share(t));
            SharedText own;
            own = t.view();
            own += "#2";
            copies.push_back(arena.Share(own)); // not the arena's: an ordinary copy
            copies.push_back(std::move(own));
        }
        during = HeapInUse();
    }
    const std::size_t after = HeapInUse();
    EXPECT_GT(during, before + 20000 * 4 * sizeof(SharedText));
    // The allocator keeps a few freed small chunks at hand (counted as in
    // use); texts kept by mistake would leave hundreds of kilobytes.
    EXPECT_LT(after, before + (32u << 10));
}

// Address space of the process in bytes.
std::size_t MappedBytes()
{
    std::size_t pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%zu", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Large blocks (the names of a large file) take memory of their own: the
// texts in them read whole, and the last handle gives the memory back.
TEST(SharedText, LargeBlocksGiveTheirMemoryBack)
{
    const std::size_t before = MappedBytes();
    std::vector<SharedText> kept;
    std::size_t during = 0;
    {
        SharedTextArena arena(3u << 20);
        for (int i = 0; i < 40; ++i) {
            const std::string tail(200000 + i, static_cast<char>('a' + i % 26));
            SharedText t = arena.Add("M", ".", tail);
            ASSERT_EQ(t.size(), tail.size() + 2);
            ASSERT_EQ(t.view().substr(2), tail);
            ASSERT_EQ(t.c_str()[t.size()], '\0');
            if (i % 2 == 0)
                kept.push_back(arena.Share(t));
        }
        during = MappedBytes();
    }
    for (std::size_t k = 0; k < kept.size(); ++k)
        ASSERT_EQ(kept[k].view(), "M." + std::string(200000 + 2 * k, static_cast<char>('a' + 2 * k % 26)));
    kept.clear();
#if !defined(__SANITIZE_ADDRESS__) // the sanitiser's allocator maps memory of its own
    EXPECT_GE(during, before + (8u << 20));
    EXPECT_LT(MappedBytes(), before + (1u << 20));
#else
    (void)before;
    (void)during;
#endif
}

#if !defined(__SANITIZE_ADDRESS__) // the sanitiser reserves address space beyond any limit
// Builds a text of a 4 MB block (header and piece take 36 of its bytes) in
// an address space cut so that no mapping of its own is given: it comes
// from the heap. Exits 0 when it read whole and its memory went back.
[[noreturn]] void HeapBlockOfWholeHugePages()
{
    const std::string text(4194268, 'k');
    const std::size_t before = MappedBytes();
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = before + (5u << 20);
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        _exit(2);
    {
        const SharedText t(text);
        if (t.view() != text || t.c_str()[t.size()] != '\0')
            _exit(3);
        if (MappedBytes() < before + (4u << 20))
            _exit(4);
    }
    _exit(MappedBytes() < before + (1u << 20) ? 0 : 5);
}
#endif

// Where the system gives no mapping for a large block, it comes from the
// heap, even in a size of whole huge pages, and goes back to the heap.
// Not built under the address sanitiser, whose shadow memory cannot live in
// a cut address space.
#if !defined(__SANITIZE_ADDRESS__)
TEST(SharedText, ALargeBlockFromTheHeapGoesBackToTheHeap)
{
    EXPECT_EXIT(HeapBlockOfWholeHugePages(), ::testing::ExitedWithCode(0), "");
}
#endif

} // namespace
