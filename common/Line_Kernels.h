// The byte-level kernels behind the trip-log readers' fast paths, each
// beside its scalar twin. Internal to the readers: included by
// Trip_Log_Readers.cpp, by the settlement's loader (Settlement_Walk.h, whose
// loop takes the fast path inline) and by the tests and fuzz targets that
// hold the kernels to their twins and both to the rules; never by a public
// header. The rules themselves, and every reader's promise, are in
// Trip_Log_Readers.h: nothing here decides what a line means, it only finds
// the same answer sooner for the lines the terminal writes.
//
// The common line, most lines of a day, byte by byte. f is where the fee's
// digits start, e the byte after them, c the byte after the count's; the
// example is "201412120830,M,1,-1050,1_3 \r\n":
//
//     offset      bytes           what                            example
//     0 .. 11     12 digits       the time, yyyymmddhhmm          201412120830
//     12          ","
//     13          one byte        the letter (no comma, LF, NUL)  M
//     14          ","
//     15          1 digit         the on-board flag               1
//     16          ","
//     17          "-" or a digit  f = 18 after a minus, else 17   -
//     f .. e-1    1 to 7 digits   the fee                         1050
//     e           ","
//     e+1         one byte        the terminal (no "_", LF, NUL)  1
//     e+2         "_"
//     e+3 .. c-1  1 to 7 digits   the count                       3
//     c           " "
//     c+1         CR
//     c+2         LF
//
// The longest such line is 17 + 1 + 7 + 3 + 7 + 3 = 38 bytes, so it lies in
// the 48-byte window that read_Common_Line reads (kCommon_Window). Its first
// 17 bytes hold no variable width, and two of read_Common_Line's masks are
// those offsets:
//
//     offset            0         1
//                       01234567890123456
//     line              201412120830,M,1,
//     kFixed_Digits     dddddddddddd   d      bits 0-11 and 15: 0xFFF | 1 << 15
//     kSeparator_Bytes              , , ,     bytes 0, 2 and 4 of the word at 12
//
// The techniques, each where it is used below:
// - Word-at-a-time digit tests ("SWAR", SIMD within a register): with the
//   bits of "0" flipped (xor 0x30) a byte is a digit when it is below 10,
//   and one add sets the high bit of every byte of a 64-bit word that is
//   not: the masked form of "determine if a word has a byte greater than
//   n" (its countmore) in Sean Eron Anderson's Bit Twiddling Hacks, which
//   decides each byte on its own (non_Digits).
// - Joining digits by multiplication: the 8 digit values of a word become
//   one number in three multiply-shift-mask steps (pairs, then fours, then
//   the eight), with the three multipliers of simdjson's eight-digit parse
//   (parse_eight_digits_unrolled) (joined_Digits).
// - SIMD compare-to-mask: 16 bytes compared at once (SSE2 pcmpeqb; SSE2
//   has no unsigned byte compare, so "at most 9" is min(byte, 9) == byte,
//   pminub then pcmpeqb), each result's high bits gathered into one bit per
//   byte (pmovmskb), three or four of them side by side in a 64-bit mask.
//   The end of a run is then the mask's next set bit (count trailing
//   zeros), and the set bits are visited lowest first by clearing each once
//   taken (x & (x - 1), Peter Wegner's step), as simdjson's first stage
//   indexes the structural characters of a text (non_Digit_Bits,
//   separator_Bits, for_Each_Feed).
// - Fixed bytes checked as one word: the three commas at 12, 14 and 16 by
//   one masked compare of the 8 bytes from 12, the line's end " \r\n" by
//   one compare of three bytes of a 32-bit load (fixed_Commas, blank_CR_LF).
// - A class table: one 256-entry table gives, for any byte, whether it may
//   stand as the letter or as the terminal (kCommon_Characters).
// - Right-aligned loads: a number is loaded as the 8 bytes that end at its
//   last digit, so that its digits fill the word's top bytes and the bytes
//   before them, cleared, are leading zeros (number_Before); near the end
//   of the bytes there are, the 8 that end there are loaded and shifted
//   down, so that no load reaches past them (magnitude_Of).
//
// Two kernel sets have the same members with the same results:
// Scalar_Kernels, a byte at a time, the plain statement of what each
// kernel computes; and Sse2_Kernels, built only where the compiler targets
// SSE2, which holds the word-at-a-time tricks too. Native_Kernels is the
// set the readers run: a machine without SSE2 takes the scalar set whole.
// The readers that use the kernels are templates over the set, so that
// the tests and fuzz targets run every fast path on both, and the readers'
// tests are built once more without SSE2 (tests/common).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Text.h"
#include "Trip_Log.h"

