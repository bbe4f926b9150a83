#pragma once

#include "framework/core/act.h"
#include "framework/core/object.h"

namespace Hoopy {

class HoopySession;

/// The runner that lives inside a challenge session, created by the session from its runner
/// template. The session listens to `onSuccess`; the rules of the kinds build on this class.
class HoopyChallenge : public Brindle::Core::Object<HoopySession> {
public:
    /// Raised once when the challenge succeeds.
    Brindle::Core::Act<> onSuccess;
};

}  // namespace Hoopy
