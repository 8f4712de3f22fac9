// SPDX-License-Identifier: ISC
// The board file's own reader: one strict pass over the JSON text that writes
// the blobmsg wire format straight into the blob buffer, without a parse tree
// in between.
//
// It only takes what json-c 0.16 and libubox's conversion read in exactly one
// way. Everything else is left to them (the result is then json_c and the
// buffer is as it was): comments, single quotes, trailing commas, literals in
// other cases, NaN and Infinity, numbers outside the plain JSON grammar,
// escapes that are not JSON's or decode to NUL or to a lone surrogate, a raw
// NUL, duplicate keys, nesting deeper than json-c takes, a '/' after the
// document, and names past the blob's length limit. The one document it
// decides is bad is one whose blob passes the length limit while the whole
// text is one it reads (result too_large): json-c and the conversion would
// read it alike and the loader's limit check refuse it. On every other text
// that is not read here, json-c and that check have the last word.

#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <locale.h>
#include <stdlib.h>

#if defined(__SSE2__) && !defined(VOSTREL_READER_PORTABLE)
#include <emmintrin.h>
#define VOSTREL_READER_SSE2 1
#endif

#include "blob_wire.h"
#include "internal.h"
#include "json_escape.h"

namespace vostrel {

namespace {

// json-c nests values at most this deep below the top-level object (which is
// at depth 0); a container at this depth may only be empty.
constexpr unsigned max_value_depth = 31;

using namespace wire;

// --- Byte classes -----------------------------------------------------------

enum byte_class : unsigned char {
	is_other,	 // not a token's first byte here
	is_space,	 // the four bytes json-c skips
	is_quote,	 // a string
	is_object,
	is_array,
	is_number,	 // '-' or a digit
	is_true,
	is_false,
	is_null,
};

constexpr unsigned char byte(char c) { return static_cast<unsigned char>(c); }

struct class_table {
	unsigned char of[256];
	constexpr class_table() : of()
	{
		of[byte(' ')] = of[byte('\t')] = of[byte('\n')] = of[byte('\r')] = is_space;
		of[byte('"')] = is_quote;
		of[byte('{')] = is_object;
		of[byte('[')] = is_array;
		of[byte('-')] = is_number;
		for (char c = '0'; c <= '9'; c++)
			of[byte(c)] = is_number;
		of[byte('t')] = is_true;
		of[byte('f')] = is_false;
		of[byte('n')] = is_null;
	}
};
constexpr class_table classes;

inline bool is_digit(unsigned char c) { return static_cast<unsigned>(c - '0') < 10u; }

// What may follow a number or a literal inside a container, read alike by
// json-c and here.
inline bool ends_token(unsigned char c)
{
	return classes.of[c] == is_space || c == ',' || c == '}' || c == ']';
}

// Exact powers of ten: an integer of at most 53 bits times or divided by one
// of them is one correctly rounded operation, the result strtod gives.
constexpr double exact_tens[] = {1e0,  1e1,  1e2,  1e3,	 1e4,  1e5,  1e6,  1e7,
				 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
				 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int max_exact_ten = 22;
constexpr std::uint64_t max_exact_mantissa = std::uint64_t{1} << 53;
// Without extended precision in between (x87), a double operation rounds
// once; otherwise every number with a fraction or exponent goes to strtod.
constexpr bool doubles_here = FLT_EVAL_METHOD == 0;

// The scans test a machine word of text at once: 8 bytes on a 64-bit
// target, 4 on a 32-bit one, whose 64-bit operations take two of its own
// each (VOSTREL_READER_WORD32 builds the 4-byte scan anywhere, for the
// tests). The high bit of each byte marks it.
#if UINTPTR_MAX > 0xffffffffu && !defined(VOSTREL_READER_WORD32)
using word = std::uint64_t;
#else
using word = std::uint32_t;
#endif
constexpr unsigned word_bytes = sizeof(word);
constexpr word byte_ones = ~word{0} / 0xff;
constexpr word byte_highs = byte_ones * 0x80;

// The bytes of a word that are not zero, as the high bit of each; exact
// byte by byte: no carry crosses from one byte into the next.
inline word nonzero_bytes(word x)
{
	constexpr word lows = byte_ones * 0x7f;
	return (((x & lows) + lows) | x) & byte_highs;
}

// The bytes of a word that are zero, as the high bit of each.
inline word zero_bytes(word x) { return ~nonzero_bytes(x) & byte_highs; }

// The bytes of a word that are not one of the four white space bytes, as
// the high bit of each.
inline word non_space(word v)
{
	return ~(zero_bytes(v ^ (byte_ones * ' ')) | zero_bytes(v ^ (byte_ones * '\t')) |
		 zero_bytes(v ^ (byte_ones * '\n')) | zero_bytes(v ^ (byte_ones * '\r'))) &
	       byte_highs;
}

inline word load_word(const unsigned char *p)
{
	word w;
	std::memcpy(&w, p, word_bytes);
	return w;
}

// A mask of the first n (0 to 7) bytes in memory order of a 64-bit word.
inline std::uint64_t first_bytes(unsigned n)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
	return n ? ~std::uint64_t{0} << (8 * (8 - n)) : 0;
#else
	return (std::uint64_t{1} << (8 * n)) - 1;
#endif
}

// A mask of the first n (0 to word_bytes) bytes in memory order of a word,
// without a branch: each shift is at most half the word.
inline word first_bytes_upto_word(unsigned n)
{
	const unsigned half = 4 * (word_bytes - n);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
	return ~word{0} << half << half;
#else
	return ~word{0} >> half >> half;
#endif
}

// The index in memory order of the first byte marked in a nonzero mask.
inline unsigned first_marked(word mask)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
	const int zeros = word_bytes == 8 ? __builtin_clzll(mask) : __builtin_clz(static_cast<unsigned>(mask));
#else
	const int zeros = word_bytes == 8 ? __builtin_ctzll(mask) : __builtin_ctz(static_cast<unsigned>(mask));
#endif
	return static_cast<unsigned>(zeros) / 8;
}

// A string's text is scanned a chunk at a time for its stops. With SSE2, 16
// bytes, their stops as a bit mask; elsewhere a word, as its high bits
// (string_stops below). The portable scan is also built on every machine
// with VOSTREL_READER_PORTABLE (tests/reader_portable.cpp), for the tests.
// The text holds a chunk's bytes past any place up to its end (text_slack).
#ifdef VOSTREL_READER_SSE2
constexpr std::size_t string_chunk = 16;
using chunk_mask = unsigned;

inline chunk_mask chunk_stops(const unsigned char *p)
{
	const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
	const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
	const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
	const __m128i nul = _mm_cmpeq_epi8(v, _mm_setzero_si128());
	return static_cast<unsigned>(
		_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), nul)));
}