namespace transit::line_kernels {

[[gnu::always_inline]] inline bool is_Digit(char c) { return c >= '0' && c <= '9'; }

// Bytes read_Common_Line looks at, from the line's start: the longest
// common line (38 bytes) and a few to spare, three 16-byte loads.
inline constexpr std::ptrdiff_t kCommon_Window = 48;

// Bytes written_Shape looks at, from the line's start.
inline constexpr std::ptrdiff_t kShape_Window = 32;

// The bytes of a line's first kShape_Window that matter to the terminal's
// rule, one bit per byte (bit i for the byte at i).
struct Separator_Bits {
  std::uint32_t ends;  // a comma, a line feed or a zero byte
  std::uint32_t commas;
  std::uint32_t feeds;
};

// ---------------------------------------------------------------------------
// The words: 8 bytes as one 64-bit number, the first in its lowest byte

namespace word {

inline constexpr std::uint64_t kOnes = 0x0101010101010101u;
inline constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7Fu;

// The 8 bytes from `at` as one word, the first in its lowest byte.
[[gnu::always_inline]] inline std::uint64_t load_8(const char* at) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The bytes of `word` as digit values: "0" to "9" (0x30 to 0x39) become 0
// to 9, any other byte a value of 10 or more.
[[gnu::always_inline]] inline std::uint64_t digit_Values(std::uint64_t word) { return word ^ (kOnes * '0'); }

// The high bit of every byte of `values` that is 10 or more, nothing else.
// Adding 0x76 (127 - 9) to a byte's low 7 bits sets its high bit from 10
// on; the low 7 bits cannot carry into the next byte, and or-ing in the
// byte itself catches the bytes that had their high bit already.
[[gnu::always_inline]] inline std::uint64_t non_Digits(std::uint64_t values) {
  return (((values & kLows) + kOnes * 0x76) | values) & ~kLows;
}

// The number whose digit values fill the top bytes of `values`, the first
// digit in the lowest of them, zero bytes below them (which count as
// leading zeros). Each step joins neighbours: a byte pair into 16 bits by
// 10 * low + high (the multiplier 2561 is 10 * 256 + 1), 16-bit pairs into
// 32 bits by 100 (6553601 is 100 * 65536 + 1), and the two halves by 10000
// (42949672960001 is 10000 * 2^32 + 1); the shift keeps the sum, the mask
// drops what the multiplication left in the other lanes.
[[gnu::always_inline]] inline std::int64_t joined_Digits(std::uint64_t values) {
  values = (values * 2561) >> 8 & 0x00FF00FF00FF00FFu;
  values = (values * 6553601) >> 16 & 0x0000FFFF0000FFFFu;
  return static_cast<std::int64_t>((values * 42949672960001u) >> 32);
}

}  // namespace word

// ---------------------------------------------------------------------------
// The scalar twins: a byte at a time

struct Scalar_Kernels {
  // True when the 12 bytes from `at` on are all digits.
  [[gnu::always_inline]] static bool twelve_Digits(const char* at) {
    for (int i = 0; i < 12; ++i) {
      if (!is_Digit(at[i])) return false;
    }
    return true;
  }

  // The digits from `at` on (never at or past `end`) as digits_Magnitude
  // reads them, `at` left where it leaves it. The 8 bytes before `end`
  // must be there to read (the fast set reads them).
  [[gnu::always_inline]] static std::int64_t magnitude_Of(const char*& at, const char* end) {
    return digits_Magnitude(at, end);
  }

  // The number that the `digits` (1 to 7) digits ending just before `stop`
  // spell; the 8 bytes before `stop` must be there to read.
  [[gnu::always_inline]] static std::int32_t number_Before(const char* stop, int digits) {
    std::int32_t value = 0;
    for (const char* at = stop - digits; at < stop; ++at) value = value * 10 + (*at - '0');
    return value;
  }

