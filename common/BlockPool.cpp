#include "common/BlockPool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace common {

struct BlockPool::Shared {
    std::mutex lock;
    std::unordered_map<size_t, std::vector<void*>> free;  // guarded by lock: kept blocks by mapped size
    size_t mapped = 0;                                    // guarded by lock
    size_t kept = 0;                                      // guarded by lock
    bool closed = false;                                  // guarded by lock: the pool went
};

namespace {

std::atomic<size_t> g_allMapped{0};  // atomic: bytes of every block mapped and not yet unmapped

// The page before a block's first byte.
struct Head {
    std::shared_ptr<BlockPool::Shared> pool;  // the block's owner's; written once when mapped
    size_t mapped;                            // bytes of the whole mapping, this page included
};

size_t pageBytes()
{
    static const size_t bytes = size_t(sysconf(_SC_PAGESIZE));
    return bytes;
}

Head* headOf(void* block) { return reinterpret_cast<Head*>(static_cast<char*>(block) - pageBytes()); }
void* blockOf(Head* head) { return reinterpret_cast<char*>(head) + pageBytes(); }

void unmap(Head* head)
{
    const size_t mapped = head->mapped;
    head->~Head();
    munmap(head, mapped);
    g_allMapped -= mapped;
}

}  // namespace

BlockPool::BlockPool() : m_shared(std::make_shared<Shared>()) {}

BlockPool::~BlockPool()
{
    std::vector<void*> kept;
    {
        std::lock_guard<std::mutex> lock(m_shared->lock);
        m_shared->closed = true;
        for (auto& bySize : m_shared->free)
            kept.insert(kept.end(), bySize.second.begin(), bySize.second.end());
        m_shared->free.clear();
        m_shared->mapped -= m_shared->kept;
        m_shared->kept = 0;
    }
    for (void* block : kept)
        unmap(headOf(block));
}

void* BlockPool::take(size_t bytes)
{
    const size_t page = pageBytes();
    if (bytes == 0 || bytes > (size_t(-1) >> 1))
        return nullptr;
    const size_t mapped = (bytes + page - 1) / page * page + page;
    {
        std::lock_guard<std::mutex> lock(m_shared->lock);
        auto found = m_shared->free.find(mapped);
        if (found != m_shared->free.end() && !found->second.empty()) {
            void* block = found->second.back();
            found->second.pop_back();
            m_shared->kept -= mapped;
            return block;
        }
    }
    void* base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    Head* head = new (base) Head{m_shared, mapped};
    g_allMapped += mapped;
    std::lock_guard<std::mutex> lock(m_shared->lock);
    m_shared->mapped += mapped;
    return blockOf(head);
}

void BlockPool::giveBack(void* block)
{
    if (!block)
        return;
    Head* head = headOf(block);
    Shared& pool = *head->pool;
    {
        std::lock_guard<std::mutex> lock(pool.lock);
        if (!pool.closed) {
            pool.free[head->mapped].push_back(block);
            pool.kept += head->mapped;
            return;
        }
    }
    unmap(head);  // the pool went; it may go with this last reference
}

size_t BlockPool::allMappedBytes() { return g_allMapped.load(); }

size_t BlockPool::mappedBytes() const
{
    std::lock_guard<std::mutex> lock(m_shared->lock);
    return m_shared->mapped;
}

size_t BlockPool::keptBytes() const
{
    std::lock_guard<std::mutex> lock(m_shared->lock);
    return m_shared->kept;
}

}  // namespace common