inline unsigned first_stop(chunk_mask m) { return static_cast<unsigned>(__builtin_ctz(m)); }
#else
// The bytes of a word of text that end the plain run of a string (a quote,
// a backslash or NUL), as the high bit of each such byte. Exact byte by
// byte: no carry crosses from one byte into the next.
inline word string_stops(word v)
{
	return zero_bytes(v) | zero_bytes(v ^ (byte_ones * '"')) |
	       zero_bytes(v ^ (byte_ones * '\\'));
}

constexpr std::size_t string_chunk = word_bytes;
using chunk_mask = word;

inline chunk_mask chunk_stops(const unsigned char *p) { return string_stops(load_word(p)); }

inline unsigned first_stop(chunk_mask m) { return first_marked(m); }
#endif

// --- The reader ---------------------------------------------------------------

enum class stop { none, json_c, too_large, no_memory };

// A slot of the table of an object's member names: where the member lies
// (0: empty) and the full hash of its name.
struct name_slot {
	std::uint32_t offset;
	std::uint32_t hash;
};

// What the reader does apart from its buffer: the text scan, white space,
// literals, numbers, why it stopped, the name hashes.
class scanner {
protected:
	explicit scanner(const char *text) : p_(reinterpret_cast<const unsigned char *>(text)) {}

	const unsigned char *p_;
	stop why_ = stop::none;

	bool give_up()
	{
		if (why_ == stop::none)
			why_ = stop::json_c;
		return false;
	}

	// The blob passes what it can hold.
	bool past_limit()
	{
		if (why_ == stop::none)
			why_ = stop::too_large;
		return false;
	}

	read_result result() const
	{
		switch (why_) {
		case stop::no_memory:
			return read_result::no_memory;
		case stop::too_large:
			return read_result::too_large;
		default:
			return read_result::json_c;
		}
	}

	void skip_space()
	{
		const unsigned char *p = p_;
		if (classes.of[*p] != is_space)
			return;
		// One space alone (after a ':' or ','), the most common.
		if (classes.of[p[1]] != is_space) {
			p_ = p + 1;
			return;
		}
		// A line break and its indentation: after the first byte, a run
		// of one byte (a tab or a space), found with one test a word.
		const word run = byte_ones * p[1];
		p++;
		for (;;) {
			const word other = nonzero_bytes(load_word(p) ^ run);
			if (other) {
				p += first_marked(other);
				break;
			}
			p += word_bytes;
		}
		if (classes.of[*p] != is_space) {
			p_ = p;
			return;
		}
		// Other runs of white space a word at a time.
		for (;;) {
			const word other = non_space(load_word(p));
			if (other) {
				p_ = p + first_marked(other);
				return;
			}
			p += word_bytes;
		}
	}