  // One bit per byte of the kCommon_Window bytes from `at` on that is no
  // digit, bit i for at[i]; the bits beyond the window set, so that a run
  // of digits ends inside it.
  [[gnu::always_inline]] static std::uint64_t non_Digit_Bits(const char* at) {
    std::uint64_t bits = ~std::uint64_t{0} << kCommon_Window;
    for (int i = 0; i < kCommon_Window; ++i) bits |= std::uint64_t{!is_Digit(at[i])} << i;
    return bits;
  }

  // The separators among the kShape_Window bytes from `at` on.
  [[gnu::always_inline]] static Separator_Bits separator_Bits(const char* at) {
    Separator_Bits bits{0, 0, 0};
    for (int i = 0; i < kShape_Window; ++i) {
      bits.commas |= std::uint32_t{at[i] == ','} << i;
      bits.feeds |= std::uint32_t{at[i] == '\n'} << i;
      bits.ends |= std::uint32_t{at[i] == ',' || at[i] == '\n' || at[i] == '\0'} << i;
    }
    return bits;
  }

  // True when the bytes at 12, 14 and 16 from `at` are commas.
  [[gnu::always_inline]] static bool fixed_Commas(const char* at) {
    return at[12] == ',' && at[14] == ',' && at[16] == ',';
  }

  // True when the 3 bytes from `at` are " \r\n"; the 4 bytes from `at`
  // must be there to read.
  [[gnu::always_inline]] static bool blank_CR_LF(const char* at) {
    return at[0] == ' ' && at[1] == '\r' && at[2] == '\n';
  }

  // Calls `take` with every line feed from `at` to `end`, in order.
  template <typename Take>
  [[gnu::always_inline]] static void for_Each_Feed(const char* at, const char* end, Take&& take) {
    while ((at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) != nullptr) {
      take(at);
      ++at;
    }
  }
};

// ---------------------------------------------------------------------------
// The fast set: 16 bytes compared at once, digits taken 8 at a time

#if defined(__SSE2__)
struct Sse2_Kernels {
  // Scalar_Kernels::twelve_Digits: the first 8 in one word, the last 4 in
  // another, above them 4 "0" that pass.
  [[gnu::always_inline]] static bool twelve_Digits(const char* at) {
    std::uint32_t rest = 0;
    std::memcpy(&rest, at + 8, 4);
    std::uint64_t last = word::digit_Values(rest | (std::uint64_t{0x30303030} << 32));
    return (word::non_Digits(word::digit_Values(word::load_8(at))) | word::non_Digits(last)) == 0;
  }

  // Scalar_Kernels::magnitude_Of: up to 7 digits taken from one word (they
  // cannot reach the cap), the digits counted by the word's first byte
  // that is no digit; 8 or more are left to digits_Magnitude. With fewer
  // than 8 bytes before `end` the word is the 8 that end there, moved
  // down, zeros (no digit) above them.
  [[gnu::always_inline]] static std::int64_t magnitude_Of(const char*& at, const char* end) {
    std::uint64_t values = 0;
    if (end - at >= 8) {
      values = word::digit_Values(word::load_8(at));
    } else if (end > at) {
      values = word::digit_Values(word::load_8(end - 8) >> (8 * (8 - (end - at))));
    } else {
      return 0;
    }
    int digits = std::countr_zero(word::non_Digits(values)) / 8;
    if (digits == 0) return 0;
    if (digits == 8) return digits_Magnitude(at, end);
    at += digits;
    return word::joined_Digits(values << (64 - 8 * digits));
  }

  // Scalar_Kernels::number_Before: the 8 bytes that end at `stop` in one
  // word, the bytes before the digits cleared (leading zeros), joined.
  [[gnu::always_inline]] static std::int32_t number_Before(const char* stop, int digits) {
    return static_cast<std::int32_t>(
        word::joined_Digits(word::digit_Values(word::load_8(stop - 8)) & ~std::uint64_t{0} << (64 - 8 * digits)));
  }

