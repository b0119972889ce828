/*
 * Lists the machine's serial ports and puts them in the order the port dialog shows. One of two
 * platform-specific helpers gathers the entries, from the registry on Windows and through
 * libserialport elsewhere. The public listings copy what they need from it and hand it to the
 * matching sort, which leaves the order alone unless the Windows rule is asked for.
 */
#include "serial_ports.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>

#ifdef _WIN32
#include "vx/serial_comm.hpp"
#else
#include <libserialport.h>
#endif

#include "client_files.hpp"
#include "vx/text.hpp"

namespace vx::app {

namespace {

using client_files::ON_WINDOWS;

// COM<digits> sorts by its number; everything else after every COM port.
long long com_key(const std::string& device) {
    // The size check keeps a bare "COM" out: all_of is true for an empty range, and stoll would
    // throw on the empty text. "com3" gives 3, while "COM2x" falls through to the largest key.
    if (device.size() > 3 && starts_with_ci(device, "COM") &&
        std::all_of(device.begin() + 3, device.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const std::string digits = device.substr(3);
        // Twelve digits fit a long long; a far longer run would make stoll throw, so such names
        // sort last instead.
        if (digits.size() <= 12) return std::stoll(digits);
    }
    return std::numeric_limits<long long>::max();
}

#ifdef _WIN32

std::vector<SerialPortEntry> listed_ports() {
    std::vector<SerialPortEntry> out;
    for (auto& port : registry_serial_ports()) out.push_back({std::move(port.device), "", ""});
    return out;
}

#else

// Owns the libserialport list, so each return path frees it. The ports and their texts belong to
// the list and must be copied before it goes.
struct PortList {
    sp_port** ports = nullptr;
    ~PortList() {
        if (ports) sp_free_port_list(ports);
    }
};

std::vector<SerialPortEntry> listed_ports() {
    std::vector<SerialPortEntry> out;
    PortList list;
    if (sp_list_ports(&list.ports) != SP_OK || !list.ports) return out;
    // The array ends with a null pointer; there is no separate count.
    for (int i = 0; list.ports[i]; ++i) {
        sp_port* p = list.ports[i];
        const char* name = sp_get_port_name(p);
        if (!name || !*name) continue;
        SerialPortEntry e;
        e.device = name;
        if (const char* d = sp_get_port_description(p)) e.description = trim(d);
        if (sp_get_port_transport(p) == SP_TRANSPORT_USB) {
            int vid = 0, pid = 0;
            if (sp_get_port_usb_vid_pid(p, &vid, &pid) == SP_OK) {
                char buf[48];
                // The masks keep both numbers to four hex digits, so the text fits the buffer:
                // 0x2341 and 0x43 give "USB VID:PID=2341:0043".
                std::snprintf(buf, sizeof buf, "USB VID:PID=%04X:%04X", vid & 0xFFFF, pid & 0xFFFF);
                e.hwid = buf;
                if (const char* serial = sp_get_port_usb_serial(p); serial && *serial)
                    e.hwid += std::string(" SER=") + serial;
            }
        }
        e.hwid = trim(e.hwid);
        out.push_back(std::move(e));
    }
    return out;
}

#endif

}  // namespace

void sort_serial_entries(std::vector<SerialPortEntry>& entries, bool windows) {
    if (!windows) return;
    // Names that are not COM ports share one key, as do "com3" and "COM3", so a plain sort could
    // shuffle them.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return com_key(a.device) < com_key(b.device); });
}

void sort_serial_names(std::vector<std::string>& names, bool windows) {
    if (!windows) return;
    std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return com_key(a) < com_key(b); });
}

std::vector<SerialPortEntry> available_serial_port_entries() {
    std::vector<SerialPortEntry> entries = listed_ports();
    sort_serial_entries(entries, ON_WINDOWS);
    return entries;
}

std::vector<std::string> available_serial_ports() {
    std::vector<std::string> names;
    for (auto& e : listed_ports()) names.push_back(e.device);
    sort_serial_names(names, ON_WINDOWS);
    return names;
}

}  // namespace vx::app
