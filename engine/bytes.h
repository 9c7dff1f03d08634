#pragma once
// Byte views that keep alive the buffer they point into.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zomirel {

using Span = std::span<const std::uint8_t>;

// A run of bytes. `vista` points either into the caller's input (then
// `memoria` is null and the caller keeps the input alive) or into a buffer
// the engine made (decoded base64, joined segments), which `memoria` owns.
// Views of views share the owner, so a document that lies inside the input
// is never copied.
struct Bytes {
    Span vista;
    std::shared_ptr<const std::vector<std::uint8_t>> memoria;

    static Bytes di(Span input) { return {input, nullptr}; }
    static Bytes possedute(std::vector<std::uint8_t> buffer) {
        auto memoria = std::make_shared<const std::vector<std::uint8_t>>(std::move(buffer));
        return {Span(*memoria), memoria};
    }
    // A sub-view of these bytes, sharing their owner.
    Bytes parte(Span sotto) const { return {sotto, memoria}; }
};

}  // namespace zomirel