	// The white space between two members or elements of a container, and
	// the byte after it, as they were the last time, when they fit a word
	// (len word_bytes: not known). A
	// pretty-printed container's lines share their indentation: matched
	// with one compare, whose outcome the next position need not wait for
	// as it waits for a scan.
	struct gap {
		word bytes = 0;
		word mask = 0;
		unsigned len = word_bytes;
	};

	// skip_space() after a ',' in a container.
	void skip_gap(gap &g)
	{
		const unsigned char *p = p_;
		const word next = load_word(p);
		if (g.len < word_bytes && (next & g.mask) == g.bytes) {
			p_ = p + g.len;
			return;
		}
		skip_space();
		const auto len = static_cast<unsigned>(p_ - p);
		if (len < word_bytes) {
			g.len = len;
			g.mask = first_bytes_upto_word(len + 1);
			g.bytes = next & g.mask;
		}
	}

	// mantissa * 10^scale computed in one rounding, when that can be done:
	// an integer of at most 53 bits and an exact power of ten. Trailing
	// zeros are not taken off the digits first: that would take a 64-bit
	// division, which a 32-bit target does in a library call, and only
	// numbers whose digits pass 2^53, or whose scale passes 22, until their
	// trailing zeros are taken off would gain. strtod reads those to the
	// same double.
	static bool exact_double(std::uint64_t mantissa, bool overflow, int scale, double *d)
	{
		if (!doubles_here || overflow)
			return false;
		if (mantissa == 0) {
			*d = 0;
			return true;
		}
		if (mantissa > max_exact_mantissa || scale > max_exact_ten ||
		    scale < -max_exact_ten)
			return false;
		*d = static_cast<double>(mantissa);
		*d = scale >= 0 ? *d * exact_tens[scale] : *d / exact_tens[-scale];
		return true;
	}

	// "true", "false" or "null", in lower case only.
	bool literal(const char *word, std::size_t len)
	{
		if (std::memcmp(p_, word, len) != 0 || !ends_token(p_[len]))
			return give_up();
		p_ += len;
		return true;
	}

	// One escape at p_ (its backslash), its bytes written at o (at most 4,
	// never more than the escape's own text) and counted in *out. Escapes
	// json-c reads otherwise than plain JSON does (NUL, which cuts the
	// text, and lone surrogates) are left to it.
	bool escape(char *o, std::size_t *out)
	{
		const json_escape e = read_json_escape(p_);
		if (e.kind == json_escape::invalid || e.lone || e.value == 0)
			return give_up();
		if (e.kind == json_escape::byte) {
			*o = static_cast<char>(e.value);
			*out += 1;
		} else {
			*out += put_utf8(e.value, o);
		}
		p_ += e.used;
		return true;
	}

	// What the text of a number says, before it becomes a value.
	struct number_text {
		const unsigned char *start;
		std::uint64_t mantissa;   // the significant digits, as far as 19 of them go
		int frac_digits;          // digits after the point
		int exp10;                // the exponent
		bool negative;
		bool overflow;            // the digits passed 64 bits
		bool is_double;           // a fraction or an exponent
		bool exp_saturated;       // digits of the exponent were dropped
	};

	// The digits at p added to mantissa, as far as they go without passing
	// 64 bits (by constants alone: a division by a variable would be a
	// library call on a 32-bit target); past that, overflow. Where they end.
	// Leading zeros add nothing, so the integer and the fraction share it.
	static const unsigned char *add_digits(const unsigned char *p, std::uint64_t &mantissa,
					       bool &overflow)
	{
		for (; is_digit(*p); p++) {
			if (mantissa > (UINT64_MAX - 9) / 10)
				overflow = true;
			else
				mantissa = mantissa * 10 + (*p - '0');
		}
		return p;
	}

	// A number in the plain JSON grammar, read into n; p_ ends after it.
	// An integer whose digits pass 64 bits saturates whatever they say
	// past 2^63, and a double whose digits pass 2^53 goes to strtod, so the
	// digits that overflow need not be told apart exactly.
	bool scan_number(number_text &n)
	{
		const unsigned char *p = p_;
		n.start = p;
		n.negative = *p == '-';
		p += n.negative;
		if (!is_digit(*p) || (p[0] == '0' && is_digit(p[1]))) // none, or a leading zero
			return give_up();
		std::uint64_t mantissa = 0;
		bool overflow = false;
		p = add_digits(p, mantissa, overflow);
		int frac_digits = 0;
		bool is_double = false;
		if (*p == '.') {
			is_double = true;
			p++;
			if (!is_digit(*p))
				return give_up();
			const unsigned char *const fraction = p;
			p = add_digits(p, mantissa, overflow);
			frac_digits = static_cast<int>(p - fraction);
		}
		int exp10 = 0;
		bool exp_saturated = false;
		if (*p == 'e' || *p == 'E') {
			is_double = true;
			p++;
			const bool exp_negative = *p == '-';
			if (*p == '-' || *p == '+')
				p++;
			if (!is_digit(*p))
				return give_up();
			for (; is_digit(*p); p++) {
				if (exp10 < 100000)
					exp10 = exp10 * 10 + (*p - '0');
				else
					exp_saturated = true;
			}
			if (exp_negative)
				exp10 = -exp10;
		}
		if (!ends_token(*p))
			return give_up();
		p_ = p;
		n.mantissa = mantissa;
		n.overflow = overflow;
		n.is_double = is_double;
		n.frac_digits = frac_digits;
		n.exp10 = exp10;
		n.exp_saturated = exp_saturated;
		return true;
	}

