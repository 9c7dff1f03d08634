#pragma once
// The held result of the window: the extraction result on display, shared
// with the result view's buttons, which keep it, rather than copied for them.
#include <memory>
#include <utility>

#include "engine/estrazione.h"

namespace zomirel {

// An optional extraction result whose value, once held, never changes and
// can be shared.
class RisultatoTenuto {
public:
    RisultatoTenuto() = default;
    RisultatoTenuto& operator=(RisultatoEstrazione risultato) {
        condiviso_ = std::make_shared<const RisultatoEstrazione>(std::move(risultato));
        return *this;
    }

    bool has_value() const { return condiviso_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    void reset() { condiviso_.reset(); }
    const RisultatoEstrazione& operator*() const { return *condiviso_; }
    const RisultatoEstrazione* operator->() const { return condiviso_.get(); }
    // The held value itself, for whoever keeps it beyond the next change.
    const std::shared_ptr<const RisultatoEstrazione>& condiviso() const { return condiviso_; }

private:
    std::shared_ptr<const RisultatoEstrazione> condiviso_;
};

}  // namespace zomirel
