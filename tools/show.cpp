// SPDX-License-Identifier: ISC
// `vostrel show`: the board record as vostrel_get_struct gives it, as
// aligned text or as one JSON document (the record walker's). The text
// follows the record's tables row by row; the modem entries are printed
// here for `vostrel modem` too.

#include <cstdlib>
#include <cstring>

#include "args.h"
#include "board_file.h"
#include "commands.h"
#include "json_out.h"
#include "output.h"
#include "view_text.h"
#include "internal.h"

namespace tool {

namespace {

using vostrel::field_at;
using vostrel::field_kind;
using vostrel::row;
using vostrel::section;

const char *yes_no(bool v)
{
	return v ? "yes" : "no";
}

// --- Plain text.

constexpr int line_width = 78;

// Words after a label, wrapped at the line width under the first one.
class word_line {
public:
	word_line(FILE *f, int indent, const char *label) : f_(f)
	{
		put_label(f, indent, label);
	}
	void word(const char *text)
	{
		const int width = static_cast<int>(text_width(text));
		if (column_ > start && column_ + 1 + width > line_width) {
			std::fprintf(f_, "\n%*s", start, "");
			column_ = start;
		} else if (column_ > start) {
			std::fputc(' ', f_);
			column_++;
		}
		put_text(f_, text);
		column_ += width;
	}
	void number(uint64_t v)
	{
		char text[24];
		std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(v));
		word(text);
	}
	~word_line()
	{
		if (column_ == start)
			std::fputc('-', f_);
		std::fputc('\n', f_);
	}
	word_line(const word_line &) = delete;
	word_line &operator=(const word_line &) = delete;

private:
	static constexpr int start = 20;
	FILE *f_;
	int column_ = start;
};


void text_field(FILE *f, int indent, const char *label, const char *value)
{
	put_label(f, indent, label);
	put_text(f, value);
	std::fputc('\n', f);
}

void number_field(FILE *f, int indent, const char *label, int64_t value)
{
	put_label(f, indent, label);
	std::fprintf(f, "%lld\n", static_cast<long long>(value));
}

// The most columns a table has: one per row of a listed section.
constexpr int max_columns = 8;

// A table of rows × columns texts under column titles, each column as wide
// as its widest text. cell(row, col, buf) returns the text of one cell;
// numbers are formatted into buf.
template <typename Cell>
void text_table(FILE *f, int indent, const char *const *titles, int columns, int rows, Cell cell)
{
	std::size_t width[max_columns];
	char buf[32];
	for (int c = 0; c < columns; c++)
		width[c] = std::strlen(titles[c]);
	for (int r = 0; r < rows; r++)
		for (int c = 0; c < columns; c++) {
			const std::size_t w = text_width(cell(r, c, buf));
			if (w > width[c])
				width[c] = w;
		}
	std::fprintf(f, "%*s", indent, "");
	for (int c = 0; c < columns; c++)
		std::fprintf(f, "%-*s%s", c + 1 < columns ? static_cast<int>(width[c]) : 0,
			     titles[c], c + 1 < columns ? "  " : "\n");
	for (int r = 0; r < rows; r++) {
		std::fprintf(f, "%*s", indent, "");
		for (int c = 0; c < columns; c++) {
			put_text(f, cell(r, c, buf), c + 1 < columns ? width[c] : 0);
			std::fputs(c + 1 < columns ? "  " : "\n", f);
		}
	}
}

const char *int_cell(int64_t v, char *buf)
{
	std::snprintf(buf, 32, "%lld", static_cast<long long>(v));
	return buf;
}

// The text of the field of row r as a table cell.
const char *cell_text(const void *entry, const row &r, char *buf)
{
	switch (r.kind) {
	case field_kind::text:
	case field_kind::name:
		return *field_at<char *>(entry, r);
	case field_kind::flag:
		return yes_no(vostrel::unsigned_field(entry, r) != 0);
	case field_kind::integer:
	case field_kind::digits:
		return int_cell(*field_at<int32_t>(entry, r), buf);
	case field_kind::unsigned_integer:
		return int_cell(*field_at<uint32_t>(entry, r), buf);
	default:
		return nullptr;
	}
}

// The document the record was built from, for what the record does not
// keep: the text of a port written as a plain string.
const blob_attr *document;

// A list inside an entry: its label and count, and a table of its entries
// with a column per row, titled with the row's label in capitals. network is
// the index of the entry when it is a network, whose ports written as plain
// strings are shown with their text.
void text_list(FILE *f, int indent, const void *entry, const row &r, int network)
{
	const vostrel::list_of &l = *r.list;
	const section &s = *l.entries;
	const int count = vostrel::list_count(entry, l);
	std::fprintf(f, "%*s%s (%d)\n", indent, "", r.shown(), count);
	if (count == 0)
		return;

	char titles[max_columns][24];
	const char *title_of[max_columns];
	const int columns = static_cast<int>(s.row_count);
	for (int c = 0; c < columns; c++) {
		sink t = sink::into(titles[c], sizeof(titles[c]));
		for (const char *p = s.rows[c].shown(); *p; p++)
			t.putc(*p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p);
		title_of[c] = titles[c];
	}

	char texts[VOSTREL_MAX_NET_PORTS][48];
	bool strings = false;
	for (int i = 0; i < count && i < VOSTREL_MAX_NET_PORTS; i++) {
		texts[i][0] = '\0';
		const char *text = &l == &vostrel::net_port_list
					   ? vostrel::string_port(document, network, i)
					   : nullptr;
		if (text) {
			sink t = sink::into(texts[i], sizeof(texts[i]) - 1);
			put_escaped(t, text, true);
			t.putc('*');
			strings = true;
		}
	}
	text_table(f, indent + 2, title_of, columns, count, [&](int i, int c, char *buf) {
		if (c == 0 && texts[i][0])
			return static_cast<const char *>(texts[i]);
		return cell_text(vostrel::list_entry(entry, r, i), s.rows[c], buf);
	});
	if (strings)
		std::fprintf(f,
			     "%*s* a plain string in the file: the record keeps none of it (write\n"
			     "%*s  {\"name\": \"lan1\"} instead of \"lan1\")\n",
			     indent + 2, "", indent + 2, "");
}

// A text field of N bytes that holds at most N - 1 characters and a NUL;
// the copy makes sure of the NUL whatever the record holds.
struct bounded_text {
	char text[VOSTREL_SERIAL_TEXT_LEN + 1];
	bounded_text(const void *entry, const row &r)
	{
		const std::size_t n = r.size < VOSTREL_SERIAL_TEXT_LEN ? r.size : VOSTREL_SERIAL_TEXT_LEN;
		std::memcpy(text, field_at<char>(entry, r), n);
		text[n] = '\0';
	}
};

// The entries of one kind of a serial vocabulary that are enabled.
template <typename Entry, typename Value>
void enabled_numbers(FILE *f, int indent, const void *entry, const row &r, Value Entry::*value)
{
	word_line line(f, indent, r.shown());
	const Entry *entries = field_at<Entry>(entry, r);
	for (std::size_t i = 0; i < r.size / sizeof(Entry); i++)
		if (entries[i].enabled)
			line.number(entries[i].*value);
}

void enabled_names(FILE *f, int indent, const void *entry, const row &r)
{
	word_line line(f, indent, r.shown());
	const auto *modes = field_at<vostrel_serial_mode>(entry, r);
	char name[VOSTREL_SERIAL_MODE_NAME_LEN + 1];
	for (std::size_t i = 0; i < r.size / sizeof(vostrel_serial_mode); i++) {
		if (!modes[i].enabled)
			continue;
		std::memcpy(name, modes[i].name, sizeof(modes[i].name));
		name[sizeof(modes[i].name)] = '\0';
		line.word(name);
	}
}

// Every field of entry as a "label value" line, in row order. An entry's
// own name, its device and its role are its heading and not repeated.
void text_fields(FILE *f, int indent, const void *entry, const section &s, int index)
{
	for (std::size_t i = 0; i < s.row_count; i++) {
		const row &r = s.rows[i];
		switch (r.kind) {
		case field_kind::text:
			text_field(f, indent, r.shown(), *field_at<char *>(entry, r));
			break;
		case field_kind::flag:
			text_field(f, indent, r.shown(), yes_no(vostrel::unsigned_field(entry, r) != 0));
			break;
		case field_kind::integer:
		case field_kind::digits:
			number_field(f, indent, r.shown(), *field_at<int32_t>(entry, r));
			break;
		case field_kind::unsigned_integer:
			number_field(f, indent, r.shown(), *field_at<uint32_t>(entry, r));
			break;
		case field_kind::blob:
			put_label(f, indent, r.shown());
			if (const blob_attr *attr = *field_at<blob_attr *>(entry, r)) {
				json_writer w(f, false);
				write_blob(w, nullptr, attr);
				w.finish();
			} else {
				std::fputs("-\n", f);
			}
			break;
		case field_kind::list:
			text_list(f, indent, entry, r, index);
			break;
		case field_kind::fixed_text:
			text_field(f, indent, r.shown(), bounded_text(entry, r).text);
			break;
		case field_kind::bauds:
			enabled_numbers(f, indent, entry, r, &vostrel_serial_baud::rate);
			break;
		case field_kind::bits:
			enabled_numbers(f, indent, entry, r, &vostrel_serial_bits::value);
			break;
		case field_kind::modes:
			enabled_names(f, indent, entry, r);
			break;
		default:
			break;
		}
	}
}

int run_show(int argc, char **argv)
{
	bool json = false;
	const flag_option flags[] = {{"--json", &json}};
	const parsed_args p = parse_args(show_command, argc, argv, flags, 1, 0, 0);
	if (p.result != parsed_args::ok)
		return early_status(p);
	view_document view;
	if (!view.load())
		return EXIT_UNAVAILABLE;
	if (json) {
		json_writer w(out);
		vostrel::walk_view(view.v, json_emitter(w));
		w.finish();
		return EXIT_YES;
	}
	text_tree text;
	vostrel::walk_view(view.v, text.emitter());
	if (!text.print(out))
		return fail(EXIT_UNAVAILABLE, "out of memory printing the board description");
	return EXIT_YES;
}

} // namespace

void text_modem(FILE *f, int indent, int index, const vostrel_modem &m)
{
	char label[24] = "modem";
	if (index >= 0)
		std::snprintf(label, sizeof(label), "modem %d", index);
	put_label(f, indent, label);
	std::fprintf(f, "%s\n", vostrel_modem_type_itoa(m.modem_type));
	text_fields(f, indent + 2, &m, vostrel::modem_section, -1);
}

const command show_command = {
	"show",
	"show [--json]",
	"\nPrints the board description: model, bridge, release version, networks\n"
	"with their ports, switches with their ports, roles and attributes, modems\n"
	"with their roles, the hardware features, the serial devices with the\n"
	"settings they support, and OpenWrt's sections (network devices, LEDs,\n"
	"system, DSL, rssimon, GPIO switches, Wi-Fi, PoE, credentials with their\n"
	"secrets hidden), then any other member of the file. \"-\" marks what the\n"
	"file does not have. A board that programs using the record cannot use\n"
	"(no \"hwinfo\") is shown too, with a note that says so.\n"
	"\n  --json  one JSON document of the same content, for scripts\n",
	run_show,
};

} // namespace tool
