// `vostrel show`: the board record as vostrel_get_struct gives it, as
// aligned text or as one JSON document. The modem entries are printed here
// for `vostrel modem` too.

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "cli.h"

namespace tool {

namespace {

// A count from the record, bounded by the capacity of its array.
int bounded(int64_t count, int capacity)
{
	return count < 0 ? 0 : count > capacity ? capacity : static_cast<int>(count);
}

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

// A table of rows × C texts under column titles, each column as wide as its
// widest text. cell(row, col, buf) returns the text of one cell; numbers are
// formatted into buf.
template <int C, typename Cell>
void text_table(FILE *f, int indent, const char *const (&titles)[C], int rows, Cell cell)
{
	std::size_t width[C];
	char buf[32];
	for (int c = 0; c < C; c++)
		width[c] = std::strlen(titles[c]);
	for (int r = 0; r < rows; r++)
		for (int c = 0; c < C; c++) {
			const std::size_t w = text_width(cell(r, c, buf));
			if (w > width[c])
				width[c] = w;
		}
	std::fprintf(f, "%*s", indent, "");
	for (int c = 0; c < C; c++)
		std::fprintf(f, "%-*s%s", c + 1 < C ? static_cast<int>(width[c]) : 0,
			     titles[c], c + 1 < C ? "  " : "\n");
	for (int r = 0; r < rows; r++) {
		std::fprintf(f, "%*s", indent, "");
		for (int c = 0; c < C; c++) {
			put_text(f, cell(r, c, buf), c + 1 < C ? width[c] : 0);
			std::fputs(c + 1 < C ? "  " : "\n", f);
		}
	}
}

const char *int_cell(int64_t v, char *buf)
{
	std::snprintf(buf, 32, "%lld", static_cast<long long>(v));
	return buf;
}

// The document the record was built from, for what the record does not
// keep: the text of a port written as a plain string.
const blob_attr *document;

// The text of port p of network n when the file writes it as a plain string
// (OpenWrt's "ports": ["lan1", ...]), else NULL.
const char *string_port(int n, int p)
{
	return vostrel::string_port(document, n, p);
}

void text_network(FILE *f, const vostrel_network &n, int index)
{
	std::fputs("  ", f);
	put_text(f, n.name);
	std::fputc('\n', f);
	text_field(f, 4, "device", n.device);
	text_field(f, 4, "ifname", n.ifname);
	text_field(f, 4, "macaddr", n.macaddr);
	text_field(f, 4, "proto", n.proto);
	text_field(f, 4, "protocol", n.protocol);
	text_field(f, 4, "default_ip", n.default_ip);
	const int ports = bounded(n.port_count, VOSTREL_MAX_NET_PORTS);
	std::fprintf(f, "    ports (%d)\n", ports);
	if (ports == 0)
		return;
	constexpr const char *titles[] = {"NAME", "TYPE", "NUM", "POSITION", "BLOCK"};
	char texts[VOSTREL_MAX_NET_PORTS][48];
	bool strings = false;
	for (int r = 0; r < ports; r++) {
		const char *text = string_port(index, r);
		texts[r][0] = '\0';
		if (text) {
			sink s = sink::into(texts[r], sizeof(texts[r]) - 1);
			put_escaped(s, text, true);
			s.putc('*');
			strings = true;
		}
	}
	text_table(f, 6, titles, ports, [&](int r, int c, char *) {
		const vostrel_net_port &p = n.ports[r];
		const char *cells[] = {texts[r][0] ? texts[r] : p.name, p.type, p.num, p.position, p.block};
		return cells[c];
	});
	if (strings)
		std::fputs("      * a plain string in the file: the record keeps none of it (write\n"
			   "        {\"name\": \"lan1\"} instead of \"lan1\")\n",
			   f);
}

void text_switch(FILE *f, const vostrel_switch &s)
{
	std::fputs("  ", f);
	put_text(f, s.name);
	std::fputc('\n', f);
	text_field(f, 4, "enable", yes_no(s.enable));
	text_field(f, 4, "reset", yes_no(s.reset));
	const int ports = bounded(s.port_count, VOSTREL_MAX_SWITCH_PORTS);
	std::fprintf(f, "    ports (%d)\n", ports);
	if (ports > 0) {
		constexpr const char *titles[] = {"NUM", "INDEX", "ROLE", "DEVICE",
						  "NEED_TAG", "WANT_UNTAG"};
		text_table(f, 6, titles, ports, [&](int r, int c, char *buf) {
			const vostrel_switch_port &p = s.ports[r];
			switch (c) {
			case 0: return int_cell(p.num, buf);
			case 1: return int_cell(p.index, buf);
			case 2: return static_cast<const char *>(p.role);
			case 3: return static_cast<const char *>(p.device);
			case 4: return yes_no(p.need_tag);
			default: return yes_no(p.want_untag);
			}
		});
	}
	const int roles = bounded(s.role_count, VOSTREL_MAX_SWITCH_ROLES);
	std::fprintf(f, "    roles (%d)\n", roles);
	if (roles > 0) {
		constexpr const char *titles[] = {"ROLE", "PORTS", "DEVICE"};
		text_table(f, 6, titles, roles, [&](int r, int c, char *) {
			const vostrel_switch_role &role = s.roles[r];
			const char *cells[] = {role.role, role.ports, role.device};
			return cells[c];
		});
	}
}

// The entries of one kind that a serial device has enabled.
template <std::size_t N>
void text_modes(FILE *f, const char *label, const vostrel_serial_mode (&modes)[N])
{
	word_line line(f, 4, label);
	char name[VOSTREL_SERIAL_MODE_NAME_LEN + 1];
	for (const auto &m : modes) {
		if (!m.enabled)
			continue;
		std::memcpy(name, m.name, sizeof(m.name));
		name[sizeof(m.name)] = '\0';
		line.word(name);
	}
}

template <std::size_t N>
void text_bits(FILE *f, const char *label, const vostrel_serial_bits (&bits)[N])
{
	word_line line(f, 4, label);
	for (const auto &b : bits)
		if (b.enabled)
			line.number(b.value);
}

// The device and path fields hold at most 63 characters and a NUL; a copy
// makes sure of the NUL whatever the record holds.
template <std::size_t N> void copy_field(char (&to)[N + 1], const char (&from)[N])
{
	std::memcpy(to, from, N);
	to[N] = '\0';
}

void text_serial(FILE *f, const vostrel_serial &s, bool usb_default)
{
	char text[VOSTREL_SERIAL_TEXT_LEN + 1];
	copy_field(text, s.device);
	std::fputs("  ", f);
	put_text(f, text);
	std::fputc('\n', f);
	if (usb_default)
		text_field(f, 4, "from", "hwinfo.usb: the USB serial device, every setting enabled");
	copy_field(text, s.path);
	text_field(f, 4, "path", text);
	{
		word_line line(f, 4, "bauds");
		for (const auto &b : s.bauds)
			if (b.enabled)
				line.number(b.rate);
	}
	text_bits(f, "data_bits", s.data_bits);
	text_bits(f, "stop_bits", s.stop_bits);
	text_modes(f, "parity_types", s.parity_types);
	text_modes(f, "flow_control", s.flow_control);
	text_modes(f, "duplex", s.duplex);
}

void show_text(FILE *f, const vostrel_board &b)
{
	std::fputs("model\n", f);
	text_field(f, 2, "id", b.model_id);
	text_field(f, 2, "name", b.model_name);
	text_field(f, 2, "platform", b.model_platform);
	std::fputs("bridge\n", f);
	text_field(f, 2, "name", b.bridge_name);
	text_field(f, 2, "macaddr", b.bridge_macaddr);
	text_field(f, 0, "release_version", b.release_version);

	const int networks = bounded(b.network_count, VOSTREL_MAX_NETWORKS);
	std::fprintf(f, "\nnetworks (%d)\n", networks);
	for (int i = 0; i < networks; i++)
		text_network(f, b.networks[i], i);

	const int switches = bounded(b.switch_count, VOSTREL_MAX_SWITCHES);
	std::fprintf(f, "\nswitches (%d)\n", switches);
	for (int i = 0; i < switches; i++)
		text_switch(f, b.switches[i]);

	const int modems = bounded(b.modem_count, VOSTREL_MAX_MODEMS);
	std::fprintf(f, "\nmodems (%d)\n", modems);
	for (int i = 0; i < modems; i++)
		text_modem(f, 2, i, b.modems[i]);

	int set = 0;
	for (const vostrel::hwinfo_flag &flag : vostrel::hwinfo_flags)
		set += vostrel::hwinfo_is_set(b.hwinfo, flag.bit);
	std::fprintf(f, "\nhwinfo (%d of %zu set)\n", set, vostrel::hwinfo_flag_count);
	{
		word_line line(f, 2, "set");
		for (const vostrel::hwinfo_flag &flag : vostrel::hwinfo_flags)
			if (vostrel::hwinfo_is_set(b.hwinfo, flag.bit))
				line.word(flag.key);
	}

	const int serial = bounded(b.serial_count, VOSTREL_MAX_SERIAL);
	std::fprintf(f, "\nserial (%d)\n", serial);
	for (int i = 0; i < serial; i++)
		text_serial(f, b.serial[i], i == 0 && b.hwinfo.usb);
}

} // namespace

namespace {

// The record is large; it lives outside the stack.
vostrel_board record;

int run_show(int argc, char **argv)
{
	bool json = false;
	const flag_option flags[] = {{"--json", &json}};
	const parsed_args p = parse_args(show_command, argc, argv, flags, 1, 0, 0);
	if (p.result != parsed_args::ok)
		return early_status(p);
	std::memset(&record, 0, sizeof(record));
	if (load_record(&record) != 0)
		return EXIT_UNAVAILABLE;
	blob_attr *doc = nullptr;
	if (vostrel_get(nullptr, &doc) == 0)
		document = doc;
	if (json) {
		json_writer w(out);
		vostrel::walk_board(record, json_emitter(w), document);
		w.finish();
	} else
		show_text(out, record);
	document = nullptr;
	std::free(doc);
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
	const int in = indent + 2;
	text_field(f, in, "id", m.id);
	text_field(f, in, "vendor", m.vendor);
	text_field(f, in, "product", m.product);
	text_field(f, in, "type", m.type);
	text_field(f, in, "desc", m.desc);
	number_field(f, in, "num", m.num);
	text_field(f, in, "builtin", yes_no(m.builtin));
	text_field(f, in, "primary", yes_no(m.primary));
	number_field(f, in, "simcount", m.simcount);
	number_field(f, in, "gps", m.gps);
	text_field(f, in, "gps_out", yes_no(m.gps_out));
	number_field(f, in, "stop_bits", m.stop_bits);
	number_field(f, in, "boudrate", m.baudrate);
	number_field(f, in, "control", m.control);
	put_label(f, in, "service_modes");
	if (m.service_modes) {
		json_writer w(f, false);
		write_blob(w, nullptr, m.service_modes);
		w.finish();
	} else {
		std::fputs("-\n", f);
	}
}

const command show_command = {
	"show",
	"show [--json]",
	"\nPrints the board record as the library builds it: model, bridge, release\n"
	"version, networks with their ports, switches with their ports and roles,\n"
	"modems with their roles, the hardware features that are set, and the\n"
	"serial devices with the settings they support.\n"
	"\n  --json  one JSON document of the same content, for scripts\n",
	run_show,
};

} // namespace tool
