#pragma once
// Texts of records that come by the hundred thousand (the signals of a large
// DBC file): a handle of one pointer to an immutable piece of text in a
// reference-counted block. Copying a handle copies no text, and a reader
// puts all names of a file into a few large blocks (SharedTextArena) instead
// of one heap string per name, so a record stays small and its texts are
// written once, side by side. Reads like a const std::string; an assignment
// gives the handle a block of its own. Counting is atomic: copies may live
// in other threads.
#include <algorithm>
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

class SharedText {
public:
    static constexpr std::size_t npos = std::string_view::npos;

    SharedText() noexcept = default;
    explicit SharedText(std::string_view text);
    SharedText(const SharedText& other) noexcept : m_piece(other.m_piece) { Hold(); }
    SharedText(SharedText&& other) noexcept : m_piece(other.m_piece) { other.m_piece = nullptr; }
    ~SharedText() { Release(); }

    SharedText& operator=(const SharedText& other) noexcept;
    SharedText& operator=(SharedText&& other) noexcept;
    SharedText& operator=(const char* text) { return assign(std::string_view(text)); }
    SharedText& operator=(const std::string& text) { return assign(std::string_view(text)); }
    SharedText& operator=(std::string_view text) { return assign(text); }
    SharedText& assign(std::string_view text);
    SharedText& operator+=(std::string_view tail);
    SharedText& operator+=(const SharedText& tail) { return *this += tail.view(); }
    SharedText& operator+=(char c) { return *this += std::string_view(&c, 1); }

    std::string_view view() const noexcept
    {
        return m_piece ? std::string_view(m_piece->text, m_piece->size) : std::string_view();
    }
    operator std::string() const { return std::string(view()); }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    // Never null; the text ends in a 0 byte.
    const char* c_str() const noexcept { return m_piece ? m_piece->text : ""; }
    const char* data() const noexcept { return c_str(); }
    std::size_t size() const noexcept { return m_piece ? m_piece->size : 0; }
    std::size_t length() const noexcept { return size(); }
    bool empty() const noexcept { return m_piece == nullptr || m_piece->size == 0; }
    char operator[](std::size_t i) const noexcept { return c_str()[i]; }
    char front() const noexcept { return c_str()[0]; }
    char back() const noexcept { return view().back(); }

    std::size_t find(char c, std::size_t pos = 0) const noexcept { return view().find(c, pos); }
    std::size_t find(std::string_view t, std::size_t pos = 0) const noexcept { return view().find(t, pos); }
    std::size_t rfind(char c, std::size_t pos = npos) const noexcept { return view().rfind(c, pos); }
    std::size_t rfind(std::string_view t, std::size_t pos = npos) const noexcept { return view().rfind(t, pos); }
    std::string substr(std::size_t pos = 0, std::size_t count = npos) const
    {
        return std::string(view().substr(pos, count));
    }
    int compare(std::string_view t) const noexcept { return view().compare(t); }

    friend bool operator==(const SharedText& a, const SharedText& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const SharedText& a, const char* b) noexcept { return a.view() == std::string_view(b); }
    friend bool operator==(const SharedText& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const SharedText& a, std::string_view b) noexcept { return a.view() == b; }
    friend auto operator<=>(const SharedText& a, const SharedText& b) noexcept { return a.view() <=> b.view(); }

    friend std::string operator+(const SharedText& a, const SharedText& b) { return Join(a.view(), b.view()); }
    friend std::string operator+(const SharedText& a, const char* b) { return Join(a.view(), b); }
    friend std::string operator+(const SharedText& a, const std::string& b) { return Join(a.view(), b); }
    friend std::string operator+(const SharedText& a, char b) { return Join(a.view(), std::string_view(&b, 1)); }
    friend std::string operator+(const char* a, const SharedText& b) { return Join(a, b.view()); }
    friend std::string operator+(const std::string& a, const SharedText& b) { return Join(a, b.view()); }
    friend std::string operator+(std::string&& a, const SharedText& b) { return std::move(a.append(b.view())); }

private:
    friend class SharedTextArena;

