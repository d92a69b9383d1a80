// Montgomery arithmetic over numbers held as arrays of 16-bit words, least
// significant word first. A 32-word product runs in the machine's own word
// (radix 2^32 or 2^64, the body chosen at run time), other sizes in radix
// 2^16; every radix gives the same words, since the multiple of N that
// clears the low words is one number whatever the word size.
#pragma once

#include <cstdint>

// The largest word count MontMul handles; its work area has two more words.
constexpr int kMontMaxWords = 32;

// dst := X * Y * 2^(-16n) mod N for n-word X, Y and odd N, with m' such that
// N * m' = -1 (mod 2^16). Any X, Y below 2^(16n) give a result below 2^(16n)
// that may still be N or more. dst may be the same array as X, Y or both.
// n outside 1..kMontMaxWords leaves dst unchanged.
void MontMul(const uint16_t* X, const uint16_t* Y, uint16_t* dst, const uint16_t* N,
             uint16_t mPrime, int n);

// In place, divides the L-word number T by 2^16 modulo the n-word N, count
// times, with no final subtraction. With L = n = count = 32 and N = p this
// turns a Montgomery-form number below 2^512 into its residue below p (0 and
// p, the multiples of p below 2^512, stay as they are). T must hold L words;
// L below n, which would reach past them, leaves T unchanged.
void MontReduce(uint16_t* T, const uint16_t* N, uint16_t mPrime, int L, int n, int count);

// words[i] := bytes[2i] + 256 * bytes[2i + 1]; an odd count gives a last word
// holding only its low byte. words must hold (count + 1) / 2 words.
void BytesToWords(const uint8_t* bytes, uint16_t* words, int count);

// The reverse: bytes[2i] := low byte of words[i], bytes[2i + 1] := its high
// byte while 2i + 1 is below count.
void WordsToBytes(const uint16_t* words, uint8_t* bytes, int count);