  // Scalar_Kernels::non_Digit_Bits, 16 bytes at a time: "0" taken away
  // from every byte, a byte is a digit when the smaller of it and 9 is
  // itself (unsigned), and the compare's bytes become bits.
  [[gnu::always_inline]] static std::uint64_t non_Digit_Bits(const char* at) {
    std::uint64_t bits = ~std::uint64_t{0} << kCommon_Window;
    for (int i = 0; i < kCommon_Window / 16; ++i) {
      __m128i values = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i)), _mm_set1_epi8('0'));
      __m128i digits = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
      bits |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(~_mm_movemask_epi8(digits))) << (16 * i);
    }
    return bits;
  }

  // Scalar_Kernels::separator_Bits, 16 bytes at a time.
  [[gnu::always_inline]] static Separator_Bits separator_Bits(const char* at) {
    auto bits_Of = [](__m128i bytes, char byte) {
      return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(byte))));
    };
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
    Separator_Bits bits;
    bits.commas = bits_Of(low, ',') | bits_Of(high, ',') << 16;
    bits.feeds = bits_Of(low, '\n') | bits_Of(high, '\n') << 16;
    bits.ends = bits.commas | bits.feeds | bits_Of(low, '\0') | bits_Of(high, '\0') << 16;
    return bits;
  }

  // Scalar_Kernels::fixed_Commas: the 8 bytes from 12 as one word, the
  // bytes at 12, 14 and 16 kept and compared with commas at once.
  [[gnu::always_inline]] static bool fixed_Commas(const char* at) {
    constexpr std::uint64_t kSeparator_Bytes = 0xFF00FF00FFu;
    constexpr std::uint64_t kSeparators = 0x2C002C002Cu;  // "," is 0x2C
    return ((word::load_8(at + 12) ^ kSeparators) & kSeparator_Bytes) == 0;
  }

  // Scalar_Kernels::blank_CR_LF: the three low bytes of a 32-bit load.
  [[gnu::always_inline]] static bool blank_CR_LF(const char* at) {
    std::uint32_t ending = 0;
    std::memcpy(&ending, at, 4);
    if constexpr (std::endian::native == std::endian::big) ending = __builtin_bswap32(ending);
    return (ending & 0xFFFFFFu) == 0x0A0D20u;
  }

  // Scalar_Kernels::for_Each_Feed: 64 bytes at a time, their line feeds as
  // the set bits of one mask, then memchr for the last bytes.
  template <typename Take>
  [[gnu::always_inline]] static void for_Each_Feed(const char* at, const char* end, Take&& take) {
    const __m128i feed = _mm_set1_epi8('\n');
    auto bits_Of = [&feed](const char* from) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
      return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, feed))));
    };
    for (; end - at >= 64; at += 64) {
      std::uint64_t feeds = bits_Of(at) | bits_Of(at + 16) << 16 | bits_Of(at + 32) << 32 | bits_Of(at + 48) << 48;
      for (; feeds != 0; feeds &= feeds - 1) take(at + std::countr_zero(feeds));
    }
    Scalar_Kernels::for_Each_Feed(at, end, take);
  }
};
using Native_Kernels = Sse2_Kernels;
#else
using Native_Kernels = Scalar_Kernels;
#endif

// ---------------------------------------------------------------------------
// The day log's count: the written shape by the terminal's rule

// The separators among the kShape_Window bytes from `at` on, where bytes
// at or past `end` flag nothing: fewer bytes than the window are read from
// a copy, padded with a byte that is no separator.
template <typename Kernels>
inline Separator_Bits shape_Window(const char* at, const char* end) {
  char near_End[kShape_Window];
  if (end - at < kShape_Window) {
    std::memset(near_End, 0x7F, sizeof near_End);
    if (end > at) std::memcpy(near_End, at, static_cast<std::size_t>(end - at));
    at = near_End;
  }
  return Kernels::separator_Bits(at);
}

// The place of column 5's first character from `at` on when the bytes
// there (never at or past `end`) begin in the shape the terminal writes,
// otherwise 0. Below, a character is any byte but a comma, a line feed or a
// zero byte; the shape is 12 characters, ",", one character, ",", one
// character, ",", 1 to 13 characters, ",", and a character, all within
// kShape_Window bytes. `end` may lie beyond the line's end: the shape
// holds no line feed.
template <typename Kernels>
[[gnu::always_inline]] inline int written_Shape(const char* at, const char* end) {
  // Separators at 12, 14 and 16 and none before, all three commas.
  constexpr std::uint32_t kFixed = (1u << 12) | (1u << 14) | (1u << 16);
  Separator_Bits bits = shape_Window<Kernels>(at, end);
  if ((bits.ends & 0x1FFFFu) != kFixed || (bits.commas & kFixed) != kFixed) return 0;
  std::uint32_t later = bits.ends >> 18;  // the amount has a character at 17
  if (later == 0 || (bits.ends & (1u << 17)) != 0) return 0;
  int amount_End = 18 + std::countr_zero(later);
  int fifth = amount_End + 1;
  if ((bits.commas >> amount_End & 1u) == 0 || fifth >= kShape_Window || (bits.ends >> fifth & 1u) != 0 ||
      end - at <= fifth) {
    return 0;
  }
  return fifth;
}

