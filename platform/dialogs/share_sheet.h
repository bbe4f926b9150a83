#pragma once

#include <string>
#include <vector>

namespace platform {

/// The system's share sheet.
class ShareSheet {
  public:
    virtual ~ShareSheet() = default;
    /// Offers `text` (with an optional subject) to the apps the player may share it with.
    virtual void share(const std::string& text, const std::string& subject) = 0;
};

/// A share sheet for tests: records what was shared.
class FakeShareSheet final : public ShareSheet {
  public:
    void share(const std::string& text, const std::string& subject) override {
        shared.push_back({text, subject});
    }
    struct Shared {
        std::string text, subject;
    };
    std::vector<Shared> shared;
};

}  // namespace platform