	// Where a member's name lies in the buffer: its length and bytes.
	static std::size_t name_len(const char *attr)
	{
		const auto *b = reinterpret_cast<const unsigned char *>(attr) + 4;
		return std::size_t{b[0]} << 8 | b[1];
	}

	// Objects up to this many members find duplicates through a 256-bit
	// filter of cheap name hashes and a walk over the earlier members on a
	// hit; past it, or after a few hits, through a table of full name
	// hashes, which keeps wide objects, and names the filter cannot tell
	// apart, linear.
	static constexpr std::size_t filtered_members = 64;
	static constexpr unsigned filter_hits = 4;

	// What an object knows of its members' names so far.
	struct member_names {
		std::uint64_t bits[4] = {0, 0, 0, 0};
		std::size_t count = 0;
		unsigned hits = 0;
		// How many more members the filter takes: none after
		// filter_hits hits.
		std::size_t filter_left = filtered_members;
		// The tags of the filtered names, in order: on a hit of the
		// filter, only an earlier name of the same tag can be the same
		// name, and most hits have none.
		std::uint16_t tags[filtered_members];
		// Past filtered_members: open addressing, a power of two of
		// slots at most half full; a slot holds the offset of a
		// member in the buffer (0: empty) and its name's full hash.
		name_slot *slots = nullptr;
		std::size_t mask = 0;

		member_names() = default;
		~member_names()
		{
			if (slots)
				std::free(slots);
		}
		member_names(const member_names &) = delete;
		member_names &operator=(const member_names &) = delete;
	};

	// The first and last 8 bytes of a name (zero bytes after a shorter
	// one) and its length, mixed: the filter's hash, whose top byte picks
	// the filter's bit and whose bits 32 to 47 are the name's tag. bytes
	// may be read 8 bytes far, whatever len.
	static std::uint64_t cheap_hash(const char *bytes, std::size_t len)
	{
		std::uint64_t head, tail = 0;
		std::memcpy(&head, bytes, 8);
		if (len < 8)
			head &= first_bytes(static_cast<unsigned>(len));
		else if (len > 8)
			std::memcpy(&tail, bytes + len - 8, 8);
		const std::uint64_t mixed =
			(head ^ (tail * 0x9e3779b97f4a7c15u) ^ len) * 0xff51afd7ed558ccdu;
		return mixed;
	}

	// Every byte of a name, mixed a word at a time: the table's hash. The
	// multipliers are odd and as wide as a word (on 4 bytes, murmur3's).
	static std::uint32_t full_hash(const char *bytes, std::size_t len)
	{
		constexpr bool wide = word_bytes == 8;
		constexpr word seed = wide ? word(0x9e3779b97f4a7c15u) : word(0x9e3779b9u);
		constexpr word mixer = wide ? word(0xff51afd7ed558ccdu) : word(0x85ebca6bu);
		constexpr unsigned shift = wide ? 29 : 15;
		const auto *b = reinterpret_cast<const unsigned char *>(bytes);
		word h = static_cast<word>(len) * seed;
		std::size_t i = 0;
		for (; i + word_bytes <= len; i += word_bytes) {
			h = (h ^ load_word(b + i)) * mixer;
			h ^= h >> shift;
		}
		if (i < len) {
			const word w = load_word(b + i) & first_bytes_upto_word(static_cast<unsigned>(len - i));
			h = (h ^ w) * mixer;
		}
		h ^= h >> (4 * word_bytes);
		if constexpr (wide)
			return static_cast<std::uint32_t>(h * 0xc4ceb9fe1a85ec53u >> 32);
		else
			return static_cast<std::uint32_t>(h * 0xc2b2ae35u);
	}

	// Puts the member at offset m with the given full hash into the table,
	// which has room.
	static void insert(member_names &seen, std::size_t m, std::uint32_t hash)
	{
		std::size_t i = hash & seen.mask;
		while (seen.slots[i].offset)
			i = (i + 1) & seen.mask;
		seen.slots[i] = {static_cast<std::uint32_t>(m), hash};
	}

};