    // A block: its count, then pieces side by side.
    struct Block {
        std::atomic<std::size_t> refs;
        uint32_t capacity; // bytes after the header (offsets within a block are 32-bit)
        uint32_t used;
        bool mapped; // a mapping of its own (given back with munmap), else heap memory
    };
    // A piece: where it lies in its block, its size, its bytes and a 0 byte.
    struct Piece {
        uint32_t offset; // from the start of its block
        uint32_t size;
        char text[1];
    };

    static std::size_t PieceBytes(std::size_t size) noexcept;
    static std::string Join(std::string_view a, std::string_view b);
    static Block* BlockOf(const Piece* piece) noexcept
    {
        return reinterpret_cast<Block*>(reinterpret_cast<char*>(const_cast<Piece*>(piece)) - piece->offset);
    }
    static Block* NewBlock(std::size_t capacity, std::size_t holds = 1);
    // Lets go of `count` holds on `block`; the last frees it.
    static void Drop(Block* block, std::size_t count = 1) noexcept;
    // A piece of `size` bytes in `block`'s free room, or null when it lacks room.
    static Piece* Place(Block* block, std::size_t size) noexcept;

    void Hold() const noexcept
    {
        if (m_piece)
            BlockOf(m_piece)->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void Release() noexcept
    {
        if (m_piece)
            Drop(BlockOf(m_piece));
    }

    const Piece* m_piece = nullptr;
};

std::ostream& operator<<(std::ostream& out, const SharedText& text);

// Puts many texts side by side into shared blocks; each text it gives keeps
// its block alive. `firstBlockBytes` sizes the first block (a guess from the
// input's size), later blocks are larger; a text too large for a block gets
// one of its own.
class SharedTextArena {
public:
    explicit SharedTextArena(std::size_t firstBlockBytes = 4096);
    ~SharedTextArena();
    SharedTextArena(const SharedTextArena&) = delete;
    SharedTextArena& operator=(const SharedTextArena&) = delete;

    SharedText Add(std::string_view text) { return Add(text, {}, {}); }
    // `head`, `separator` and `tail` as one text, written into its place once.
    SharedText Add(std::string_view head, std::string_view separator, std::string_view tail);
    // A copy of `text`, which for a text of this arena costs no atomic count.
    SharedText Share(const SharedText& text)
    {
        // Most texts shared lie in the block being filled.
        if (text.m_piece != nullptr && !m_blocks.empty() && SharedText::BlockOf(text.m_piece) == m_blocks.back().block)
            return Hand(m_blocks.back(), text.m_piece);
        return ShareElsewhere(text);
    }

private:
    // A block of this arena holds a large count from the start, and the
    // arena hands it out to the texts one by one (no atomic operation per
    // text); what is left goes back when the arena ends.
    struct Held {
        SharedText::Block* block;
        std::size_t holds;
    };
    SharedText Hand(Held& held, const SharedText::Piece* piece)
    {
        if (held.holds == 1)
            Refill(held);
        --held.holds;
        SharedText text;
        text.m_piece = piece;
        return text;
    }
    // Takes a further large count of holds on `held`'s block.
    static void Refill(Held& held);
    SharedText ShareElsewhere(const SharedText& text);

    std::vector<Held> m_blocks;
    std::size_t m_nextBytes;
};

// A text in two pieces read as one: a head that many texts share and a tail
// of its own. A DBC signal's "message.signal" keeps its message's name once
// for all the message's signals, so a long message name costs its length
// once, not once per signal. Compares, finds, hashes and converts as the
// whole text; a plain text assigned is the tail alone.
class JoinedText {
public:
    static constexpr std::size_t npos = std::string_view::npos;

