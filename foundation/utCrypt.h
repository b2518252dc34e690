#pragma once

#include <QtCore/QByteArray>

#include <cstdint>
#include <span>
#include <type_traits>

// A reversible scrambler for short stored texts (data-source logins, report cells,
// panel passwords). It keeps them from being read at a glance; it is not a cipher.
//
// Each byte at position i (from 1) is XOR-ed with the low byte of
//     V = Trunc(F * e^((Key + i') / D + C)),   i' = ((i - 1) mod P) + 1,
// after a key above B (or below -B) has been reduced to Key - Round(Key / B) * B.
// Letters: each byte becomes "A" + its high four bits, then "A" + its low four bits.
//
// Stored files depend on every constant below and on the way V is computed
// (see the .cpp): changing any of them makes existing files unreadable.
namespace CryptConstants {
inline constexpr std::int64_t ReductionBound = 1000; // B
inline constexpr std::int64_t PositionDivisor = 128; // D (a power of two: exact)
inline constexpr std::int64_t Addend = 10;           // C
inline constexpr int ScaleShift = 24;                // F = 2^24
inline constexpr std::int64_t PositionPeriod = 1024; // P: keeps V below 2^62
} // namespace CryptConstants

// The fixed key of each place of use, the same for writing and reading.
namespace CryptKeys {
inline constexpr double DatasourceLogin = 7919.0; // "SQL-Zugangsinformationen"
inline constexpr double ReportCells = 2741.0;     // cell texts of report files
inline constexpr double BalancePasswords = 613.0; // load and lock passwords of panels
} // namespace CryptKeys

// XORs the bytes in place with the keystream of key; twice restores them.
void ScrambleBuffer(std::span<std::uint8_t> buffer, double key);
// Scrambles the bytes in place, then gives their letter text (2 letters per byte).
void ScrambleToLetters(std::span<std::uint8_t> data, QByteArray &text, double key);
// Sets the bytes to 0; when text has exactly two letters per byte, fills them from the
// letter pairs and unscrambles them. Never writes past the buffer.
void LettersToUnscrambled(std::span<std::uint8_t> buffer, const QByteArray &text, double key);

// The same for a plain record (the login record, a short-string cell).
template <typename T> std::span<std::uint8_t> RecordBytes(T &record)
{
    static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>);
    return {reinterpret_cast<std::uint8_t *>(&record), sizeof(T)};
}

// s cut to 255 bytes, then cut or filled with blanks to len (0-255) bytes, scrambled
// to 2 * len letters.
void ScrambleStringPadded(const QByteArray &s, int len, QByteArray &text, double key);
void ScrambleString(const QByteArray &s, QByteArray &text, double key);
// length(text) div 2 bytes; all of code 0 when the text has an odd length.
void UnscrambleString(const QByteArray &text, QByteArray &s, double key);