// The reader writes the blob when keep is true. Without it, it only checks
// that the whole text is one that it reads itself: that is how a document
// whose blob passed the limit is known to be one json-c and the conversion
// refuse too, without their parse (a later duplicate key could take the
// oversized part out again, and they may read other texts otherwise). The
// check takes the same path as the read: it writes each value too, but
// drops it once it is read, and keeps of each open object only its members'
// headers and names, which the duplicate check compares. So its buffer
// holds little more than the names of the open objects, and no second
// reader is needed for it.
class reader : scanner {
public:
	reader(blob_buf *buf, const char *text, std::size_t len, bool keep)
		: scanner(text), keep_(keep), buf_(buf),
		  base_(static_cast<char *>(buf->buf)),
		  cap_(static_cast<std::size_t>(buf->buflen)),
		  head_(static_cast<std::size_t>(reinterpret_cast<char *>(buf->head) -
						  base_))
	{
		pos_ = head_ + blob_pad_len(buf->head);
		start_ = pos_;
		// A board's blob takes about as many bytes as its text, or a
		// little more. Reserved once, without touching it, so that a
		// large one is not grown (and copied) on the way; what is not
		// written costs no memory.
		const std::size_t most = head_ + blob_max_len + 64 - pos_;
		const std::size_t guess = len + len / 4 + 64;
		if (keep_)
			room(pos_, guess < most ? guess : most);
	}

	~reader()
	{
		if (c_numeric_)
			freelocale(c_numeric_);
	}
	reader(const reader &) = delete;
	reader &operator=(const reader &) = delete;

	// read, or why not: the text is for json-c, the blob passed the
	// limit (too_large), or there was no memory.
	read_result run()
	{
		const std::uint32_t head_id_len = load_be32(base_ + head_);
		if (why_ == stop::none && document())
			return read_result::read;
		// Only the head's length changed in what the buffer held before.
		store_be32(base_ + head_, head_id_len);
		return result();
	}

private:
	const bool keep_;
	blob_buf *buf_;
	char *base_;
	std::size_t cap_;
	std::size_t head_;
	std::size_t pos_ = 0;
	std::size_t start_ = 0;
	// Where the text begins, and the bytes of names compared (and member
	// steps, 8 bytes each) by duplicate checks so far: they may compare a
	// few bytes per byte of text read so far. A document that needs more
	// goes to json-c, whose hash table has no such worst case.
	const unsigned char *begin_ = p_;
	std::size_t compared_ = 0;
	// The "C" locale for strtod, made when a number first needs it.
	locale_t c_numeric_ = locale_t{};

	// Room for n bytes at offset at. The storage doubles as it grows, up
	// to what a blob can hold (the bytes before at are the blob's, so past
	// that it is too large); the check, which keeps only names, up to what
	// a buffer's length can say. Its length stays a multiple of 256, as libubox's own
	// growth keeps it: OpenWrt's libubox, adding to the buffer after a
	// text the reader left, writes an attribute's padding past its raw
	// length without room for it, which only fits when the length is a
	// multiple of 4.
	bool room(std::size_t at, std::size_t n)
	{
		if (at + n <= cap_)
			return true;
		constexpr std::size_t step = 256;
		const std::size_t limit = keep_ ? (head_ + blob_max_len + 64 + step - 1) & ~(step - 1)
					       : INT32_MAX & ~(step - 1);
		if (at + n > limit)
			return past_limit();
		std::size_t want = cap_ * 2 > at + n ? cap_ * 2 : at + n;
		want = (want + step - 1) & ~(step - 1);
		if (want > limit)
			want = limit;
		void *grown = std::realloc(base_, want);
		if (!grown) {
			why_ = stop::no_memory;
			return false;
		}
		base_ = static_cast<char *>(grown);
		cap_ = want;
		buf_->buf = base_;
		buf_->buflen = static_cast<int>(cap_);
		buf_->head = reinterpret_cast<blob_attr *>(base_ + head_);
		return true;
	}

	// Writes the id and raw length of the attribute at attr, whose bytes
	// end at end, and moves the end of the buffer past its padding. The
	// check drops the value: the attribute ends after its name.
	bool finish(std::size_t attr, unsigned type, std::size_t end)
	{
		if (!keep_)
			end = attr + head_len(name_len(base_ + attr));
		const std::size_t raw = end - attr;
		if (raw > blob_max_len)
			return past_limit();
		store_head(base_ + attr, type, raw);
		pos_ = pad4(end);
		return true;
	}

	// --- Strings

