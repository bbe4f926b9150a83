#pragma once

#include "engine/core/tracked.h"
#include "framework/core/object.h"

namespace engine::ui {
class Text;
}

namespace Hoopy {

/// Shows the star balance ("stars" of the currencies) in its text while it is active, with a
/// little bump when the number changes.
class StarsLabel : public Brindle::Core::AppObject {
  public:
    engine::Weak<engine::ui::Text> _text;

    void refresh();

  protected:
    void onActive() override;
    void onDeactive() override;

  private:
    int _shown = -1;
    bool _subscribed = false;
};

}  // namespace Hoopy
