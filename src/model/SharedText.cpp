#include "model/SharedText.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <ostream>

namespace {

constexpr std::size_t kLargestBlock = std::size_t{1} << 20;
// What an arena's block holds for its texts at a time.
constexpr std::size_t kHolds = std::size_t{1} << 40;

} // namespace

std::size_t SharedText::PieceBytes(std::size_t size) noexcept
{
    // Pieces start on 4-byte bounds (their header is two 32-bit numbers).
    return (offsetof(Piece, text) + size + 1 + 3) & ~std::size_t{3};
}

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Memory for a large block: whole huge pages of their own, advised as such.
// The names of a large DBC file are written once from end to end, and a
// huge page takes one page fault where 4 KB pages take 512 (each of them
// costly on a virtual machine). Null when the system gives none.
void* MapHuge(std::size_t bytes)
{
    // Mapped with room to spare, then cut to a huge page's bounds.
    const std::size_t spare = bytes + kHugePage;
    void* raw = ::mmap(nullptr, spare, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start)
        ::munmap(raw, aligned - start);
    if (const std::uintptr_t end = start + spare; end > aligned + bytes)
        ::munmap(reinterpret_cast<void*>(aligned + bytes), end - aligned - bytes);
    // Only advice: where the system has no huge pages, 4 KB ones serve.
    ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

} // namespace

SharedText::Block* SharedText::NewBlock(std::size_t capacity, std::size_t holds)
{
    // Offsets within a block are 32-bit.
    if (capacity > std::numeric_limits<uint32_t>::max() - sizeof(Block) - kHugePage)
        throw std::bad_alloc();
    void* memory = nullptr;
    bool mapped = false;
    // A block of a huge page or more takes whole huge pages.
    if (sizeof(Block) + capacity >= kHugePage) {
        const std::size_t bytes = (sizeof(Block) + capacity + kHugePage - 1) & ~(kHugePage - 1);
        memory = MapHuge(bytes);
        mapped = memory != nullptr;
        if (mapped)
            capacity = bytes - sizeof(Block);
    }
    if (memory == nullptr)
        memory = std::malloc(sizeof(Block) + capacity);
    if (memory == nullptr)
        throw std::bad_alloc();
    Block* block = static_cast<Block*>(memory);
    new (&block->refs) std::atomic<std::size_t>(holds);
    block->capacity = static_cast<uint32_t>(capacity);
    block->used = 0;
    block->mapped = mapped;
    return block;
}

void SharedText::Drop(Block* block, std::size_t count) noexcept
{
    if (block->refs.fetch_sub(count, std::memory_order_acq_rel) == count) {
        block->refs.~atomic();
        if (block->mapped)
            ::munmap(block, sizeof(Block) + block->capacity);
        else
            std::free(block);
    }
}

SharedText::Piece* SharedText::Place(Block* block, std::size_t size) noexcept
{
    const std::size_t bytes = PieceBytes(size);
    if (block == nullptr || block->capacity - block->used < bytes)
        return nullptr;
    const std::size_t offset = sizeof(Block) + block->used;
    block->used += static_cast<uint32_t>(bytes);
    auto* piece = reinterpret_cast<Piece*>(reinterpret_cast<char*>(block) + offset);
    piece->offset = static_cast<uint32_t>(offset);
    piece->size = static_cast<uint32_t>(size);
    piece->text[size] = '\0';
    return piece;
}

SharedText::SharedText(std::string_view text)
{
    if (text.empty())
        return;
    Block* block = NewBlock(PieceBytes(text.size()));
    Piece* piece = Place(block, text.size());
    std::memcpy(piece->text, text.data(), text.size());
    m_piece = piece;
}

SharedText& SharedText::operator=(const SharedText& other) noexcept
{
    if (m_piece != other.m_piece) {
        other.Hold();
        Release();
        m_piece = other.m_piece;
    }
    return *this;
}

SharedText& SharedText::operator=(SharedText&& other) noexcept
{
    if (this != &other) {
        Release();
        m_piece = other.m_piece;
        other.m_piece = nullptr;
    }
    return *this;
}

SharedText& SharedText::assign(std::string_view text)
{
    // `text` may lie in this very piece: build the new one before letting go.
    SharedText fresh(text);
    return *this = std::move(fresh);
}

SharedText& SharedText::operator+=(std::string_view tail)
{
    SharedTextArena arena(PieceBytes(size() + tail.size()));
    return *this = arena.Add(view(), {}, tail);
}

std::string SharedText::Join(std::string_view a, std::string_view b)
{
    std::string joined;
    joined.reserve(a.size() + b.size());
    joined.append(a);
    joined.append(b);
    return joined;
}

std::ostream& operator<<(std::ostream& out, const SharedText& text)
{
    return out << text.view();
}

SharedTextArena::SharedTextArena(std::size_t firstBlockBytes) : m_nextBytes(std::max<std::size_t>(firstBlockBytes, 64))
{
}

SharedTextArena::~SharedTextArena()
{
    for (const Held& held : m_blocks)
        SharedText::Drop(held.block, held.holds);
}

void SharedTextArena::Refill(Held& held)
{
    held.block->refs.fetch_add(kHolds, std::memory_order_relaxed);
    held.holds += kHolds;
}