	// Decodes the string at p_ (just after its opening quote) into the
	// buffer at offset at; p_ ends after the closing quote. The length of
	// the text in *len. Room for its NUL and padding is left after it, and
	// the buffer holds at least 16 bytes from at. Without copy, only its
	// escapes are written: the check needs no value's bytes.
	// Inlined into its two callers, names and values: a call for every
	// string costs more than the copy of most of them.
	__attribute__((always_inline)) bool string(std::size_t at, std::size_t *len, bool copy)
	{
		// Kept in locals: stores through char pointers could otherwise
		// alias the members and force them to be read again.
		const unsigned char *const text = p_;
		const unsigned char *p = text;
		char *base = base_;
		std::size_t out = at;
		for (;;) {
			if (out + 2 * string_chunk > cap_) {
				if (!room(out, 2 * string_chunk))
					return false;
				base = base_;
			}
			// The whole chunk is copied; only the bytes before the
			// first stop count, the others are written over later.
			if (copy)
				std::memcpy(base + out, p, string_chunk);
			const chunk_mask stops = chunk_stops(p);
			if (!stops) {
				p += string_chunk;
				out += string_chunk;
				continue;
			}
			const unsigned plain = first_stop(stops);
			const unsigned char stop_byte = p[plain];
			p += plain;
			out += plain;
			if (stop_byte == '"') {
				p_ = p + 1;
				*len = out - at;
				return true;
			}
			if (stop_byte == '\0') // inside a string json-c fails on it
				return give_up();
			p_ = p;
			if (!escape(&out))
				return false;
			p = p_;
		}
	}

	// One escape at p_ (its backslash), written at base_ + *out.
	bool escape(std::size_t *out) { return scanner::escape(base_ + *out, out); }

	// --- Numbers and literals

	// A number in the plain JSON grammar; p_ ends after it. An integer is
	// INT32 when it fits 32 bits, else INT64, saturated at the ends of 64
	// bits as json-c saturates it. A number with a fraction or exponent is
	// a DOUBLE, strtod's value in the "C" locale, which json-c uses.
	bool number(std::size_t attr, std::size_t at)
	{
		number_text n;
		if (!scan_number(n))
			return false;
		if (!keep_) // a value the check drops needs no conversion
			return finish(attr, BLOBMSG_TYPE_DOUBLE, at + 8);

		if (!n.is_double) {
			constexpr std::uint64_t most = INT64_MAX;
			std::int64_t v;
			if (n.negative)
				v = n.overflow || n.mantissa > most ? INT64_MIN
								    : -static_cast<std::int64_t>(n.mantissa);
			else
				v = n.overflow || n.mantissa > most ? INT64_MAX
								    : static_cast<std::int64_t>(n.mantissa);
			if (v >= INT32_MIN && v <= INT32_MAX) {
				store_be32(base_ + at, static_cast<std::uint32_t>(v));
				return finish(attr, BLOBMSG_TYPE_INT32, at + 4);
			}
			store_be64(base_ + at, static_cast<std::uint64_t>(v));
			return finish(attr, BLOBMSG_TYPE_INT64, at + 8);
		}

		double d;
		// A cut exponent is no exponent to scale by: the fraction's
		// leading zeros could bring it back into range.
		if (!exact_double(n.mantissa, n.overflow || n.exp_saturated, n.exp10 - n.frac_digits,
				  &d)) {
			if (!c_numeric_ && !(c_numeric_ = newlocale(LC_ALL_MASK, "C", locale_t{})))
				return give_up();
			d = strtod_l(reinterpret_cast<const char *>(n.start), nullptr, c_numeric_);
		} else if (n.negative) {
			d = -d;
		}
		std::uint64_t bits;
		std::memcpy(&bits, &d, sizeof(bits));
		store_be64(base_ + at, bits);
		return finish(attr, BLOBMSG_TYPE_DOUBLE, at + 8);
	}

	// --- Values and containers

	// The string value after the quote at p_, as the attribute at attr
	// whose value bytes start at at. Inlined where members read their
	// values, the most common kind: value() is a call, as it recurses.
	__attribute__((always_inline)) bool string_value(std::size_t attr, std::size_t at)
	{
		std::size_t len;
		if (!string(at, &len, keep_))
			return false;
		store_zero32(base_ + at + len); // NUL and padding
		return finish(attr, BLOBMSG_TYPE_STRING, at + len + 1);
	}

	// A value that is neither a string nor a container, a number or a
	// literal, as the attribute at attr whose value bytes start at at, for
	// which there is room. Not inlined with value(): both its copies call
	// this one.
	bool scalar(std::size_t attr, std::size_t at)
	{
		switch (classes.of[*p_]) {
		case is_number:
			return number(attr, at);
		case is_true:
		case is_false: {
			const bool yes = classes.of[*p_] == is_true;
			if (!(yes ? literal("true", 4) : literal("false", 5)))
				return false;
			store_zero32(base_ + at);
			base_[at] = yes ? 1 : 0;
			return finish(attr, BLOBMSG_TYPE_BOOL, at + 1);
		}
		case is_null:
			return literal("null", 4) && finish(attr, BLOBMSG_TYPE_UNSPEC, at);
		default:
			return give_up();
		}
	}

