// Idle database connections kept for the next request. A connection is lent as a Lease that
// gives it back when it goes out of scope, unless the holder found it broken; after a broken one
// every idle connection made before it is dropped too, since a restarted server broke them all.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace jevhost::store {

template <class Connection>  // a movable owner, such as a unique_ptr with its closer
class ConnectionPool {
public:
    using Connect = std::function<Connection()>;

    class Lease {
    public:
        Lease() = default;
        Lease(ConnectionPool* pool, Connection connection, uint64_t generation)
            : pool_(pool), connection_(std::move(connection)), generation_(generation) {}
        Lease(Lease&& other) noexcept { *this = std::move(other); }
        Lease& operator=(Lease&& other) noexcept
        {
            giveBack();
            pool_ = std::exchange(other.pool_, nullptr);
            connection_ = std::move(other.connection_);
            generation_ = other.generation_;
            return *this;
        }
        ~Lease() { giveBack(); }

        explicit operator bool() const { return bool(connection_); }
        auto* get() const { return connection_.get(); }

        // The connection is broken: close it, and every idle one as old as it.
        void discard()
        {
            if (pool_)
                pool_->dropIdleFrom(generation_);
            pool_ = nullptr;
            connection_ = Connection();
        }

    private:
        void giveBack()
        {
            if (pool_ && connection_)
                pool_->giveBack(std::move(connection_), generation_);
            pool_ = nullptr;
        }

        ConnectionPool* pool_ = nullptr;
        Connection connection_ {};
        uint64_t generation_ = 0;
    };

    explicit ConnectionPool(Connect connect) : connect_(std::move(connect)) {}

    // An idle connection, else a new one; an empty lease when none can be made.
    Lease take()
    {
        uint64_t generation;
        {
            std::lock_guard lock(mutex_);
            generation = generation_;
            if (!idle_.empty()) {
                Connection connection = std::move(idle_.back());
                idle_.pop_back();
                return Lease(this, std::move(connection), generation);
            }
        }
        Connection connection = connect_();
        return connection ? Lease(this, std::move(connection), generation) : Lease();
    }

private:
    void giveBack(Connection connection, uint64_t generation)
    {
        std::lock_guard lock(mutex_);
        if (generation == generation_)
            idle_.push_back(std::move(connection));
    }

    void dropIdleFrom(uint64_t generation)
    {
        std::vector<Connection> dropped;
        std::lock_guard lock(mutex_);
        if (generation != generation_)
            return;
        ++generation_;
        dropped.swap(idle_);
    }

    Connect connect_;
    std::mutex mutex_;
    std::vector<Connection> idle_;
    uint64_t generation_ = 0;
};

}  // namespace jevhost::store