// The start of column 5 of a line in the written shape (written_Shape),
// or nullptr when the bytes from `at` (never at or past `end`) do not
// begin in it; by the terminal's rule its byte is column 5's first.
template <typename Kernels = Native_Kernels>
const char* written_Fifth_Column(const char* at, const char* end) {
  int fifth = written_Shape<Kernels>(at, end);
  return fifth == 0 ? nullptr : at + fifth;
}

// ---------------------------------------------------------------------------
// The server's fast path: the written shape by the server's rule

// The fields of a line in the written shape from `at` on, read into
// `record`: 12 digits, ",", one character (no comma or zero byte), ",",
// digits, ",", digits with an optional minus, ",", one character (no "_"
// or zero byte), "_", a digit and whatever follows. The bytes looked at lie
// from `at` to `end`, never at or past `end` (a number near `end` is read
// from the 8 bytes before it, which the first 22 checked hold). Returns the
// first byte after the count's digits, or nullptr when the bytes do not
// begin in the shape.
template <typename Kernels>
[[gnu::always_inline]] inline const char* read_Fields(const char* at, const char* end, Converted_Data& record) {
  if (end - at < 22 || at[12] != ',' || at[14] != ',' || at[13] == ',' || at[13] == '\0') return nullptr;
  if (!Kernels::twelve_Digits(at)) return nullptr;
  std::memcpy(record.time, at, 12);
  record.time[12] = '\0';
  record.transportation = at[13];
  at += 15;
  if (!is_Digit(*at)) return nullptr;
  // A tag's on-board flag is one digit.
  if (at[1] == ',') {
    record.on_Board = *at++ - '0';
  } else {
    record.on_Board = signed_Number(false, Kernels::magnitude_Of(at, end));
  }
  if (at == end || *at++ != ',' || at == end) return nullptr;
  bool negative = *at == '-';
  if (negative) ++at;
  if (at == end || !is_Digit(*at)) return nullptr;
  record.fee = signed_Number(negative, Kernels::magnitude_Of(at, end));
  if (end - at < 4 || at[0] != ',' || at[1] == '_' || at[1] == '\0' || at[2] != '_' || !is_Digit(at[3])) return nullptr;
  record.Terminal_ID[0] = at[1];
  record.Terminal_ID[1] = '\0';
  at += 3;
  record.count = signed_Number(false, Kernels::magnitude_Of(at, end));
  return at;
}

// Which bytes may stand as the one-character columns of a line that
// read_Common_Line takes: bit 1 the letter (no comma, line feed or zero
// byte), bit 2 the terminal (no "_", line feed or zero byte).
struct Common_Characters {
  unsigned char allowed[256] = {};
  constexpr Common_Characters() {
    for (int c = 0; c < 256; ++c) allowed[c] = 3;
    allowed[static_cast<unsigned char>(',')] = 2;
    allowed[static_cast<unsigned char>('_')] = 1;
    allowed[static_cast<unsigned char>('\n')] = 0;
    allowed[0] = 0;
  }
};
inline constexpr Common_Characters kCommon_Characters;

