/*
 * Hands out handles from rising counters and finds the connections and bags behind them.
 * Connection and object calls lock for themselves; the bag calls take no lock, so the caller must
 * hold BagLock() across the call and any use of the returned pointer.
 */
#include "Runtime.h"

namespace mqstandin::lib {

Runtime& Runtime::Instance() {
    static Runtime runtime;
    return runtime;
}

MQHCONN Runtime::AddConnection(std::shared_ptr<Connection> connection) {
    std::lock_guard lock(connectionMutex_);
    MQHCONN handle = nextConnection_++;
    connections_[handle] = std::move(connection);
    return handle;
}

std::shared_ptr<Connection> Runtime::FindConnection(MQHCONN handle) {
    std::lock_guard lock(connectionMutex_);
    auto it = connections_.find(handle);
    return it == connections_.end() ? nullptr : it->second;
}

std::shared_ptr<Connection> Runtime::RemoveConnection(MQHCONN handle) {
    std::lock_guard lock(connectionMutex_);
    auto it = connections_.find(handle);
    if (it == connections_.end()) return nullptr;
    // Shared ownership keeps the connection alive after the erase for a call that has already
    // found it.
    auto connection = it->second;
    connections_.erase(it);
    return connection;
}

MQHOBJ Runtime::NextObjectHandle() {
    std::lock_guard lock(connectionMutex_);
    return nextObject_++;
}

MQHBAG Runtime::AddBag(Bag bag) {
    MQHBAG handle = nextBag_++;
    bags_[handle] = std::make_unique<Bag>(std::move(bag));
    return handle;
}

Bag* Runtime::FindBag(MQHBAG handle) {
    auto it = bags_.find(handle);
    return it == bags_.end() ? nullptr : it->second.get();
}

void Runtime::ClearBag(Bag& bag) {
    for (const BagItem& item : bag.items) {
        if (item.kind != ItemKind::Bag) continue;
        Bag* nested = FindBag(item.bag);
        // A nested bag that is not a system bag stays in the table under its own handle.
        if (nested && nested->system) DeleteBag(item.bag);
    }
    bag.items.clear();
    bag.inquiries.clear();
}

void Runtime::DeleteBag(MQHBAG handle) {
    auto it = bags_.find(handle);
    if (it == bags_.end()) return;
    std::unique_ptr<Bag> bag = std::move(it->second);
    // Erased before its contents are cleared, so a nested handle leading back here finds nothing
    // and the recursion ends.
    bags_.erase(it);
    ClearBag(*bag);
}

}  // namespace mqstandin::lib
