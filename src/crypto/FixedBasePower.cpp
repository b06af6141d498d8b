/*
 * Raises a fixed base to secret exponents with a table of 16 precomputed products. The constructor
 * builds the table once; power() then walks the exponent's 64 columns from the top, squaring an
 * accumulator and multiplying in the entry that pick() copies out. Table and accumulator stay in
 * Montgomery form, so multiply() serves both steps and just the end result is converted back.
 * Exponents or moduli that do not suit the table go to the modulus object's own power().
 */
#include "FixedBasePower.h"

#include "BigNumContext.h"
#include "BigNumError.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// All ones when a == b (both below 2^31), else zero, without a branch.
std::uint64_t equalMask(unsigned a, unsigned b)
{
    // Equal inputs give 0, and 0 - 1 wraps to a value whose top bit is set, so the mask is 0 - 1,
    // all ones. For 5 and 3 the difference is 6, 6 - 1 has a clear top bit, and the mask is 0.
    const std::uint32_t difference = a ^ b;
    return 0u - std::uint64_t((difference - 1u) >> 31);
}

// Bit `position` of a little-endian byte string.
unsigned bitAt(const unsigned char *bytes, int position)
{
    return (bytes[position / 8] >> (position % 8)) & 1u;
}
} // namespace

FixedBasePower::FixedBasePower(const MontgomeryModulus &modulus, const BigNum &base)
    : m_modulus(modulus), m_base(base), m_width(BN_num_bytes(modulus.modulus().get()))
{
    buildTable();
}

bool FixedBasePower::multiply(BigNum &product, const BigNum &a, const BigNum &b) const
{
    return BN_mod_mul_montgomery(product.get(), a.get(), b.get(), m_modulus.montgomeryContext(),
                                 BigNumContext::get()) == 1;
}

void FixedBasePower::buildTable()
{
    // The row bases base^(2^(64 j)), in Montgomery form; the table is public data.
    BigNum rowBases[Rows];
    BigNumCheck::clearErrors();
    BigNumCheck::throwOnFailure(
        BN_to_montgomery(rowBases[0].get(), m_base.get(), m_modulus.montgomeryContext(), BigNumContext::get()) == 1,
        "Montgomery conversion");
    for (int row = 1; row < Rows; ++row) {
        BigNumCheck::throwOnFailure(BN_copy(rowBases[row].get(), rowBases[row - 1].get()) != nullptr,
                                    "Montgomery conversion");
        bool squared = true;
        // The 64 squarings multiply the exponent of the previous row base by 2^64, which is the
        // weight of one exponent row.
        for (int square = 0; square < Columns; ++square)
            squared = multiply(rowBases[row], rowBases[row], rowBases[row]) && squared;
        BigNumCheck::throwOnFailure(squared, "Montgomery multiplication");
    }
    BigNum entries[Entries];
    BigNumCheck::throwOnFailure(
        BN_to_montgomery(entries[0].get(), BigNum(1).get(), m_modulus.montgomeryContext(), BigNumContext::get()) == 1,
        "Montgomery conversion");
    m_table.assign(std::size_t(Entries) * std::size_t(m_width), 0);
    bool fullWidth = true;
    for (int index = 0; index < Entries; ++index) {
        if (index > 0) {
            // Splits off the highest set bit, so the other factor has a smaller index and is
            // already made. Index 6 (binary 0110) has highest 2 and becomes entries[2] times
            // rowBases[2], that is base^(2^64) times base^(2^128).
            int highest = Rows - 1;
            while (!(index & (1 << highest)))
                --highest;
            BigNumCheck::throwOnFailure(multiply(entries[index], entries[index & ~(1 << highest)], rowBases[highest]),
                                        "Montgomery multiplication");
        }
        // A single entry shorter than the modulus turns the table off for good, and power() then
        // takes the general path.
        fullWidth = fullWidth && BN_num_bytes(entries[index].get()) == m_width;
        BN_bn2lebinpad(entries[index].get(), &m_table[std::size_t(index) * std::size_t(m_width)], m_width);
    }
    // Entries are picked a machine word at a time.
    m_usesTable = fullWidth && m_width % int(sizeof(std::uint64_t)) == 0;
}

bool FixedBasePower::pick(unsigned index, std::vector<std::uint64_t> &scratch, BigNum &entry) const
{
    const std::size_t words = scratch.size();
    std::fill(scratch.begin(), scratch.end(), 0);
    for (unsigned candidate = 0; candidate < unsigned(Entries); ++candidate) {
        const std::uint64_t mask = equalMask(candidate, index);
        const unsigned char *source = &m_table[std::size_t(candidate) * std::size_t(m_width)];
        for (std::size_t i = 0; i < words; ++i) {
            std::uint64_t word;
            // The table is a plain byte array, so memcpy reads the word without assuming
            // alignment.
            std::memcpy(&word, source + i * sizeof word, sizeof word);
            // The mask is all ones for the wanted candidate and zero for the others, so the OR
            // leaves exactly that entry in scratch.
            scratch[i] |= word & mask;
        }
    }
    return BN_lebin2bn(reinterpret_cast<const unsigned char *>(scratch.data()), m_width, entry.get()) != nullptr;
}

BigNum FixedBasePower::power(const BigNum &secretExponent) const
{
    if (!m_usesTable || BN_is_negative(secretExponent.get()) || BN_num_bits(secretExponent.get()) > MaxExponentBits)
        return m_modulus.power(m_base, secretExponent);

    unsigned char bits[MaxExponentBits / 8];
    // Padding to the full 32 bytes gives short exponents the same 64 columns as long ones.
    BN_bn2lebinpad(secretExponent.get(), bits, int(sizeof bits));
    // Row j of column c is exponent bit 64 j + c; the four bits of a column select its entry.
    auto columnIndex = [&bits](int column) {
        // For the exponent 2^64 + 1, column 0 has rows 0 and 1 set and gives index 3, the entry
        // base^(1 + 2^64). The other columns give index 0, the entry for 1, so the accumulator
        // stays 1 until that last multiplication.
        unsigned index = 0;
        for (int row = 0; row < Rows; ++row)
            index |= bitAt(bits, row * Columns + column) << row;
        return index;
    };
    std::vector<std::uint64_t> scratch(std::size_t(m_width) / sizeof(std::uint64_t), 0);
    BigNum accumulator;
    BigNum entry;
    BigNum result;
    // Every step runs whatever the earlier ones gave; one check at the end keeps the loop even.
    BigNumCheck::clearErrors();
    bool ok = pick(columnIndex(Columns - 1), scratch, accumulator);
    // An entry picked at column c is squared c more times, which gives its bits their weight of
    // 2^c within each row.
    for (int column = Columns - 2; column >= 0; --column) {
        ok = multiply(accumulator, accumulator, accumulator) && ok;
        ok = pick(columnIndex(column), scratch, entry) && ok;
        ok = multiply(accumulator, accumulator, entry) && ok;
    }
    // The earlier outcome stands last in the condition, so the conversion runs even after a failed
    // step.
    ok =
        BN_from_montgomery(result.get(), accumulator.get(), m_modulus.montgomeryContext(), BigNumContext::get()) == 1 &&
        ok;
    // The exponent bits and the last picked entry are wiped before the check, because the check
    // may throw.
    OPENSSL_cleanse(bits, sizeof bits);
    OPENSSL_cleanse(scratch.data(), scratch.size() * sizeof(std::uint64_t));
    BigNumCheck::throwOnFailure(ok, "Fixed-base exponentiation");
    return result;
}
