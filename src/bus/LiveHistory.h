#pragma once
// The last values of one channel for the live averaging, oldest first, in a
// ring of fixed room: a new value past the room replaces the oldest one
// without moving or allocating anything.
#include <cstddef>
#include <vector>

template <typename T> class CLiveHistory {
public:
    // Room for `room` values; the newest values held stay (as many as fit).
    void SetRoom(size_t room)
    {
        if (room == m_slots.size())
            return;
        std::vector<T> kept;
        kept.reserve(room);
        const size_t skip = m_size > room ? m_size - room : 0;
        for (size_t i = skip; i < m_size; ++i)
            kept.push_back(At(i));
        m_size = kept.size();
        kept.resize(room);
        m_slots = std::move(kept);
        m_first = 0;
    }
    size_t Room() const { return m_slots.size(); }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void clear()
    {
        m_first = 0;
        m_size = 0;
    }
    void push_back(const T& value)
    {
        if (m_slots.empty())
            return;
        if (m_size < m_slots.size()) {
            m_slots[(m_first + m_size) % m_slots.size()] = value;
            ++m_size;
        } else {
            m_slots[m_first] = value;
            m_first = (m_first + 1) % m_slots.size();
        }
    }
    // The i-th value held, 0 the oldest.
    const T& At(size_t i) const { return m_slots[(m_first + i) % m_slots.size()]; }

private:
    std::vector<T> m_slots;
    size_t m_first = 0;
    size_t m_size = 0;
};