// The common line (the diagram above) read in one go from the
// kCommon_Window bytes from `at` on, which must be there to read: 12
// digits, ",", a letter, ",", one digit, ",", an optional minus and 1 to 7
// digits, ",", a terminal, "_", 1 to 7 digits and " \r\n". Such a line has
// the shape read_Fields takes, and this fills `record` as read_Fields does.
// Returns the start of the next line, or nullptr for any other bytes (then
// read_Fields decides). With kCount false the count's digits are checked
// as the shape asks but not read: record.count is left as it was, for a
// caller that never looks at it.
template <bool kCount, typename Kernels>
[[gnu::always_inline]] inline const char* read_Common_Line(const char* at, Converted_Data& record) {
  // Bit i set for a byte at i that is no digit, all bits set beyond the
  // window: the digits' runs end at set bits.
  const std::uint64_t non_Digits = Kernels::non_Digit_Bits(at);
  constexpr std::uint64_t kFixed_Digits = 0xFFFu | 1u << 15;  // the time and the flag
  if ((non_Digits & kFixed_Digits) != 0 || !Kernels::fixed_Commas(at)) return nullptr;
  bool negative = at[17] == '-';
  int fee_Start = 17 + (negative ? 1 : 0);
  int fee_End = fee_Start + std::countr_zero(non_Digits >> fee_Start);
  int fee_Digits = fee_End - fee_Start;
  if (fee_Digits < 1 || fee_Digits > 7 || at[fee_End] != ',' || at[fee_End + 2] != '_') return nullptr;
  int count_Start = fee_End + 3;
  int count_End = count_Start + std::countr_zero(non_Digits >> count_Start);
  int count_Digits = count_End - count_Start;
  if (count_Digits < 1 || count_Digits > 7) return nullptr;
  char terminal = at[fee_End + 1];
  if (!Kernels::blank_CR_LF(at + count_End) ||
      (kCommon_Characters.allowed[static_cast<unsigned char>(at[13])] & 1) == 0 ||
      (kCommon_Characters.allowed[static_cast<unsigned char>(terminal)] & 2) == 0) {
    return nullptr;
  }
  std::memcpy(record.time, at, 12);
  record.time[12] = '\0';
  record.transportation = at[13];
  record.on_Board = at[15] - '0';
  std::int32_t fee = Kernels::number_Before(at + fee_End, fee_Digits);
  record.fee = negative ? -fee : fee;
  record.Terminal_ID[0] = terminal;
  record.Terminal_ID[1] = '\0';
  if constexpr (kCount) record.count = Kernels::number_Before(at + count_End, count_Digits);
  return at + count_End + 3;
}

// parse_Log_Line's fast path (Trip_Log_Readers.h) for one line: true with
// `record` filled, exactly as parse_Any_Line fills it, when the line has
// the shape read_Fields takes; false, having filled nothing that matters,
// for any other.
template <typename Kernels = Native_Kernels>
[[gnu::always_inline]] inline bool parse_Written_Line(std::string_view line, Converted_Data& record) {
  return read_Fields<Kernels>(line.data(), line.data() + line.size(), record) != nullptr;
}

// The loader's fast path, which finds a line's end and reads it in one
// pass: takes the line that starts at `at` among the bytes up to `end`
// (never at or past `end`) when it has the shape read_Fields takes and its
// line feed lies before `end`. Fills `record` as parse_Log_Line fills it
// for that line, its line feed included, and returns the start of the next
// line, just past that line feed. Returns nullptr, having filled nothing
// that matters, for any other line and for a line that `end` cuts: the
// caller then takes that line the general way. Where a whole window of
// bytes lies before `end`, the common line is read in one go
// (read_Common_Line) and only other lines are read field by field. With
// kCount false a common line's count is not read (see read_Common_Line):
// for a caller that never looks at record.count.
template <bool kCount = true, typename Kernels = Native_Kernels>
[[gnu::always_inline]] inline const char* parse_Written_Line_At(const char* at, const char* end,
                                                                Converted_Data& record) {
  if (end - at >= kCommon_Window) {
    if (const char* next = read_Common_Line<kCount, Kernels>(at, record)) return next;
  }
  const char* rest = read_Fields<Kernels>(at, end, record);
  // The shape holds no line feed but in the two one-character columns, so
  // past them the fields read are those of the line alone.
  if (rest == nullptr || record.transportation == '\n' || record.Terminal_ID[0] == '\n') return nullptr;
  // The terminal ends its lines with " \r\n".
  if (end - rest >= 3 && rest[0] == ' ' && rest[1] == '\r' && rest[2] == '\n') return rest + 3;
  const void* feed = std::memchr(rest, '\n', static_cast<std::size_t>(end - rest));
  return feed == nullptr ? nullptr : static_cast<const char*>(feed) + 1;
}

}  // namespace transit::line_kernels
