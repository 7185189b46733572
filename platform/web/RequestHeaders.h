#pragma once
// Request headers in the order they were first set; setting a name again replaces its
// value in place. Peers that care about header order see the order of the calls.

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class RequestHeaders {
  public:
    using Entry = std::pair<std::string, std::string>;

    void Set(std::string name, std::string value) {
        for (Entry& entry : entries_) {
            if (entry.first == name) {
                entry.second = std::move(value);
                return;
            }
        }
        entries_.emplace_back(std::move(name), std::move(value));
    }
    // Throws std::out_of_range when the name was never set.
    const std::string& at(const std::string& name) const {
        for (const Entry& entry : entries_)
            if (entry.first == name)
                return entry.second;
        throw std::out_of_range("no request header " + name);
    }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }

  private:
    std::vector<Entry> entries_;
};

}  // namespace engine