	// The value at p_ as the attribute at attr whose value bytes start at
	// at (its name header is written), at the given depth. Inlined into
	// members() and elements(), which it calls in turn: a call per value
	// costs more than most values.
	__attribute__((always_inline)) bool value(std::size_t attr, std::size_t at, unsigned depth)
	{
		if (depth > max_value_depth)
			return give_up();
		// Strings first: most values are. string() makes its own room.
		if (*p_ == '"') {
			p_++;
			return string_value(attr, at);
		}
		// The largest fixed-size value, with its padding.
		if (!room(at, 16))
			return false;
		switch (classes.of[*p_]) {
		case is_object:
			p_++;
			pos_ = at;
			return members(depth) && finish(attr, BLOBMSG_TYPE_TABLE, pos_);
		case is_array:
			p_++;
			pos_ = at;
			return elements(depth) && finish(attr, BLOBMSG_TYPE_ARRAY, pos_);
		default:
			return scalar(attr, at);
		}
	}

	// Whether comparing n more bytes of names stays within the budget:
	// 8 bytes of names per byte of text read so far, and 64 KB.
	bool within_budget(std::size_t n)
	{
		compared_ += n;
		return compared_ <= 8 * static_cast<std::size_t>(p_ - begin_) + 65536;
	}

	// Whether the member at m has the name of len bytes at name.
	bool same_name(std::size_t m, const char *name, std::size_t len)
	{
		return name_len(base_ + m) == len && std::memcmp(base_ + m + 6, name, len) == 0;
	}

	// A table of twice the slots, or the first one with the members from
	// first to end (the filtered ones).
	bool grow(member_names &seen, std::size_t first, std::size_t end)
	{
		const std::size_t size = seen.slots ? 2 * (seen.mask + 1) : 4 * filtered_members;
		auto *slots = static_cast<name_slot *>(
			std::calloc(size, sizeof(name_slot)));
		if (!slots) {
			why_ = stop::no_memory;
			return false;
		}
		name_slot *old = seen.slots;
		const std::size_t old_size = old ? seen.mask + 1 : 0;
		seen.slots = slots;
		seen.mask = size - 1;
		if (old) {
			for (std::size_t i = 0; i < old_size; i++)
				if (old[i].offset)
					insert(seen, old[i].offset, old[i].hash);
			std::free(old);
			return true;
		}
		for (std::size_t m = first; m < end; m += pad4(load_be32(base_ + m) & len_mask))
			insert(seen, m, full_hash(base_ + m + 6, name_len(base_ + m)));
		return true;
	}

	// Whether the member just written at attr, whose name's text began at
	// text (with an escape if escaped), has the name of an earlier member
	// of its object, whose members start at first; false too when the
	// check cannot be made (why_ says so).
	bool duplicate(std::size_t first, std::size_t attr, const unsigned char *text, bool escaped,
		       std::size_t len, member_names &seen)
	{
		// The name's bytes are read from the text when that is the
		// name: reading what was just written would stall.
		const char *name = base_ + attr + 6;
		const char *bytes = escaped ? name : reinterpret_cast<const char *>(text);
		if (seen.filter_left) {
			seen.filter_left--;
			const std::size_t index = seen.count++;
			const std::uint64_t hash = cheap_hash(bytes, len);
			const auto tag = static_cast<std::uint16_t>(hash >> 32);
			seen.tags[index] = tag;
			const auto pick = static_cast<unsigned>(hash >> 56);
			std::uint64_t &word = seen.bits[pick >> 6];
			const std::uint64_t bit = std::uint64_t{1} << (pick & 63);
			if (!(word & bit)) {
				word |= bit;
				return false;
			}
			if (++seen.hits == filter_hits)
				seen.filter_left = 0;
			std::size_t same_tag = 0;
			while (same_tag < index && seen.tags[same_tag] != tag)
				same_tag++;
			if (same_tag == index)
				return false;
			for (std::size_t m = first; m < attr;
			     m += pad4(load_be32(base_ + m) & len_mask)) {
				if (!within_budget(8 + (name_len(base_ + m) == len ? len : 0)) ||
				    same_name(m, name, len))
					return !give_up();
			}
			return false;
		}
		if (2 * (seen.count + 1) > seen.mask + 1 && !grow(seen, first, attr))
			return true;
		seen.count++;
		const std::uint32_t hash = full_hash(bytes, len);
		std::size_t i = hash & seen.mask;
		for (; seen.slots[i].offset; i = (i + 1) & seen.mask) {
			if (!within_budget(8))
				return !give_up();
			if (seen.slots[i].hash != hash)
				continue;
			if (!within_budget(len))
				return !give_up();
			if (same_name(seen.slots[i].offset, name, len))
				return !give_up();
		}
		seen.slots[i] = {static_cast<std::uint32_t>(attr), hash};
		return false;
	}

