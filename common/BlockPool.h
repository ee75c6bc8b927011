#pragma once
// Large blocks (pictures) mapped from the system on their own, kept by size
// while their pool lives and lent again, unmapped when the pool goes. A
// room's decoders and converters take their pictures from pools of their
// own: the C library's arenas never hold them, so nothing of a room's
// pictures stays resident once its players have gone, and nothing has to
// walk the arenas (under their locks) to give their pages back. Reuse is the
// point: a block mapped afresh costs a page fault per page on its first
// write, a picture's worth each time.
//
// A block remembers its pool (in a page before its first byte): it may be
// given back on any thread, and after its pool went (it is unmapped then).

#include <cstddef>
#include <memory>

namespace common {

class BlockPool {
public:
    BlockPool();
    // Unmaps the free blocks; those still lent are unmapped as they come back.
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // A block of at least bytes, aligned to a page: one given back before
    // of the same size (its content what was left in it), else a new
    // mapping (zeroes). Null when bytes is 0 or the system has no memory.
    // Any thread.
    void* take(size_t bytes);
    // Gives a block from take back to its pool (any pool's, any thread);
    // null is ignored.
    static void giveBack(void* block);
    // The same in the shape of a C library's release callback (opaque unused).
    static void giveBackData(void* /*opaque*/, unsigned char* block) { giveBack(block); }

    // Bytes this pool has mapped, lent and kept (a block's own page
    // included), and of those the ones kept free. Any thread.
    size_t mappedBytes() const;
    size_t keptBytes() const;
    // Bytes mapped by every pool, and by blocks that outlived theirs.
    static size_t allMappedBytes();

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;  // set by the constructor; its state guarded by its own lock
};

}  // namespace common