SharedText SharedTextArena::Add(std::string_view head, std::string_view separator, std::string_view tail)
{
    const std::size_t size = head.size() + separator.size() + tail.size();
    if (size == 0)
        return {};
    SharedText text;
    SharedText::Piece* piece = m_blocks.empty() ? nullptr : SharedText::Place(m_blocks.back().block, size);
    if (piece != nullptr) {
        text = Hand(m_blocks.back(), piece);
    } else {
        const std::size_t bytes = SharedText::PieceBytes(size);
        if (bytes > kLargestBlock / 4 && bytes > m_nextBytes) {
            // A text of its own size: the current block keeps its free room for the next ones.
            piece = SharedText::Place(SharedText::NewBlock(bytes), size);
            text.m_piece = piece;
        } else {
            m_blocks.reserve(m_blocks.size() + 1);
            m_blocks.push_back({SharedText::NewBlock(std::max(m_nextBytes, bytes), kHolds), kHolds});
            m_nextBytes = std::min(2 * m_nextBytes, std::max(kLargestBlock, m_nextBytes));
            piece = SharedText::Place(m_blocks.back().block, size);
            text = Hand(m_blocks.back(), piece);
        }
    }
    char* at = piece->text;
    for (std::string_view part : {head, separator, tail}) {
        if (!part.empty())
            std::memcpy(at, part.data(), part.size());
        at += part.size();
    }
    return text;
}

SharedText SharedTextArena::ShareElsewhere(const SharedText& text)
{
    if (text.m_piece == nullptr)
        return {};
    const SharedText::Block* block = SharedText::BlockOf(text.m_piece);
    for (auto held = m_blocks.rbegin(); held != m_blocks.rend(); ++held)
        if (held->block == block)
            return Hand(*held, text.m_piece);
    return text;
}

std::size_t JoinedText::find(char c, std::size_t pos) const noexcept
{
    const std::string_view head = m_head.view();
    if (pos < head.size()) {
        if (const std::size_t at = head.find(c, pos); at != npos)
            return at;
        pos = head.size();
    }
    const std::size_t at = m_tail.view().find(c, pos - head.size());
    return at == npos ? npos : at + head.size();
}

std::size_t JoinedText::rfind(char c, std::size_t pos) const noexcept
{
    const std::size_t h = m_head.size();
    if (size() == 0)
        return npos;
    pos = std::min(pos, size() - 1);
    if (pos >= h) {
        if (const std::size_t at = m_tail.view().rfind(c, pos - h); at != npos)
            return at + h;
        if (h == 0)
            return npos;
        pos = h - 1;
    }
    return m_head.view().rfind(c, pos);
}

std::size_t JoinedText::find(std::string_view t, std::size_t pos) const
{
    if (m_head.empty())
        return m_tail.view().find(t, pos);
    return str().find(t, pos);
}

std::size_t JoinedText::rfind(std::string_view t, std::size_t pos) const
{
    if (m_head.empty())
        return m_tail.view().rfind(t, pos);
    // Only where a match can reach no further than the head's end plus the
    // text's length is the whole text needed.
    if (pos != npos && pos + t.size() <= m_head.size())
        return m_head.view().rfind(t, pos);
    return str().rfind(t, pos);
}

std::string JoinedText::substr(std::size_t pos, std::size_t count) const
{
    std::string out;
    if (pos > size())
        pos = size();
    ForEachPart([&out](std::string_view part) { out.append(part); }, pos, count);
    return out;
}

std::size_t JoinedText::Hash(std::size_t count) const noexcept
{
    // FNV-1a over the bytes.
    uint64_t h = 1469598103934665603ull;
    ForEachPart(
        [&h](std::string_view part) {
            for (char c : part) {
                h ^= static_cast<unsigned char>(c);
                h *= 1099511628211ull;
            }
        },
        0, count);
    return static_cast<std::size_t>(h);
}

bool JoinedText::EqualPrefix(std::size_t count, const JoinedText& other, std::size_t otherCount) const noexcept
{
    count = std::min(count, size());
    otherCount = std::min(otherCount, other.size());
    if (count != otherCount)
        return false;
    const std::size_t h = m_head.size();
    const std::size_t oh = other.m_head.size();
    // One shared head (a message's name): only the tails can differ.
    std::size_t i = 0;
    if (h > 0 && h == oh && count >= h && m_head.view().data() == other.m_head.view().data())
        i = h;
    for (; i < count;) {
        // The longest run that lies in one piece on both sides.
        const std::string_view a = i < h ? m_head.view().substr(i, h - i) : m_tail.view().substr(i - h);
        const std::string_view b = i < oh ? other.m_head.view().substr(i, oh - i) : other.m_tail.view().substr(i - oh);
        const std::size_t run = std::min({a.size(), b.size(), count - i});
        if (a.substr(0, run) != b.substr(0, run))
            return false;
        i += run;
    }
    return true;
}

bool operator==(const JoinedText& a, std::string_view b) noexcept
{
    const std::string_view head = a.m_head.view();
    return a.size() == b.size() && b.substr(0, head.size()) == head && b.substr(head.size()) == a.m_tail.view();
}

std::strong_ordering operator<=>(const JoinedText& a, const JoinedText& b)
{
    if (a.m_head.empty() && b.m_head.empty())
        return a.m_tail.view() <=> b.m_tail.view();
    return a.str() <=> b.str();
}

std::ostream& operator<<(std::ostream& out, const JoinedText& text)
{
    text.ForEachPart([&out](std::string_view part) { out << part; });
    return out;
}
