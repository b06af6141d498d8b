#pragma once

#include <cstdint>
#include <vector>

#include "BigNum.h"
#include "MontgomeryModulus.h"

// Powers of one fixed base modulo one odd modulus, for exponents of up to 256 bits, from a table
// worked out once (the comb method: the exponent read as four rows of 64 bits, so the table holds
// the 16 products of base^(2^0), base^(2^64), base^(2^128) and base^(2^192)). A power then takes
// 63 squarings and 63 multiplications in place of the 256 squarings and about 80 multiplications
// of a general constant-time one.
//
// Constant time over the exponent: every power runs the same steps, and each table entry is
// picked by reading all 16 under masks, so neither the time nor the memory touched depends on
// the exponent's bits. Every entry fills the modulus' full width (checked when the table is made),
// so OpenSSL's fixed-size Montgomery multiplication serves each step; only a product whose top
// machine word is zero (odds about 2^-64 a step) would send the next step to OpenSSL's general code.
class FixedBasePower
{
public:
    static constexpr int MaxExponentBits = 256;

    // Both must outlive this object. Throws BigNumError when OpenSSL fails.
    FixedBasePower(const MontgomeryModulus &modulus, const BigNum &base);

    // base^exponent mod the modulus. A longer exponent, or a table that cannot meet the width
    // condition, takes the modulus' general constant-time power instead.
    BigNum power(const BigNum &secretExponent) const;
    // Whether powers of up to MaxExponentBits come from the table.
    bool usesTable() const { return m_usesTable; }

private:
    static constexpr int Rows = 4;
    static constexpr int Columns = MaxExponentBits / Rows;
    static constexpr int Entries = 1 << Rows;

    void buildTable();
    // Copies entry `index` into `entry` after reading every entry alike.
    bool pick(unsigned index, std::vector<std::uint64_t> &scratch, BigNum &entry) const;
    bool multiply(BigNum &product, const BigNum &a, const BigNum &b) const;

    const MontgomeryModulus &m_modulus;
    const BigNum &m_base;
    int m_width = 0;
    bool m_usesTable = false;
    // Entries in Montgomery form, little-endian, m_width bytes each.
    std::vector<unsigned char> m_table;
};
