// Multicast events with RAII subscriptions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace hf {

namespace detail {
// Type-erased part of an event that a subscription can reach to unsubscribe itself.
class EventCore {
public:
    virtual ~EventCore() = default;
    virtual void Remove(std::uint64_t id) = 0;
};
}  // namespace detail

// Keeps one handler subscribed while it lives; destroying or Reset()ing it unsubscribes.
// Movable, not copyable. Safe when the event has died first.
class Subscription {
public:
    Subscription() = default;
    Subscription(std::weak_ptr<detail::EventCore> core, std::uint64_t id)
        : core_(std::move(core)), id_(id) {}
    Subscription(Subscription&& o) noexcept : core_(std::move(o.core_)), id_(o.id_) { o.id_ = 0; }
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            Reset();
            core_ = std::move(o.core_);
            id_ = o.id_;
            o.id_ = 0;
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { Reset(); }

    // Unsubscribes now (no effect when already unsubscribed or the event is gone).
    void Reset() {
        if (id_ != 0) {
            if (auto core = core_.lock())
                core->Remove(id_);
            id_ = 0;
        }
        core_.reset();
    }
    // True while subscribed to a live event.
    bool IsActive() const { return id_ != 0 && !core_.expired(); }

private:
    std::weak_ptr<detail::EventCore> core_;
    std::uint64_t id_ = 0;  // 0 when not subscribed
};

// A bag of subscriptions released together (e.g. a component's member, released when the
// component dies).
class SubscriptionSet {
public:
    // Keeps s alive until Clear() or destruction.
    void Add(Subscription s) { subs_.push_back(std::move(s)); }
    SubscriptionSet& operator+=(Subscription s) {
        Add(std::move(s));
        return *this;
    }
    // Unsubscribes everything.
    void Clear() { subs_.clear(); }
    std::size_t size() const { return subs_.size(); }

private:
    std::vector<Subscription> subs_;
};

// A multicast event. Handlers run in subscription order. Subscribing or unsubscribing during
// Invoke is safe: a handler added during Invoke first runs on the next Invoke; a handler
// removed during Invoke is not called afterwards. Destroying the event during its own Invoke
// is safe. Main thread only.
template <typename... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() : core_(std::make_shared<Core>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    Event(Event&&) noexcept = default;
    Event& operator=(Event&&) noexcept = default;

    // Subscribes handler; it stays subscribed while the returned Subscription lives.
    [[nodiscard]] Subscription Subscribe(Handler handler) {
        std::uint64_t id = core_->Add(std::move(handler));
        return Subscription(core_, id);
    }
    // Subscribes handler for the event's whole life (for owners that live at least as long).
    void SubscribeForever(Handler handler) { core_->Add(std::move(handler)); }

    // Calls every handler with args.
    void Invoke(Args... args) const {
        std::shared_ptr<Core> keep = core_;  // the event may be destroyed by a handler
        keep->depth++;
        struct DepthGuard {
            Core& c;
            ~DepthGuard() {
                if (--c.depth == 0)
                    c.Compact();
            }
        } guard{*keep};
        // Handlers added meanwhile wait in `pending`, so this vector never reallocates here.
        for (std::size_t i = 0; i < keep->handlers.size(); ++i) {
            Entry& e = keep->handlers[i];
            if (!e.removed)
                e.fn(args...);
        }
    }
    void operator()(Args... args) const { Invoke(args...); }

    // Number of live handlers.
    std::size_t HandlerCount() const {
        std::size_t n = core_->pending.size();
        for (const auto& h : core_->handlers)
            n += h.removed ? 0 : 1;
        return n;
    }
    // Removes every handler (their Subscriptions then have nothing to remove).
    void Clear() {
        for (auto& h : core_->handlers)
            h.removed = true;
        core_->pending.clear();
        if (core_->depth == 0)
            core_->Compact();
    }

private:
    struct Entry {
        std::uint64_t id;
        Handler fn;
        bool removed = false;  // set instead of destroying fn while an Invoke may be running it
    };
    struct Core final : detail::EventCore {
        std::vector<Entry> handlers;
        std::vector<Entry> pending;  // added during Invoke; merged when the outermost ends
        std::uint64_t nextId = 1;
        int depth = 0;  // nesting of Invoke

        std::uint64_t Add(Handler h) {
            std::uint64_t id = nextId++;
            (depth > 0 ? pending : handlers).push_back({id, std::move(h), false});
            return id;
        }
        void Remove(std::uint64_t id) override {
            for (auto& h : handlers) {
                if (h.id == id)
                    h.removed = true;
            }
            std::erase_if(pending, [id](const Entry& e) { return e.id == id; });
            if (depth == 0)
                Compact();
        }
        void Compact() {
            std::erase_if(handlers, [](const Entry& e) { return e.removed; });
            for (auto& e : pending)
                handlers.push_back(std::move(e));
            pending.clear();
        }
    };
    std::shared_ptr<Core> core_;  // never null except after being moved from
};

}  // namespace hf