    JoinedText() noexcept = default;
    JoinedText(SharedText head, SharedText tail) noexcept : m_head(std::move(head)), m_tail(std::move(tail)) {}
    JoinedText(std::string_view text) : m_tail(text) {}
    JoinedText(const std::string& text) : m_tail(text) {}
    JoinedText(const char* text) : m_tail(std::string_view(text)) {}

    JoinedText& operator=(std::string_view text) { return *this = JoinedText(text); }
    JoinedText& operator=(const std::string& text) { return *this = JoinedText(text); }
    JoinedText& operator=(const char* text) { return *this = JoinedText(text); }
    JoinedText& operator+=(std::string_view tail)
    {
        m_tail += tail;
        return *this;
    }

    const SharedText& Head() const noexcept { return m_head; }
    const SharedText& Tail() const noexcept { return m_tail; }

    std::size_t size() const noexcept { return m_head.size() + m_tail.size(); }
    std::size_t length() const noexcept { return size(); }
    bool empty() const noexcept { return size() == 0; }
    char operator[](std::size_t i) const noexcept { return i < m_head.size() ? m_head[i] : m_tail[i - m_head.size()]; }
    std::string str() const
    {
        std::string out;
        out.reserve(size());
        return out.append(m_head.view()).append(m_tail.view());
    }
    operator std::string() const { return str(); }

    std::size_t find(char c, std::size_t pos = 0) const noexcept;
    std::size_t find(std::string_view t, std::size_t pos = 0) const;
    std::size_t rfind(char c, std::size_t pos = npos) const noexcept;
    std::size_t rfind(std::string_view t, std::size_t pos = npos) const;
    std::string substr(std::size_t pos = 0, std::size_t count = npos) const;
    // The bytes [pos, pos + count) handed to `f` in at most two views.
    template <class F> void ForEachPart(F f, std::size_t pos = 0, std::size_t count = npos) const
    {
        const std::string_view head = m_head.view();
        const std::string_view tail = m_tail.view();
        const std::size_t total = head.size() + tail.size();
        pos = std::min(pos, total);
        const std::size_t end = count >= total - pos ? total : pos + count;
        if (pos < head.size())
            f(head.substr(pos, std::min(end, head.size()) - pos));
        if (end > head.size()) {
            const std::size_t from = std::max(pos, head.size());
            f(tail.substr(from - head.size(), end - from));
        }
    }
    // Hash of the bytes [0, count), the same however they are split.
    std::size_t Hash(std::size_t count = npos) const noexcept;
    // Whether the bytes [0, count) equal `other`'s [0, otherCount).
    bool EqualPrefix(std::size_t count, const JoinedText& other, std::size_t otherCount) const noexcept;

    friend bool operator==(const JoinedText& a, const JoinedText& b) noexcept { return a.EqualPrefix(npos, b, npos); }
    friend bool operator==(const JoinedText& a, std::string_view b) noexcept;
    friend bool operator==(const JoinedText& a, const std::string& b) noexcept { return a == std::string_view(b); }
    friend bool operator==(const JoinedText& a, const char* b) noexcept { return a == std::string_view(b); }
    friend std::strong_ordering operator<=>(const JoinedText& a, const JoinedText& b);

    friend std::string operator+(const JoinedText& a, std::string_view b) { return a.str().append(b); }
    friend std::string operator+(const JoinedText& a, const std::string& b) { return a.str().append(b); }
    friend std::string operator+(const JoinedText& a, const char* b) { return a.str().append(b); }
    friend std::string operator+(const JoinedText& a, char b) { return a.str() + b; }
    friend std::string operator+(std::string a, const JoinedText& b)
    {
        b.ForEachPart([&a](std::string_view part) { a.append(part); });
        return a;
    }
    friend std::string operator+(const char* a, const JoinedText& b) { return std::string(a) + b; }
    friend std::string operator+(const SharedText& a, const JoinedText& b) { return a.str() + b; }

private:
    SharedText m_head;
    SharedText m_tail;
};

std::ostream& operator<<(std::ostream& out, const JoinedText& text);
