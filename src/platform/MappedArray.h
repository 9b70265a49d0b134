#pragma once

#include <cstddef>
#include <new>
#include <sys/mman.h>
#include <type_traits>
#include <unistd.h>
#include <utility>

// A growable array of plain values in memory mapped from the system, given back whole when
// the array goes. For what a short-lived worker thread fills and another thread frees: glibc
// gives each thread an allocator arena of its own and keeps what is freed there resident
// until someone trims it, so megabytes a worker allocated with malloc would stay in the
// program's memory after its thread ended. Growing remaps the pages rather than copying them.
// Owned by one thread at a time.
template <typename T>
class MappedArray
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    MappedArray() = default;
    MappedArray(const MappedArray &) = delete;
    MappedArray &operator=(const MappedArray &) = delete;
    MappedArray(MappedArray &&other) noexcept { swap(other); }
    MappedArray &operator=(MappedArray &&other) noexcept
    {
        MappedArray gone(std::move(other));
        swap(gone);
        return *this;
    }
    ~MappedArray()
    {
        if (m_data)
            ::munmap(m_data, m_capacity * sizeof(T));
    }

    T *data() { return m_data; }
    const T *data() const { return m_data; }
    T *begin() { return m_data; }
    T *end() { return m_data + m_size; }
    const T *begin() const { return m_data; }
    const T *end() const { return m_data + m_size; }
    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    T &operator[](size_t index) { return m_data[index]; }
    const T &operator[](size_t index) const { return m_data[index]; }
    T &back() { return m_data[m_size - 1]; }
    const T &back() const { return m_data[m_size - 1]; }

    void push_back(const T &value)
    {
        if (m_size == m_capacity)
            reserve(m_capacity ? m_capacity * 2 : kFirstBytes / sizeof(T));
        m_data[m_size++] = value;
    }
    // `count` values; those added are zero bytes (room that was never written is fresh pages).
    void resize(size_t count)
    {
        reserve(count);
        m_size = count;
    }
    // Room for `count` values in all, rounded up to whole pages. Throws std::bad_alloc.
    void reserve(size_t count)
    {
        if (count <= m_capacity)
            return;
        const size_t page = size_t(::sysconf(_SC_PAGESIZE));
        const size_t bytes = (count * sizeof(T) + page - 1) / page * page;
        void *grown = m_data ? ::mremap(m_data, m_capacity * sizeof(T), bytes, MREMAP_MAYMOVE)
                             : ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (grown == MAP_FAILED)
            throw std::bad_alloc();
        m_data = static_cast<T *>(grown);
        m_capacity = bytes / sizeof(T);
    }

private:
    static constexpr size_t kFirstBytes = 64 * 1024;

    void swap(MappedArray &other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

    T *m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};