	// The members of an object after its '{', appended at pos_; p_ ends
	// after its '}'. depth is the object's own.
	bool members(unsigned depth)
	{
		const std::size_t first = pos_;
		member_names seen;
		gap between;
		skip_space();
		if (*p_ == '}') {
			p_++;
			return true;
		}
		for (;;) {
			if (*p_ != '"')
				return give_up();
			p_++;
			// The name's header lies before it: string() makes the
			// room for both.
			const std::size_t attr = pos_;
			const unsigned char *const text = p_;
			std::size_t len;
			if (!string(attr + 6, &len, true))
				return false;
			// Without an escape, the text is the name's bytes.
			const bool escaped = len != static_cast<std::size_t>(p_ - text - 1);
			// The check leaves a document with an escaped name to
			// json-c, whose parse says why it is refused.
			if (len > blob_max_name || (escaped && !keep_))
				return give_up();
			char *name_hdr = base_ + attr + 4;
			name_hdr[0] = static_cast<char>(len >> 8);
			name_hdr[1] = static_cast<char>(len);
			store_zero32(name_hdr + 2 + len); // NUL and padding
			if (duplicate(first, attr, text, escaped, len, seen))
				return false;
			// The bytes that most often follow are tested before
			// white space is skipped.
			if (*p_ != ':') {
				skip_space();
				if (*p_ != ':')
					return give_up();
			}
			p_++;
			skip_space();
			const std::size_t at = attr + head_len(len);
			if (!value(attr, at, depth + 1))
				return false;
			unsigned char next = *p_;
			if (next != ',' && next != '}') {
				skip_space();
				next = *p_;
			}
			if (next == '}') {
				p_++;
				return true;
			}
			if (next != ',')
				return give_up();
			p_++;
			skip_gap(between); // a '}' here is a trailing comma: json-c's
		}
	}

	// The elements of an array after its '[', appended at pos_; p_ ends
	// after its ']'. depth is the array's own.
	bool elements(unsigned depth)
	{
		gap between;
		skip_space();
		if (*p_ == ']') {
			p_++;
			return true;
		}
		for (;;) {
			const std::size_t attr = pos_;
			if (!room(attr, 8))
				return false;
			store_zero32(base_ + attr + 4); // the empty name
			if (!value(attr, attr + 8, depth + 1))
				return false;
			skip_space();
			if (*p_ == ']') {
				p_++;
				return true;
			}
			if (*p_ != ',')
				return give_up();
			p_++;
			skip_gap(between);
			if (*p_ == ']') // a trailing comma: json-c's
				return give_up();
		}
	}

	// The top-level object; whatever follows it is ignored, as json-c
	// does, except a '/', which json-c reads as the start of a comment.
	bool document()
	{
		skip_space();
		if (*p_ != '{')
			return give_up();
		p_++;
		pos_ = start_;
		if (!members(0))
			return false;
		skip_space();
		if (*p_ == '/')
			return give_up();
		if (!keep_) // the check leaves the head as it was
			return true;
		const std::size_t raw = pos_ - head_;
		if (raw > blob_max_len)
			return past_limit();
		const std::uint32_t kept = load_be32(base_ + head_) & ~len_mask;
		store_be32(base_ + head_, kept | static_cast<std::uint32_t>(raw));
		return true;
	}
};

} // namespace

read_result read_json_text(blob_buf *buf, const char *text, std::size_t len)
{
	if (!buf || !buf->head || !buf->buf)
		return read_result::json_c;
	const int held = buf->buflen;
	for (bool keep = true;; keep = false) {
		reader r(buf, text, len, keep);
		const read_result got = r.run();
		if (!keep) // the check: the whole text is one the reader reads
			return got == read_result::read ? read_result::too_large : read_result::json_c;
		if (got != read_result::too_large)
			return got;
		// The blob passed its limit. What the storage grew by goes back
		// before the whole text is read again by the check, which keeps
		// no values, for what json-c might read otherwise.
		const std::ptrdiff_t head =
			reinterpret_cast<char *>(buf->head) - static_cast<char *>(buf->buf);
		if (void *kept = std::realloc(buf->buf, static_cast<std::size_t>(held))) {
			buf->buf = kept;
			buf->buflen = held;
			buf->head = reinterpret_cast<blob_attr *>(static_cast<char *>(kept) + head);
		}
	}
}

} // namespace vostrel
