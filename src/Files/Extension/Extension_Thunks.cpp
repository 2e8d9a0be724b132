/*
 * Calls a native entry point whose signature is known only at run time, through a precompiled call
 * site that casts the address to the matching function type. The argument count, a bit mask of
 * text positions and the result kind select that site from constexpr arrays. The site reads its
 * arguments from two parallel arrays and wraps the result. Calls of up to 4 arguments are looked
 * up by mask, longer ones by count alone, because they carry only numbers.
 */
#include "Files/Extension/Extension_Thunks.h"

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace {
using Thunk = NativeResult (*)(void* entry, const double* numbers, const char* const* texts);

template <bool Text> using Argument = std::conditional_t<Text, const char*, double>;

// Both arrays are indexed by the argument's own position, not by a count per kind: for (text,
// number) the site reads texts[0] and numbers[1].
template <bool Text> Argument<Text> Pick(const double* numbers, const char* const* texts, size_t i)
{
    if constexpr (Text)
        return texts[i];
    else
        return numbers[i];
}

template <typename R> NativeResult Wrap(R value)
{
    // Only the field of the result kind is written; the other keeps its default.
    NativeResult result;
    if constexpr (std::is_same_v<R, double>)
        result.number = value;
    else
        result.text = value;
    return result;
}

// One call site: bit i of Mask set means argument i is a text.
template <typename R, uint32_t Mask, size_t... I>
NativeResult CallSite(void* entry, [[maybe_unused]] const double* numbers, [[maybe_unused]] const char* const* texts,
                      std::index_sequence<I...>)
{
    using Function = R (*)(Argument<((Mask >> I) & 1u) != 0>...);
    // Count 3 with Mask 5 calls R(const char*, double, const char*). The cast must match the
    // library's real signature, since nothing checks it at run time.
    return Wrap<R>(reinterpret_cast<Function>(entry)(Pick<((Mask >> I) & 1u) != 0>(numbers, texts, I)...));
}

template <typename R, size_t Count, uint32_t Mask> NativeResult Site(void* entry, const double* n, const char* const* t)
{
    return CallSite<R, Mask>(entry, n, t, std::make_index_sequence<Count>{});
}

// The sites of one count and result kind, by argument mask.
template <typename R, size_t Count, size_t... Masks> constexpr auto SitesOf(std::index_sequence<Masks...>)
{
    return std::array<Thunk, sizeof...(Masks)>{&Site<R, Count, static_cast<uint32_t>(Masks)>...};
}

template <typename R, size_t Count> constexpr auto Sites()
{
    // One site per mask, with array position equal to mask: 3 arguments give 8 sites, masks 0 to
    // 7.
    return SitesOf<R, Count>(std::make_index_sequence<(size_t{1} << Count)>{});
}

// Sites of counts 0-4 for one result kind, looked up by count and mask.
template <typename R> struct MixedSites {
    static constexpr auto c0 = Sites<R, 0>();
    static constexpr auto c1 = Sites<R, 1>();
    static constexpr auto c2 = Sites<R, 2>();
    static constexpr auto c3 = Sites<R, 3>();
    static constexpr auto c4 = Sites<R, 4>();
    static Thunk Get(int32_t count, uint32_t mask)
    {
        switch (count) {
        case 0:
            return c0[mask];
        case 1:
            return c1[mask];
        case 2:
            return c2[mask];
        case 3:
            return c3[mask];
        // Stands for 4, so the caller must bound the count first.
        default:
            return c4[mask];
        }
    }
};

// Sites of 5 to 16 numbers for one result kind.
template <typename R, size_t... Counts> constexpr auto NumberSites(std::index_sequence<Counts...>)
{
    return std::array<Thunk, sizeof...(Counts)>{&Site<R, Counts + 5, 0u>...};
}
constexpr auto kNumberSitesNumber = NumberSites<double>(std::make_index_sequence<12>{});
constexpr auto kNumberSitesText = NumberSites<const char*>(std::make_index_sequence<12>{});
} // namespace

bool DLL_CallThunk4(void* entry, int32_t argumentCount, const int32_t* argumentKinds, bool returnsString,
                    const double* numbers, const char* const* texts, NativeResult* result)
{
    if (argumentCount < 0 || argumentCount > 4)
        return false;
    // Kinds {0, 1, 0, 1} give mask 2 | 8 = 10.
    uint32_t mask = 0;
    for (int32_t i = 0; i < argumentCount; ++i)
        if (argumentKinds[i] != 0)
            mask |= 1u << i;
    const Thunk site = returnsString ? MixedSites<const char*>::Get(argumentCount, mask)
                                     : MixedSites<double>::Get(argumentCount, mask);
    *result = site(entry, numbers, texts);
    return true;
}

bool DLL_CallThunk16(void* entry, int32_t argumentCount, bool returnsString, const double* numbers,
                     NativeResult* result)
{
    if (argumentCount < 5 || argumentCount > 16)
        return false;
    // Entry 0 is for 5 arguments, so 7 arguments use entry 2. These sites have mask 0 and never
    // read texts, hence the null below.
    const size_t at = static_cast<size_t>(argumentCount - 5);
    *result = (returnsString ? kNumberSitesText[at] : kNumberSitesNumber[at])(entry, numbers, nullptr);
    return true;
}
