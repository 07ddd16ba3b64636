// A table of the variants of one function (each compiled for an instruction set, see
// cpu_features.hpp) and the one that runs: the last row this processor can run. A new variant is
// one row of its table.
#pragma once

#include <span>
#include <string_view>

namespace dispatch {

// One row: a function compiled for an instruction set, its name, and whether this processor has
// that instruction set. Every table puts the portable variant first, which runs everywhere, and
// then each one that needs more of the processor after those it is faster than.
template <typename Function>
struct Variant {
    std::string_view name;
    Function* function;
    bool runs_here;
};

template <typename Function>
class VariantTable {
public:
    // `variants` must outlive the table (a static array) and hold at least the portable row.
    explicit VariantTable(std::span<const Variant<Function>> variants) noexcept
        : variants_(variants), chosen_(last_that_runs_here(variants).function) {}

    std::span<const Variant<Function>> variants() const noexcept { return variants_; }

    // The function to call: the last row that runs here, unless choose() picked another.
    Function* chosen() const noexcept { return chosen_; }

    // The row of that name, or nullptr.
    const Variant<Function>* find(std::string_view name) const noexcept {
        for (const Variant<Function>& variant : variants_) {
            if (variant.name == name) {
                return &variant;
            }
        }
        return nullptr;
    }

    // Makes the row of that name the chosen one, for the benchmarks that time another variant than
    // the processor's; false, and nothing changed, when there is no such row or it cannot run here.
    bool choose(std::string_view name) noexcept {
        const Variant<Function>* variant = find(name);
        if (variant == nullptr || !variant->runs_here) {
            return false;
        }
        chosen_ = variant->function;
        return true;
    }

private:
    static const Variant<Function>& last_that_runs_here(std::span<const Variant<Function>> variants) noexcept {
        const Variant<Function>* chosen = &variants.front();
        for (const Variant<Function>& variant : variants) {
            if (variant.runs_here) {
                chosen = &variant;
            }
        }
        return *chosen;
    }

    std::span<const Variant<Function>> variants_;
    Function* chosen_;
};

}  // namespace dispatch
