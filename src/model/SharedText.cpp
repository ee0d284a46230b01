#include "model/SharedText.h"

#include <algorithm>
#include <cstddef>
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

SharedText::Block* SharedText::NewBlock(std::size_t capacity, std::size_t holds)
{
    // Offsets within a block are 32-bit.
    if (capacity > std::numeric_limits<uint32_t>::max() - sizeof(Block))
        throw std::bad_alloc();
    void* memory = std::malloc(sizeof(Block) + capacity);
    if (memory == nullptr)
        throw std::bad_alloc();
    Block* block = static_cast<Block*>(memory);
    new (&block->refs) std::atomic<std::size_t>(holds);
    block->capacity = capacity;
    block->used = 0;
    return block;
}

void SharedText::Drop(Block* block, std::size_t count) noexcept
{
    if (block->refs.fetch_sub(count, std::memory_order_acq_rel) == count) {
        block->refs.~atomic();
        std::free(block);
    }
}

SharedText::Piece* SharedText::Place(Block* block, std::size_t size) noexcept
{
    const std::size_t bytes = PieceBytes(size);
    if (block == nullptr || block->capacity - block->used < bytes)
        return nullptr;
    const std::size_t offset = sizeof(Block) + block->used;
    block->used += bytes;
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

SharedText SharedTextArena::Hand(Held& held, const SharedText::Piece* piece)
{
    if (held.holds == 1) {
        held.block->refs.fetch_add(kHolds, std::memory_order_relaxed);
        held.holds += kHolds;
    }
    --held.holds;
    SharedText text;
    text.m_piece = piece;
    return text;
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

SharedText SharedTextArena::Share(const SharedText& text)
{
    if (text.m_piece == nullptr)
        return {};
    const SharedText::Block* block = SharedText::BlockOf(text.m_piece);
    for (auto held = m_blocks.rbegin(); held != m_blocks.rend(); ++held)
        if (held->block == block)
            return Hand(*held, text.m_piece);
    return text;
}
